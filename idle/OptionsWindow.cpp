#include "OptionsWindow.h"

#include "widgets/AppIcon.h"
#include "widgets/DesignLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

using namespace Qt::StringLiterals;

namespace {

// The caption is longer than the box is wide; like the system's own check boxes, it wraps onto
// a second line of the box's height instead of being cut off.
class WrappingCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_CheckBox, option);
        const QRect textRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption);
    }
};

} // namespace

OptionsWindow::OptionsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , Idle(new WrappingCheckBox(u"Anti Idle Feature"_s, this))
    , idlet(new QPlainTextEdit(this))
    , Command1(new QPushButton(u"Exit"_s, this))
{
    setObjectName(u"Options"_s);
    setWindowTitle(u"Options"_s);
    setWindowIcon(appIcon());
    DesignLayout::useDesignFont(this);
    // The close button discards the window and its state; Exit empties the text and hides it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette background = palette();
    background.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
    setPalette(background);
    setAutoFillBackground(true);

    Idle->setObjectName(u"Idle"_s);
    idlet->setObjectName(u"idlet"_s);
    idlet->setToolTip(u"Type Your Anti Idle text here"_s);
    idlet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    idlet->setTabChangesFocus(true);
    Command1->setObjectName(u"Command1"_s);
    Command1->setAutoDefault(false);

    DesignLayout::place(this, DesignLayout::OptionsControls);
    resize(DesignLayout::OptionsClientArea);
    setTabOrder(Idle, idlet);
    setTabOrder(idlet, Command1);
    setTabOrder(Command1, Idle);
    Idle->setFocus();

    connect(Command1, &QPushButton::clicked, this, &OptionsWindow::Command1_Click);
}

void OptionsWindow::Command1_Click()
{
    idlet->clear();
    hide();
}
