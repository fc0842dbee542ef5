/*
 * Puts the window and bare boxes under very large inputs and times them, each trial in a child
 * process of its own. A measure function starts the child with its arguments as text; the matching
 * child function pins itself to the bench processor, builds its input, drives the window or box
 * and prints its figures, which the measure function reads back with fromText. In the trials with
 * a server the input is prepared first, the window connects from inside the event loop, and a tick
 * handler watches what the boxes hold to ask for the next part or end the loop.
 */
#include "Trust.h"

#include "Measure.h"
#include "SendingServer.h"
#include "app/MainWindow.h"
#include "app/TextBoxes.h"
#include "chat/ChatSocket.h"
#include "core/Utf8.h"
#include "logview/ChunkPacking.h"
#include "logview/LogView.h"
#include "support/ProcStatus.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextCursor>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QByteArray userName(int i)
{
    return "user" + QByteArray::number(i);
}

} // namespace

// The server lists every user as joining, then, once the window shows them all, as leaving.
int childRoster(int users, bool newestFirst)
{
    pinThread(benchProcessor());
    QByteArray joins, leaves;
    for (int i = 0; i < users; ++i) {
        joins += "1002 JOIN " + userName(i) + " 0010 [CHAT]\r\n";
        // With three users the newest-first order is 2, 1, 0 and the other order 0, 1, 2, so the
        // leaves take entries from the end of the list or from its start.
        leaves += "1003 LEAVE " + userName(newestFirst ? users - 1 - i : i) + " 0010\r\n";
    }
    const QHostAddress address(benchAddress(2));
    SendingServer server(address, {joins, leaves});
    server.start();
    QThread::msleep(100);

    MainWindow window;
    showWindow(window);
    auto *list = window.findChild<LogView *>(u"Roomlist"_s);
    GapWatch watch;
    qint64 startNs = 0, joinedNs = 0, leftNs = 0;
    RosterRun figures;
    // The heading, an entry a user, and the empty line after the last.
    watch.onTick([&] {
        // The line count tells how far the list has come: with 50,000 users it is full at 50,002
        // lines and empty again at 2, the heading and the line after it.
        const qsizetype blocks = list->lines().textLineCount();
        // A joinedNs of zero means the joins are still being waited for, so this branch runs once
        // and the one below cannot end the run before the list has been full.
        if (!joinedNs && blocks == users + 2) {
            joinedNs = watch.nowNs();
            QString expected = u"Roomlist\n"_s;
            for (int i = 0; i < users; ++i)
                expected += QString::fromLatin1(userName(i)) + u" \n"_s;
            figures.exact = list->toPlainText() == expected;
            // Select All and Copy of the whole list; the clipboard let go before the leaves.
            figures.copyMs = seconds([list] {
                                 list->selectAll();
                                 list->copy();
                             })
                * 1e3;
            QGuiApplication::clipboard()->clear();
            watch.skip();
            // Taken again after the comparison and the copy, so that the leaves are timed from the
            // moment they are asked for.
            joinedNs = watch.nowNs();
            server.sendNext();
        } else if (joinedNs && blocks == 2) {
            leftNs = watch.nowNs();
            QCoreApplication::exit(0);
        }
    });
    // Runs once exec() has begun, so the connection and the clock both start inside the event loop
    // that the ticks need.
    QTimer::singleShot(0, &window, [&] {
        connectWindow(window, address);
        startNs = watch.nowNs();
    });
    QApplication::exec();
    figures.joinUs = (joinedNs - startNs) / 1e3 / users;
    // Nanoseconds to microseconds a user: 50,000 leaves in one second give 1e9 / 1e3 / 50,000 =
    // 20.
    figures.leaveUs = (leftNs - joinedNs) / 1e3 / users;
    figures.maxGapMs = watch.maxGapMs();
    // Holds only if the full list matched entry by entry and the emptied one is back to its bare
    // heading; the exit code follows it.
    figures.exact = figures.exact && list->toPlainText() == u"Roomlist\n"_s;
    std::printf("%s\n", figures.toText().constData());
    window.socket()->close();
    server.wait();
    return figures.exact ? 0 : 1;
}

