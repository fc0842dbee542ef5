#include "Desktop.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "SendingServer.h"
#include "app/MainWindow.h"
#include "chat/ChatSocket.h"
#include "find/FindWindow.h"
#include "logview/LogView.h"
#include "widgets/CaretRest.h"
#include "widgets/DesignLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The server's own loopback address; the client always dials port 6112.
QHostAddress serverAddress()
{
    return QHostAddress(benchAddress(9));
}
// Every talk line shows as "name : text": the Find window's query matches each.
const QString EveryTalkLine = u":"_s;
// What the child lets pass after it is logged in (and after a search) before it says it is
// ready, so that the start's own work is over; the window's child waits for its carets' rest too.
constexpr int SettleMs = 1500;
// What passes after the last line is sent before the counters are taken: time for the window's
// next frame to show it.
constexpr int LastLineMs = 300;

QByteArray greeting()
{
    return "2010 NAME Guest\r\n1007 CHANNEL \"Chat\"\r\n1001 USER Guest 0010 [CHAT]\r\n"
           "1018 INFO \"Welcome to the channel\"\r\n";
}

// Talk lines of the realistic stream, with their CR LF: the texts, names and scripts of a busy
// channel.
QList<QByteArray> talkLines(qsizetype count)
{
    QList<QByteArray> talk;
    if (count == 0)
        return talk;
    const QByteArray bytes = makeRealisticStream(count * 2).bytes;
    for (qsizetype at = 0, end; talk.size() < count && (end = bytes.indexOf("\r\n", at)) >= 0;
         at = end + 2) {
        if (bytes.sliced(at, end - at).startsWith("1005 TALK "))
            talk.append(bytes.sliced(at, end + 2 - at));
    }
    return talk;
}

// The server: greets the one client that connects, then sends `rate` of the lines a second when
// told, each line a write of its own, until they are all sent. Runs off the benchmark's
// processor.
class PacedServer : public QThread
{
public:
    void pace(int rate, QList<QByteArray> lines)
    {
        m_rate = rate;
        m_lines = std::move(lines);
        m_go.release();
    }
    // A minute more than the lines take at most, should the client never have come.
    void waitUntilSent() { m_sent.tryAcquire(1, int(m_lines.size() * 1000 / m_rate) + 60000); }
    void end()
    {
        m_ending = true;
        m_go.release();
        wait();
    }

protected:
    void run() override
    {
        pinThread(benchProcessor(), true);
        QTcpServer server;
        if (!server.listen(serverAddress(), 6112) || !server.waitForNewConnection(60000))
            return;
        QTcpSocket *client = server.nextPendingConnection();
        client->write(greeting());
        client->waitForBytesWritten(10000);
        for (;;) {
            m_go.acquire();
            if (m_ending)
                return;
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                std::this_thread::sleep_until(
                    start + std::chrono::nanoseconds(i * 1000000000LL / m_rate));
                client->write(m_lines[i]);
                client->waitForBytesWritten(10000);
                client->readAll(); // what the client says (its login) is not kept
            }
            m_sent.release();
        }
    }

private:
    int m_rate = 1;
    QList<QByteArray> m_lines;
    QSemaphore m_go;
    QSemaphore m_sent;
    std::atomic<bool> m_ending {false};
};

// The counters of this process, as the child hands them over: processor time, context switches of
// every thread (those that ended included), the lines shown, and each living thread's switches
// ("tid:<tid>:<name>=<switches>", the thread that runs the widgets by that name; others by the
// name the system knows them by).
QByteArray counters(qsizetype shownLines)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    QByteArray text = "cpu_ms=" + QByteArray::number(cpuMs, 'g', 12)
        + " wakeups=" + QByteArray::number(usage.ru_nvcsw + usage.ru_nivcsw)
        + " shown_lines=" + QByteArray::number(shownLines);
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + u"/comm"_s));
        QFile status(tasks.filePath(tid + u"/status"_s));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        qint64 switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")
                || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        QByteArray name
            = tid.toInt() == getpid() ? "the window's thread" : comm.readAll().trimmed();
        name.replace(' ', '_').replace('=', '_').replace(':', '_');
        text += " tid:" + tid.toLatin1() + ':' + name + '=' + QByteArray::number(switches);
    }
    return text;
}

// Answers "sample" on standard input with the counters until the input ends; then quits.
void answerSamples(const std::function<qsizetype()> &shownLines)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input, shownLines] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n')
                std::printf("%s\n", counters(shownLines()).constData());
        }
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
}

// Runs the event loop until `done`, asking it every 10 ms; then lets `thenMs` pass.
void waitFor(const std::function<bool()> &done, int thenMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    clock.restart();
    while (clock.elapsed() < thenMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        int(thenMs - clock.elapsed()));
}

