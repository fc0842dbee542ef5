// What the program decides before it makes its application: start, or say why there is no
// display it can open and what to do, given the session's environment and the platform plugins
// installed.

#include "app/DisplayCheck.h"

#include <QTest>

using namespace Qt::StringLiterals;
using DisplayCheck::Outcome;

// Checks the start-up decision and its wording as two table-driven tests: each _data slot fills
// the rows, and the slot of the same name runs once for each. The decision gets the session as
// three flags and a list of plugin file names, so no row depends on the machine's own display or
// plugins. The metatype lets an Outcome be a column of both tables.
Q_DECLARE_METATYPE(DisplayCheck::Outcome)

class TestDisplayCheck : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void adviceSaysWhatToDo_data();
    void adviceSaysWhatToDo();
};

void TestDisplayCheck::decision_data()
{
    QTest::addColumn<bool>("platformChosen");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QStringList>("plugins");
    QTest::addColumn<Outcome>("outcome");

    // Holds no Wayland plugin, so a Wayland-only session with just these must fail, while one with
    // X11 too still starts.
    const QStringList stock {u"libqxcb.so"_s, u"libqoffscreen.so"_s, u"libqminimal.so"_s};
    const QStringList withWayland
        = stock + QStringList {u"libqwayland-egl.so"_s, u"libqwayland-generic.so"_s};
    QTest::newRow("X11") << false << true << false << stock << Outcome::Start;
    QTest::newRow("X11 and Wayland") << false << true << true << stock << Outcome::Start;
    QTest::newRow("Wayland, its plugin installed")
        << false << false << true << withWayland << Outcome::Start;
    // One of the two Wayland plugins is enough: the list here lacks libqwayland-egl.so.
    QTest::newRow("Wayland, only its generic plugin")
        << false << false << true << (stock + QStringList {u"libqwayland-generic.so"_s})
        << Outcome::Start;
    QTest::newRow("Wayland, no plugin for it")
        << false << false << true << stock << Outcome::NoWaylandPlugin;
    QTest::newRow("Wayland, no plugins at all")
        << false << false << true << QStringList() << Outcome::NoWaylandPlugin;
    // The Wayland plugins are there, so only the missing display can account for the outcome.
    QTest::newRow("no display") << false << false << false << withWayland << Outcome::NoDisplay;
    QTest::newRow("a platform chosen, no display")
        << true << false << false << stock << Outcome::Start;
    // The same session and plugins as "Wayland, no plugin for it"; the chosen platform alone turns
    // the outcome into Start.
    QTest::newRow("a platform chosen, Wayland without its plugin")
        << true << false << true << stock << Outcome::Start;
}

void TestDisplayCheck::decision()
{
    QFETCH(bool, platformChosen);
    QFETCH(bool, x11);
    QFETCH(bool, wayland);
    QFETCH(QStringList, plugins);
    QFETCH(Outcome, outcome);

    // The flags go in by position, and all are bool: two swapped would still compile.
    QCOMPARE(DisplayCheck::check({platformChosen, x11, wayland}, plugins), outcome);
}

void TestDisplayCheck::adviceSaysWhatToDo_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("says");

    QTest::newRow("start") << Outcome::Start << QStringList();
    QTest::newRow("no display") << Outcome::NoDisplay
                                << QStringList {u"no display found"_s,
                                                u"xvfb-run -a build/app/vellbot"_s};
    QTest::newRow("Wayland without its plugin")
        << Outcome::NoWaylandPlugin
        << QStringList {u"WAYLAND_DISPLAY=wl-7"_s, u"apt-get install qt6-wayland"_s,
                        u"xvfb-run -a build/app/vellbot"_s};
}

void TestDisplayCheck::adviceSaysWhatToDo()
{
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, says);

    // Set before the advice is asked for, as the Wayland row expects this very value in the text.
    qputenv("WAYLAND_DISPLAY", "wl-7");
    const QString advice = DisplayCheck::advice(outcome, u"build/app/vellbot"_s);
    // For Start this is the whole test: its list is empty, so the loop below checks nothing.
    QCOMPARE(advice.isEmpty(), says.isEmpty());
    for (const QString &part : says)
        QVERIFY2(advice.contains(part), qPrintable(advice));
}

// Runs under a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "tst_displaycheck.moc"
