// The Options window's life, and ending the program from every road.

#include "app/MemoryTuning.h"
#include "idle/OptionsWindow.h"
#include "support/ProcStatus.h"
#include "support/WindowTestCase.h"

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// The tests open the Options window through the main window's menu action, then check its look,
// what survives leaving and reopening it, and that it leaves the main window's own fields alone.
// The last group runs the real event loop and ends it by each road, with the Options window in
// each of its states. The helpers find widgets by object name in whichever Options window the main
// window holds now, so openOptions must come before idle() or idlet().
class TestLifecycle : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();

    void optionsFirstOpening();
    void optionsLifecycle_data();
    void optionsLifecycle();
    void optionsLeavesMainWindowAlone();

    void freedMemoryGoesBackWhenQuiet();
    void endProgram_data();
    void endProgram();

private:
    OptionsWindow *openOptions();
    // Looked up anew on each call, because closing and reopening replaces the window and a kept
    // pointer would dangle.
    QCheckBox *idle() const
    {
        return h->window->optionsWindow()->findChild<QCheckBox *>(u"Idle"_s);
    }
    QPlainTextEdit *idlet() const
    {
        return h->window->optionsWindow()->findChild<QPlainTextEdit *>(u"idlet"_s);
    }
};

void TestLifecycle::initTestCase()
{
    // Only the window's own handlers may end the program here, not Qt's last-window rule.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Triggers the action directly, without showing the menu, and returns the window the main window
// holds afterwards, be it new or reused.
OptionsWindow *TestLifecycle::openOptions()
{
    h->window->findChild<QAction *>(u"mnuoptionsop"_s)->trigger();
    return h->window->optionsWindow();
}

void TestLifecycle::optionsFirstOpening()
{
    OptionsWindow *options = openOptions();
    QVERIFY(options);
    QVERIFY(QTest::qWaitForWindowActive(options));
    QCOMPARE(options->windowTitle(), u"Options"_s);
    QVERIFY(options->isWindow());
    // With no parent, the window is not destroyed by Qt's parent and child rule. endProgram checks
    // that it still goes when the main window does.
    QCOMPARE(options->parentWidget(), nullptr);
    QVERIFY(!options->isModal());
    QCOMPARE(options->size(), QSize(310, 211));
    QVERIFY(!options->windowIcon().isNull());
    // Compared with the menu palette of the running style rather than a fixed colour, so the check
    // holds under other themes.
    QCOMPARE(options->palette().color(QPalette::Window),
             QApplication::palette("QMenu").color(QPalette::Window));

    QVERIFY(!idle()->isChecked());
    QCOMPARE(idle()->text(), u"Anti Idle Feature"_s);
    QCOMPARE(idle()->geometry(), QRect(0, 16, 105, 41));
    QCOMPARE(idlet()->toPlainText(), QString());
    QCOMPARE(idlet()->toolTip(), u"Type Your Anti Idle text here"_s);
    QCOMPARE(idlet()->geometry(), QRect(112, 8, 193, 49));
    auto *exit = options->findChild<QPushButton *>(u"Command1"_s);
    QCOMPARE(exit->text(), u"Exit"_s);
    QCOMPARE(exit->geometry(), QRect(104, 152, 81, 33));
    QVERIFY(!exit->isDefault() && !exit->autoDefault());
    QCOMPARE(idle()->accessibleName(), u"Anti-idle feature"_s);
    QCOMPARE(idlet()->accessibleName(), u"Anti-idle text note"_s);
    QCOMPARE(exit->accessibleName(), u"Close options"_s);

    // First focus, then the Tab order round.
    QCOMPARE(QApplication::focusWidget(), idle());
    // Three Tabs from the check box must lead round to it again. A plain text edit takes Tab as
    // text by default, so the step from idlet to Command1 also shows that it passes the key on.
    QStringList chain {QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(chain, (QStringList {u"Idle"_s, u"idlet"_s, u"Command1"_s, u"Idle"_s}));
    // Enter in the text box starts a new line.
    idlet()->setFocus();
    QTest::keyClicks(idlet(), u"a"_s);
    QTest::keyClick(idlet(), Qt::Key_Return);
    QTest::keyClicks(idlet(), u"b"_s);
    QCOMPARE(idlet()->toPlainText(), u"a\nb"_s);
}

void TestLifecycle::optionsLifecycle_data()
{
    QTest::addColumn<QString>("leaveBy"); // "exit", "close" or "stay open"
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("text");

    // Exit only hides the window, so the tick survives, yet the text is expected to be empty at
    // the next opening.
    QTest::newRow("Exit, then open: same window, box kept, text gone")
        << u"exit"_s << true << true << QString();
    QTest::newRow("close, then open: a new window") << u"close"_s << false << false << QString();
    QTest::newRow("open while open: brought to the front as it is")
        << u"stay open"_s << true << true << u"typed"_s;
}

void TestLifecycle::optionsLifecycle()
{
    QFETCH(QString, leaveBy);
    QFETCH(bool, sameWindow);
    QFETCH(bool, checked);
    QFETCH(QString, text);

    // A QPointer turns null when its window is destroyed, which is how the test tells hidden from
    // deleted.
    QPointer<OptionsWindow> first = openOptions();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // Both values now differ from those of a new window, so a kept state and a fresh one cannot be
    // confused below.
    idle()->click();
    idlet()->setPlainText(u"typed"_s);

    if (leaveBy == u"exit"_s) {
        QTest::mouseClick(first->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
        QVERIFY(!first->isVisible());
        QVERIFY(first); // hidden, not destroyed
    } else if (leaveBy == u"close"_s) {
        first->close();
        // Deletion may come only after close() has returned, so this runs the event loop until the
        // pointer clears.
        QTRY_VERIFY(!first);
    } else {
        h->window->activateWindow();
    }

    OptionsWindow *second = openOptions();
    QVERIFY(second);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    // After "close" the first pointer is null and the second is not, so the comparison gives the
    // expected false.
    QCOMPARE(second == first.data(), sameWindow);
    QCOMPARE(idle()->isChecked(), checked);
    QCOMPARE(idlet()->toPlainText(), text);
    // Never a second Options window.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The list of top-level widgets includes hidden ones, so a leftover window that is merely out
    // of sight would be counted too.
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget *w) { return qobject_cast<OptionsWindow *>(w) != nullptr; }),
             1);
}