// The floor: the same entries appended to a bare box, in batches of what one arrival of the
// joins holds, letting the event loop run between batches as a window would.
int childRosterFloor(int users)
{
    pinThread(benchProcessor());
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setUndoRedoEnabled(false);
    box.setPlainText(u"Roomlist\n"_s);
    box.resize(97, 313);
    box.show();
    QCoreApplication::processEvents();
    releaseOtherThreads();
    GapWatch watch;
    // The sample line is 33 bytes and sizeof counts its closing null too, so a batch is 65,536 /
    // 34 = 1,927 entries; 50,000 users take 26 batches, the last of 1,825.
    const int perArrival = 64 * 1024 / int(sizeof "1002 JOIN user12345 0010 [CHAT]\r\n");
    const qint64 startNs = watch.nowNs();
    for (int at = 0; at < users; at += perArrival) {
        QTextCursor cursor(box.document());
        // One edit block a batch, so that the document reports a single change for it and not one
        // for each entry.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        for (int i = at; i < qMin(users, at + perArrival); ++i)
            cursor.insertText(QString::fromLatin1(userName(i)) + u" \n"_s);
        cursor.endEditBlock();
        QCoreApplication::processEvents();
    }
    RosterRun figures;
    // Read before the copy below, which would otherwise count towards the joins.
    figures.joinUs = (watch.nowNs() - startNs) / 1e3 / users;
    figures.maxGapMs = watch.maxGapMs();
    figures.exact = box.document()->blockCount() == users + 2;
    figures.copyMs = seconds([&box] {
                         box.selectAll();
                         box.copy();
                     })
        * 1e3;
    std::printf("%s\n", figures.toText().constData());
    return 0;
}

// Lines of words, each `lineBytes` long, into the transcript one by one, as a user's own sends
// are echoed there; the window paints between them.
int childLongLines(qsizetype lines, qsizetype lineBytes)
{
    pinThread(benchProcessor());
    MainWindow window;
    showWindow(window);
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    const auto *rawLog = window.findChild<LogView *>(u"Text3"_s);
    LongLinesRun figures;
    figures.lines = lines;
    figures.lineBytes = lineBytes;
    figures.emptyRssMb = procStatusKb("VmRSS") / 1024.0;
    QString line;
    for (int word = 0; line.size() < lineBytes; ++word)
        line += u"word%1 "_s.arg(word % 977);
    // The words are ASCII, so characters and bytes agree: for 100,000 the text is cut at 99,999
    // and the newline makes up the length. A length of 0 leaves a bare newline.
    line.truncate(lineBytes - 1);
    line += u'\n';
    GapWatch watch;
    for (qsizetype i = 0; i < lines; ++i) {
        TextBoxes::append(transcript, line);
        QCoreApplication::processEvents();
    }
    // The last lines shown, and the view moved about them.
    transcript->scrollByPixels(-transcript->viewport()->height() * 20);
    // repaint() paints at once instead of queueing an update, so the cost of drawing the long
    // lines falls before the gap is read.
    transcript->viewport()->repaint();
    transcript->moveCaretToEnd();
    transcript->topLine();
    transcript->viewport()->repaint();
    figures.maxGapMs = watch.maxGapMs();
    // VmHWM is the highest resident size the process has reached, where VmRSS above was the size
    // at that moment; both come in kilobytes.
    figures.peakRssMb = procStatusKb("VmHWM") / 1024.0;
    figures.textMb
        = (transcript->lines().utf8Size() + rawLog->lines().utf8Size()) / (1024.0 * 1024.0);
    std::printf("%s\n", figures.toText().constData());
    return 0;
}

