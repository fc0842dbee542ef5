// The frame clock: what asks is shown once in the next frame, and the clock sleeps once nothing
// waits.

#include "core/FrameClock.h"

#include <QTest>
#include <memory>

class TestFrameClock : public QObject
{
    Q_OBJECT

private slots:
    void runsWhileSomethingWaits_data();
    void runsWhileSomethingWaits();
    void aFrameThatGoesIsNotShown();
};

void TestFrameClock::runsWhileSomethingWaits_data()
{
    QTest::addColumn<int>("asks"); // before the frame
    QTest::addColumn<bool>("cancelled"); // after them
    QTest::addColumn<int>("asksWhileShown"); // again, one a frame, from what it shows
    QTest::addColumn<int>("shown");

    QTest::newRow("nothing asks") << 0 << false << 0 << 0;
    QTest::newRow("one ask") << 1 << false << 0 << 1;
    QTest::newRow("many asks, one frame") << 5 << false << 0 << 1;
    QTest::newRow("cancelled") << 3 << true << 0 << 0;
    QTest::newRow("asks again while shown") << 1 << false << 2 << 3;
}

void TestFrameClock::runsWhileSomethingWaits()
{
    QFETCH(int, asks);
    QFETCH(bool, cancelled);
    QFETCH(int, asksWhileShown);
    QFETCH(int, shown);
    FrameClock &clock = FrameClock::instance();
    int shows = 0;
    std::unique_ptr<FrameClock::Frame> frame;
    frame = std::make_unique<FrameClock::Frame>([&] {
        ++shows;
        QVERIFY(!frame->isWaiting());
        if (asksWhileShown-- > 0) {
            frame->ask();
            // Shown in a later frame, not in this one.
            QVERIFY(clock.isActive());
        }
    });
    for (int i = 0; i < asks; ++i)
        frame->ask();
    QCOMPARE(frame->isWaiting(), asks > 0);
    QCOMPARE(clock.isActive(), asks > 0);
    if (cancelled)
        frame->cancel();
    QCOMPARE(clock.isActive(), asks > 0 && !cancelled);
    QTRY_VERIFY(!clock.isActive());
    QCOMPARE(shows, shown);
    QVERIFY(!frame->isWaiting());
}

// What one frame shows may close what another would have shown in the same frame.
void TestFrameClock::aFrameThatGoesIsNotShown()
{
    auto second = std::make_unique<FrameClock::Frame>([] { QFAIL("shown after it went"); });
    bool firstShown = false;
    FrameClock::Frame first([&] {
        firstShown = true;
        second.reset();
    });
    first.ask();
    second->ask();
    QTRY_VERIFY(firstShown);
    QTRY_VERIFY(!FrameClock::instance().isActive());
    QVERIFY(!second);
}

QTEST_GUILESS_MAIN(TestFrameClock)
#include "tst_frameclock.moc"