void TestLifecycle::optionsLeavesMainWindowAlone()
{
    const QString idleText = h->edit("Idletxt")->text();
    OptionsWindow *options = openOptions();
    idle()->click();
    idlet()->setPlainText(u"something else"_s);
    // The main window stays usable beside it.
    QVERIFY(!QApplication::activeModalWidget());
    h->input("Text1")->setText(u"still typing"_s);
    QCOMPARE(h->input("Text1")->text(), u"still typing"_s);
    QCOMPARE(h->edit("Idletxt")->text(), idleText);
    QVERIFY(options->isVisible());
}

void TestLifecycle::freedMemoryGoesBackWhenQuiet()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#endif
    // A flood's worth of small buffers, freed but for the last, which keeps the heap's top from
    // shrinking by itself: the memory stays taken until it is given back.
    constexpr std::size_t Count = 200000;
    // 200000 blocks of 1000 bytes are 200000000 bytes, or 195312 KB after the division below.
    constexpr std::size_t Size = 1000;
    std::vector<std::unique_ptr<char[]>> blocks(Count);
    for (auto &block : blocks) {
        block = std::make_unique<char[]>(Size);
        // Writing to every block makes its pages resident, so that VmRSS counts them.
        std::memset(block.get(), 1, Size);
    }
    const qint64 full = procStatusKb("VmRSS");
    // Stops one short: the last block, index 199999, stays allocated.
    for (std::size_t i = 0; i + 1 < Count; ++i)
        blocks[i].reset();
    const qint64 freed = Count * Size / 1024;
    // Freeing alone must have returned less than a quarter, 48828 KB. Without this check the final
    // one could pass with nothing given back by the object under test.
    QVERIFY(procStatusKb("VmRSS") > full - freed / 4);
    FreedMemoryReturn giveBack(50);
    giveBack.somethingCame();
    // At least three quarters, 146484 KB, must leave the process within five seconds. The rest is
    // slack for what the process itself uses meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(procStatusKb("VmRSS") < full - freed * 3 / 4, 5000);
}

void TestLifecycle::endProgram_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("options"); // the Options window: none, shown, hidden, closed

    // Three ways to end times four states of the Options window make twelve rows, named like
    // "Quit, options hidden".
    for (const QString &how : {u"Quit"_s, u"Exit"_s, u"close button"_s}) {
        for (const QString &options : {u"none"_s, u"shown"_s, u"hidden"_s, u"closed"_s}) {
            QTest::addRow("%s, options %s", qPrintable(how), qPrintable(options)) << how << options;
        }
    }
}

void TestLifecycle::endProgram()
{
    QFETCH(QString, how);
    QFETCH(QString, options);

    // Declared here so that it outlives h.reset() below and can still see the connection drop.
    FakeServer server;
    QVERIFY(h->connectTo(server));
    if (options != u"none"_s) {
        OptionsWindow *window = openOptions();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (options == u"hidden"_s)
            window->findChild<QPushButton *>(u"Command1"_s)->click();
        else if (options == u"closed"_s)
            window->close();
    }

    // The program's own event loop must end, at once and with nothing sent.
    QTimer::singleShot(0, this, [this, how] {
        // Runs only once exec() is turning the event loop. Ending the program before that would
        // have no effect on a loop not yet started.
        if (how == u"Quit"_s)
            QTest::mouseClick(h->button("Quit"), Qt::LeftButton);
        else if (how == u"Exit"_s)
            h->window->findChild<QAction *>(u"mnuexit"_s)->trigger();
        else
            h->window->close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If no road ends the loop within five seconds, it returns 99, and the test fails on the
    // comparison with 0 instead of hanging.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(server.received(), QByteArray());

    // main() then destroys the window, and the Options window and the connection go with it.
    QPointer<OptionsWindow> optionsWindow = h->window->optionsWindow();
    // The pointer above has to be taken first, since the main window goes with h. It must then
    // read null, whichever state the Options window was in.
    h.reset();
    QVERIFY(!optionsWindow);
    QVERIFY(server.waitForDisconnect());
}

// Supplies main() with the application object. The moc include after it is needed because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