int runWindow(const QHostAddress &address, bool findOpen)
{
    pinThread(benchProcessor());
    const CaretRest caretRest; // as the program has it
    MainWindow window;
    showWindow(window);
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    connectWindow(window, address);
    waitFor([&] { return window.socket()->isConnected(); });
    window.Login_Click();
    waitFor([&] { return transcript->lines().textLineCount() > 1; });
    if (findOpen) {
        FindWindow *find = window.findWindow();
        find->findIn(transcript);
        find->findChild<QLineEdit *>(u"Query"_s)->setText(EveryTalkLine);
        waitFor([find] { return !find->isSearching() && !find->found().hasPending(); });
    }
    // Measured as the program sits once nothing has been typed for a while: its carets at rest.
    waitFor([&caretRest] { return caretRest.isResting(); }, SettleMs);
    answerSamples([transcript] { return transcript->lines().textLineCount() - 1; });
    return QApplication::exec();
}

int runFloor(const QHostAddress &address, bool withTable)
{
    pinThread(benchProcessor());
    // The box at the transcript's size; the table in a window laid out as the Find window is
    // (its size, a line and a row of options above the list, a status line below), its rows as
    // high as the Find list's, without a row header.
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setUndoRedoEnabled(false);
    box.resize(DesignLayout::toPixels(DesignLayout::MainControls[0]).size());
    box.show();
    QWidget window;
    QStandardItemModel model(0, 2);
    if (withTable) {
        auto *grid = new QGridLayout(&window);
        grid->addWidget(new QLineEdit, 0, 0);
        auto *options = new QHBoxLayout;
        for (const QString &option :
             {u"Match case"_s, u"Whole words"_s, u"Match diacritics"_s, u"Regular expression"_s})
            options->addWidget(new QCheckBox(option));
        grid->addLayout(options, 1, 0);
        auto *table = new QTableView;
        table->setModel(&model);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setColumnWidth(0, table->fontMetrics().horizontalAdvance(u"000000000"_s));
        grid->addWidget(table, 2, 0);
        grid->addWidget(new QLabel, 3, 0);
        window.resize(720, 420);
        window.show();
    }
    QCoreApplication::processEvents();
    releaseOtherThreads();
    QTcpSocket socket;
    qsizetype lines = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        while (socket.canReadLine()) {
            const QString line = QString::fromUtf8(socket.readLine()).trimmed();
            box.appendPlainText(line);
            if (withTable) {
                model.appendRow(
                    {new QStandardItem(QString::number(lines + 1)), new QStandardItem(line)});
            }
            ++lines;
        }
    });
    socket.connectToHost(address, 6112);
    waitFor([&] { return lines >= 4; }, SettleMs);
    const qsizetype greeted = lines;
    answerSamples([&lines, greeted] { return lines - greeted; });
    return QApplication::exec();
}

struct Sample
{
    double cpuMs = 0;
    double wakeUps = 0;
    qsizetype shownLines = 0;
    QHash<QByteArray, std::pair<QByteArray, double>> threads; // by tid: name, switches
};

Sample sample(Child &child)
{
    child.write("sample\n");
    const FigureValues named = figureValues(child.readLine());
    Sample s;
    s.cpuMs = named.value("cpu_ms");
    s.wakeUps = named.value("wakeups");
    s.shownLines = qsizetype(named.value("shown_lines"));
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (const QList<QByteArray> parts = it.key().split(':'); parts.size() == 3)
            s.threads.insert(parts[1], {parts[2], it.value()});
    }
    return s;
}

const char *kindName(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::Window:
        return "window";
    case DesktopKind::FindOpen:
        return "find";
    case DesktopKind::Floor:
        return "floor";
    case DesktopKind::FloorTable:
        return "floor-table";
    }
    return "";
}

// One child of the kind: nothing for `seconds` (rate 0), or the lines at the rate.
DesktopRun measureOne(DesktopKind kind, int rate, double seconds)
{
    PacedServer server;
    server.start();
    const QList<QByteArray> lines = talkLines(qsizetype(rate * seconds));
    Child child({u"desktop"_s, QString::fromLatin1(kindName(kind)), serverAddress().toString()});
    if (child.readLine() != "ready") {
        server.end();
        return {};
    }
    QElapsedTimer clock;
    const Sample before = sample(child);
    clock.start();
    if (rate > 0) {
        server.pace(rate, lines);
        server.waitUntilSent();
        QThread::msleep(LastLineMs);
    } else {
        QThread::msleep(qint64(seconds * 1e3));
    }
    const Sample after = sample(child);
    DesktopRun run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.lines = rate > 0 ? lines.size() : 0;
    run.shownLines = after.shownLines - before.shownLines;
    run.cpuMs = after.cpuMs - before.cpuMs;
    run.wakeUps = after.wakeUps - before.wakeUps;
    QHash<QByteArray, DesktopRun::Threads> byName;
    for (auto it = after.threads.cbegin(); it != after.threads.cend(); ++it) {
        DesktopRun::Threads &t = byName[it->first];
        t.name = it->first;
        ++t.count;
        t.wakeUps += it->second - before.threads.value(it.key()).second;
    }
    for (const DesktopRun::Threads &t : std::as_const(byName))
        run.threads.append(t);
    std::sort(run.threads.begin(), run.threads.end(),
              [](const auto &a, const auto &b) { return a.wakeUps > b.wakeUps; });
    child.finish();
    server.end();
    return run;
}

} // namespace

