#pragma once

#include <QString>

class QWidget;

// The fixed message boxes: modal, one OK button, no icon.
namespace InfoBoxes {

inline constexpr QStringView AppTitle = u"VellBot";

QString aboutTitle();
QString aboutText();
QString helpTitle();
QString helpText(QStringView contactAddress);
QString thanksTitle();
QString thanksText();
QString encryptionTitle();
QString encryptionText();

// Shows a box and returns when the user has closed it.
void show(QWidget *parent, const QString &title, const QString &text);

} // namespace InfoBoxes