// The kind picks both the input and the sign that it has been shown: the transcript's line count
// for words, the user list filling and emptying for names, the raw log's growth for the rest. Any
// kind but "word" and "names" is run as marks.
int childUnbreakable(const QByteArray &kind)
{
    pinThread(benchProcessor());
    constexpr int Characters = 60000;
    constexpr int Lines = 20;
    constexpr int Users = 10;
    QList<QByteArray> parts;
    if (kind == "word") {
        QByteArray talk;
        for (int i = 0; i < Lines; ++i)
            talk += "1005 TALK Bob 0010 \"" + QByteArray(Characters, char('a' + i)) + "\"\r\n";
        parts = {talk};
    } else if (kind == "names") {
        QByteArray joins, leaves;
        for (int i = 0; i < Users; ++i) {
            // The leading digit keeps the ten names distinct, though the rest of each is the same.
            const QByteArray name = QByteArray::number(i) + QByteArray(Characters, 'n');
            joins += "1002 JOIN " + name + " 0010 [CHAT]\r\n";
            leaves += "1003 LEAVE " + name + " 0010\r\n";
        }
        parts = {joins, leaves};
    } else {
        // U+0301, the combining acute accent, on an "a": a line longer than a line may be in the
        // transcript (64 KiB), so it shows in the raw log alone.
        QByteArray marks;
        // Each mark is two bytes in UTF-8, so 60,000 of them make 120,000 bytes.
        for (int i = 0; i < Characters; ++i)
            marks += "\xcc\x81";
        QByteArray lines;
        for (int i = 0; i < Lines; ++i)
            lines += "2000 a" + marks + "\r\n";
        parts = {lines};
    }
    const QHostAddress address(benchAddress(3));
    SendingServer server(address, parts);
    server.start();
    QThread::msleep(100);
    MainWindow window;
    showWindow(window);
    const auto *list = window.findChild<LogView *>(u"Roomlist"_s);
    const auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    const auto *rawLog = window.findChild<LogView *>(u"Text3"_s);
    const qsizetype rawBefore = rawLog->characterCount();
    // Line ends count as one character. A line of marks is 6 + 60,000 + 1 = 60,007, so twenty make
    // 1,200,140; the test below uses "at least", as the raw log may take other text too.
    const qsizetype expectedRaw = Utf8::decode(parts.join().replace("\r\n", "\n")).size();
    UnbreakableRun figures;
    GapWatch watch;
    qint64 startNs = 0;
    bool joined = false;
    const auto done = [&] {
        figures.shown = true;
        figures.seconds = (watch.nowNs() - startNs) / 1e9;
        QCoreApplication::exit(0);
    };
    watch.onTick([&] {
        if (kind == "word") {
            if (transcript->lines().textLineCount() == Lines + 1)
                done();
        } else if (kind == "names") {
            const qsizetype blocks = list->lines().textLineCount();
            if (!joined && blocks == Users + 2) {
                joined = true;
                server.sendNext();
            } else if (joined && blocks == 2) {
                done();
            }
        } else if (rawLog->characterCount() - rawBefore >= expectedRaw) {
            done();
        }
    });
    QTimer::singleShot(0, &window, [&] {
        connectWindow(window, address);
        startNs = watch.nowNs();
    });
    // However long it takes, the run ends.
    QTimer::singleShot(120000, &window, [] { QCoreApplication::exit(1); });
    // The loop's exit code is not used: after a timeout `shown` is still false, and that makes the
    // child return 1.
    QApplication::exec();
    figures.maxGapMs = watch.maxGapMs();
    std::printf("%s\n", figures.toText().constData());
    window.socket()->close();
    server.wait();
    return figures.shown ? 0 : 1;
}

UnbreakableRun measureUnbreakable(const QString &kind)
{
    return UnbreakableRun::fromText(runChild({u"unbreakable"_s, kind}));
}

// The three children run one after another, so none competes with the next for the processor. The
// last argument is the order of leaving, "1" for newest first.
RosterFigures measureRoster(int users)
{
    const QString n = QString::number(users);
    RosterFigures f;
    f.users = users;
    f.floor = RosterRun::fromText(runChild({u"roster-floor"_s, n}));
    f.newestFirst = RosterRun::fromText(runChild({u"roster"_s, n, u"1"_s}));
    f.oldestFirst = RosterRun::fromText(runChild({u"roster"_s, n, u"0"_s}));
    return f;
}

LongLinesRun measureLongLines(qsizetype lines, qsizetype lineBytes)
{
    return LongLinesRun::fromText(
        runChild({u"long-lines"_s, QString::number(lines), QString::number(lineBytes)}));
}