int childDesktop(const QByteArray &kind, const QHostAddress &address)
{
    if (kind == "window" || kind == "find")
        return runWindow(address, kind == "find");
    if (kind == "floor" || kind == "floor-table")
        return runFloor(address, kind == "floor-table");
    return 2;
}

QuietFigures measureQuiet(double seconds)
{
    QuietFigures f;
    f.floor = measureOne(DesktopKind::Floor, 0, seconds);
    f.window = measureOne(DesktopKind::Window, 0, seconds);
    f.findOpen = measureOne(DesktopKind::FindOpen, 0, seconds);
    return f;
}

PacedFigures measurePaced(int rate, double seconds)
{
    PacedFigures f;
    f.rate = rate;
    f.floor = measureOne(DesktopKind::Floor, rate, seconds);
    f.window = measureOne(DesktopKind::Window, rate, seconds);
    f.floorTable = measureOne(DesktopKind::FloorTable, rate, seconds);
    f.findOpen = measureOne(DesktopKind::FindOpen, rate, seconds);
    return f;
}

int childQuiet(double seconds)
{
    const QuietFigures f = measureQuiet(seconds);
    std::printf("floor %s\nwindow %s\nfind %s\n", f.floor.toText().constData(),
                f.window.toText().constData(), f.findOpen.toText().constData());
    return 0;
}

int childPaced(int rate, double seconds)
{
    const PacedFigures f = measurePaced(rate, seconds);
    std::printf("floor %s\nwindow %s\nfloor-table %s\nfind %s\n", f.floor.toText().constData(),
                f.window.toText().constData(), f.floorTable.toText().constData(),
                f.findOpen.toText().constData());
    return 0;
}

namespace {

// The threads that woke most, "name ×count: a second", the busiest first.
QByteArray busiest(const DesktopRun &run)
{
    QByteArray text;
    for (const DesktopRun::Threads &t : run.threads) {
        if (t.wakeUps / run.seconds < 0.05)
            continue;
        if (!text.isEmpty())
            text += ", ";
        text += QByteArray(t.name).replace('_', ' ')
            + (t.count > 1 ? " x" + QByteArray::number(t.count) : QByteArray()) + ' '
            + QByteArray::number(t.wakeUps / run.seconds, 'f', 1);
    }
    return text.isEmpty() ? "none over 0.05" : text;
}

} // namespace

void printQuiet(const QuietFigures &f)
{
    std::printf(
        "## 9. The desktop's cost\n\nNothing arriving for %.0f s (the window connected to "
        "a server of its own and logged in; the floor connected as well): wake-ups a second "
        "of the whole process (context switches, voluntary and involuntary, of every "
        "thread), and of each thread by name.\n\n",
        f.window.seconds);
    std::printf("| | wake-ups a second | x floor | the threads that woke, a second |\n"
                "|---|---|---|---|\n");
    const auto row = [&f](const char *name, const DesktopRun &run) {
        std::printf("| %s | %.1f | %.2f | %s |\n", name, run.wakeUpsPerSecond(),
                    run.wakeUpsPerSecond() / qMax(0.1, f.floor.wakeUpsPerSecond()),
                    busiest(run).constData());
    };
    row("floor: a bare window with a QPlainTextEdit", f.floor);
    row("VellBot, the Find window closed", f.window);
    row("VellBot, the Find window open after a search that finished", f.findOpen);
    std::printf("\n");
}

void printPaced(const QList<PacedFigures> &runs)
{
    if (runs.isEmpty())
        return;
    std::printf("Talk lines of the realistic stream at a real channel's pace, each a write of its "
                "own, for %.0f s: the whole process's processor time (user and system, every "
                "thread) and wake-ups a line, from before the first line until %d ms after the "
                "last; the Find window open on \"%s\", which every line matches.\n\n",
                runs.constFirst().window.seconds, LastLineMs, qPrintable(EveryTalkLine));
    std::printf("| lines a second | | CPU ms a line | x floor | wake-ups a line | x floor | lines "
                "shown |\n|---|---|---|---|---|---|---|\n");
    for (const PacedFigures &f : runs) {
        const auto row = [&f](const char *name, const DesktopRun &run, const DesktopRun &floor) {
            std::printf("| %d | %s | %.3f | %.2f | %.2f | %.2f | %lld of %lld |\n", f.rate, name,
                        run.cpuMsPerLine(), run.cpuMsPerLine() / floor.cpuMsPerLine(),
                        run.wakeUpsPerLine(), run.wakeUpsPerLine() / floor.wakeUpsPerLine(),
                        qlonglong(run.shownLines), qlonglong(run.lines));
        };
        row("floor: a bare QPlainTextEdit appends each line", f.floor, f.floor);
        row("VellBot", f.window, f.floor);
        row("floor: the same and a QTableView given a row a line", f.floorTable, f.floorTable);
        row("VellBot, the Find window open", f.findOpen, f.floorTable);
    }
    std::printf("\n");
}
