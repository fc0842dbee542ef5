/*
 * Supplies the wording of the fixed boxes and puts up a box for a given title and text. The text
 * functions only build strings and share no state; MainWindow's menu handlers pass a matching pair
 * to show(), which its login checks also call with wording of their own.
 */
#include "InfoBoxes.h"

#include "widgets/AppIcon.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace InfoBoxes {

QString aboutTitle()
{
    return u"Vell Bot"_s;
}

QString aboutText()
{
    return u"Vell Bot version 1.1.1 BETA"_s;
}

QString helpTitle()
{
    return u"Help Me!"_s;
}

QString helpText(QStringView contactAddress)
{
    return u"Well, if you ran into a bug, please email it ASAP to "_s + contactAddress.toString()
        + u" and I will fix it. If you experienced a stupid glitch, or want something "
          u"fixed/taken out, go ahead and email me."_s;
}

QString thanksTitle()
{
    return u"Vell Bot"_s;
}

QString thanksText()
{
    return u"Big thanks to Quorrin, who got me into writing bots in the first place and put up "
           u"with all my dumb questions. Shouts out to Kestrel, Nightjar, Bramble, Zephyr-X and "
           u"the whole Op Vell crew for testing this thing until it broke. And if I forgot you, "
           u"don't take it personal, you know who you are!"_s;
}

QString encryptionTitle()
{
    return u"Vell Bot"_s;
}

QString encryptionText()
{
    return u"I may be adding an encryption feature into this bot, which would be pretty weak, "
           u"like 2 bit, but it would be pretty cool. AND I may even write into it the ability "
           u"to auto unencrypt when sent. Sort of like a 'String':'Message' encryption deal. "
           u"Would be phat, No?"_s;
}

void show(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    // The default, AutoText, would render text that looks like HTML; as plain text, a tag or an
    // ampersand shows as written.
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(appIcon());
    // Runs a nested event loop, so the anti-idle timer and arriving data are still handled while
    // the box is open.
    box.exec();
}

} // namespace InfoBoxes
