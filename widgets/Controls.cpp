#include "Controls.h"

#include "InputLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace Controls {

QPushButton *button(QWidget *parent, QStringView name, const QString &caption)
{
    auto *button = make<QPushButton>(parent, name);
    button->setText(caption);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// No length limit of its own: a long line goes out whole.
QLineEdit *lineEdit(QWidget *parent, QStringView name, const QString &text)
{
    auto *edit = make<QLineEdit>(parent, name);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setText(text);
    return edit;
}

InputLine *inputLine(QWidget *parent, QStringView name, const QString &text)
{
    auto *edit = make<InputLine>(parent, name);
    edit->setText(text);
    return edit;
}

// A label guesses rich text from anything that looks like a tag; text from the server is
// only ever text.
QLabel *label(QWidget *parent, QStringView name, const QString &text)
{
    auto *label = make<QLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace Controls
