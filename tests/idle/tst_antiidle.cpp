// The anti-idle emote.

#include "chat/ChatLine.h"
#include "idle/AntiIdle.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each row pairs an idle text with the exact line expected on the wire, CR LF included, so a stray
// space fails the comparison.
class TestAntiIdle : public QObject
{
    Q_OBJECT

private slots:
    void antiIdleLine_data();
    void antiIdleLine();
};

void TestAntiIdle::antiIdleLine_data()
{
    QTest::addColumn<QString>("idle");
    QTest::addColumn<QString>("line");

    QTest::newRow("initial") << u"Anti Idle"_s
                             << u"/me is a Vell Bot v1.2.1 Beta, [ site.example ]Anti Idle\r\n"_s;
    // A null string adds nothing: the line ends right after the closing bracket.
    QTest::newRow("empty") << QString() << u"/me is a Vell Bot v1.2.1 Beta, [ site.example ]\r\n"_s;
    // The space after the bracket is the idle text's own; none is put between them, as the first
    // row shows.
    QTest::newRow("edited") << u" brb, coffee"_s
                            << u"/me is a Vell Bot v1.2.1 Beta, [ site.example ] brb, coffee\r\n"_s;
}

void TestAntiIdle::antiIdleLine()
{
    QFETCH(QString, idle);
    QFETCH(QString, line);
    QCOMPARE(ChatLine::wireLine(AntiIdle::text(u"site.example", idle)), line);
    QVERIFY(ChatLine::isEmote(AntiIdle::text(u"site.example", idle)));
    // In UTF-16 units: 4 for "/me ", 27 up to the bracket, 2 for the bracket and its space.
    QCOMPARE(QStringView(u"/me is a Vell Bot v1.2.1 Beta, [ ").size(), 33);
}

QTEST_GUILESS_MAIN(TestAntiIdle)
#include "tst_antiidle.moc"