int childX11Paste(qsizetype lines)
{
    pinThread(benchProcessor());
    LogView box;
    box.resize(600, 400);
    box.show();
    QByteArray text;
    text.reserve(lines * 64);
    for (qsizetype i = 0; i < lines; ++i) {
        text += "1005 TALK user" + QByteArray::number(i % 500) + " 0010 \"the "
            + QByteArray::number(i) + "th line of a busy channel\"\n";
    }
    box.appendUtf8(text);
    X11PasteRun figures;
    figures.lines = lines;
    // The size has to be read before the text is let go on the next line.
    figures.expectedMb = text.size() / (1024.0 * 1024.0);
    text = QByteArray();
    // The worker packs the chunks, as after a flood.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();

    box.selectAll();
    box.copy();

    GapWatch watch;
    // On X11 the program that copied hands over the data when another asks for it, so this process
    // must keep its event loop running while xclip reads; a blocking wait for xclip here would
    // stall both.
    QProcess xclip;
    qint64 received = 0;
    QObject::connect(&xclip, &QProcess::readyReadStandardOutput,
                     [&] { received += xclip.readAllStandardOutput().size(); });
    QObject::connect(&xclip, &QProcess::finished, [&] {
        // Takes whatever is still buffered when xclip ends, so that the tail is counted.
        received += xclip.readAllStandardOutput().size();
        // Until this point `seconds` holds the starting time; here it becomes the time taken.
        figures.seconds = watch.nowNs() / 1e9 - figures.seconds;
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, [&] {
        watch.skip();
        figures.seconds = watch.nowNs() / 1e9;
        xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    });
    // Also ends the run if xclip cannot be started, since finished is not emitted then.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });
    const int code = QApplication::exec();
    figures.maxGapMs = watch.maxGapMs();
    figures.receivedMb = received / (1024.0 * 1024.0);
    std::printf("%s\n", figures.toText().constData());
    return code;
}

X11PasteRun measureX11Paste(qsizetype lines)
{
    ChildHow how;
    how.platform = u"xcb"_s;
    // With -a, xvfb-run looks for a free display number itself, so a display already in use does
    // not stop the run.
    how.wrapper = {u"xvfb-run"_s, u"-a"_s};
    return X11PasteRun::fromText(Child({u"x11-paste"_s, QString::number(lines)}, how).finish());
}

int childTeardown(qsizetype lines)
{
    // Held to the end of the function, so that neither timed delete can drop the last reference to
    // the packer and pay for its shutdown.
    const std::shared_ptr<ChunkPacking::Packer> packer = ChunkPacking::Packer::shared();
    const cpu_set_t &processors = benchProcessors();
    pinThread(benchProcessor());
    // Every other processor kept busy: the packer's workers, which run only on a free one, fall
    // behind.
    std::atomic<bool> busy {true};
    std::vector<std::thread> spinners;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (cpu == benchProcessor() || !CPU_ISSET(cpu, &processors))
            continue;
        spinners.emplace_back([&busy, cpu] {
            // A new thread inherits its creator's processor mask, here the bench processor alone,
            // so each spinner has to move itself to its own.
            pinThread(cpu);
            while (busy.load(std::memory_order_relaxed)) { }
        });
    }
    QByteArray slice;
    const auto flood = [lines, &slice](LogView *box) {
        // The inner loop advances `i`; a slice ends on a whole line, at or just over 32 KiB, and
        // the last one may be shorter.
        for (qsizetype i = 0; i < lines;) {
            slice.clear();
            for (; slice.size() < 32 * 1024 && i < lines; ++i)
                slice += "Bob : the " + QByteArray::number(i) + "th line of a busy channel\n";
            box->appendUtf8(slice);
        }
    };
    TeardownRun figures;
    figures.lines = lines;
    {
        auto *box = new LogView;
        flood(box);
        figures.storeMs = 1000 * seconds([box] { delete box; });
    }
    {
        auto *window = new MainWindow;
        showWindow(*window);
        flood(window->findChild<LogView *>(u"Text2"_s));
        // Both boxes take the full flood, so the window goes with twice `lines` lines in it.
        flood(window->findChild<LogView *>(u"Text3"_s));
        figures.windowMs = 1000 * seconds([window] { delete window; });
    }
    // Cleared only after both deletes are timed, and before the joins, which would otherwise never
    // return.
    busy = false;
    for (std::thread &spinner : spinners)
        spinner.join();
    std::printf("%s\n", figures.toText().constData());
    return 0;
}

TeardownRun measureTeardown(qsizetype lines)
{
    return TeardownRun::fromText(runChild({u"teardown"_s, QString::number(lines)}));
}
