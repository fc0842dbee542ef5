#pragma once

#include <QProxyStyle>
#include <QString>
#include <QStringView>

class InputLine;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The main window's controls, each kind made one way, named with its design name.
namespace Controls {

template<typename Widget> Widget *make(QWidget *parent, QStringView name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name.toString());
    return widget;
}

QPushButton *button(QWidget *parent, QStringView name, const QString &caption);

// No length limit of its own: a long line goes out whole.
QLineEdit *lineEdit(QWidget *parent, QStringView name, const QString &text);

// A one-line box whose cost is what it shows, for a line of any length (the input line); no
// length limit of its own either.
InputLine *inputLine(QWidget *parent, QStringView name, const QString &text);

// A label guesses rich text from anything that looks like a tag; text from the server is
// only ever text.
QLabel *label(QWidget *parent, QStringView name, const QString &text);

// The application's style, but a password box masks with '*'.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace Controls
