// Measures the inbound path, the window under a flood and start-up, each side by side with its
// floor in the same run (Google Benchmark runs them and shows the figures as counters), and
// prints a Markdown report. Run: scripts/bench

#include "app/MainWindow.h"
#include "app/MemoryTuning.h"
#include "chat/ChatSocket.h"
#include "chat/InboundStream.h"
#include "chat/TextDecoder.h"
#include "support/ModalWatcher.h"
#include "support/ProcStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sched.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- A realistic server stream ----

struct Stream
{
    QByteArray bytes;
    QString transcript; // what the transcript shows for it
    qsizetype lines = 0;
};

QByteArray word(QRandomGenerator &rng)
{
    static const char *const words[]
        = {"hi",     "the",  "game",  "anyone", "lol",  "brb",  "gg",   "map",  "ok",
           "\"ha\"", "team", "later", "what",   "when", "rush", "fast", "well", "sure"};
    return words[rng.bounded(int(std::size(words)))];
}

QByteArray text(QRandomGenerator &rng)
{
    QByteArray t;
    const int count = 2 + rng.bounded(12);
    for (int i = 0; i < count; ++i) {
        if (i)
            t += ' ';
        t += word(rng);
    }
    if (rng.bounded(20) == 0)
        t += " caf\xe9"; // now and then a legacy 8-bit line
    else if (rng.bounded(20) == 0)
        t += " gr\xc3\xbc\xc3\x9f"; // and some UTF-8
    return t;
}

// Lines that each show in the transcript (talk, emote, whisper, info); with `withRoster` also
// joins and leaves, which do not.
Stream makeStream(qsizetype minBytes, qsizetype lineCount, bool withRoster)
{
    QRandomGenerator rng(6112);
    Stream s;
    while ((minBytes > 0 && s.bytes.size() < minBytes) || (lineCount > 0 && s.lines < lineCount)) {
        const QByteArray user = "user" + QByteArray::number(rng.bounded(500));
        const QByteArray flags = rng.bounded(10) ? "0010" : "0012";
        const int kind = rng.bounded(withRoster ? 12 : 10);
        const QByteArray t = text(rng);
        QByteArray line;
        if (kind < 6)
            line = "1005 TALK " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 8)
            line = "1023 EMOTE " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 9)
            line = "1004 WHISPER " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 10)
            line = "1018 INFO \"" + t + '"';
        else if (kind < 11)
            line = "1002 JOIN " + user + ' ' + flags + " [CHAT]";
        else
            line = "1003 LEAVE " + user + ' ' + flags;
        s.bytes += line + "\r\n";
        InboundEffects effects;
        InboundStream::applyLine(line, effects);
        s.transcript += effects.transcript;
        ++s.lines;
    }
    return s;
}

QList<QByteArrayView> randomArrivals(const QByteArray &bytes)
{
    QRandomGenerator rng(42);
    QList<QByteArrayView> arrivals;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Mostly small arrivals, some large: 1 byte to 64 KiB, spread over orders of magnitude.
        const int bits = rng.bounded(17);
        const qsizetype size = qMin<qsizetype>(1 + rng.bounded(1 << bits), bytes.size() - at);
        arrivals.append(QByteArrayView(bytes).sliced(at, size));
        at += size;
    }
    return arrivals;
}

// Keeps this process, and the children it starts, on the processor it runs on now, for as long
// as it lives. The two processors of this virtual machine differ in speed by a third, so a
// figure and its floor taken on different ones compare the processors, not the code.
class OneProcessor
{
public:
    OneProcessor()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

private:
    cpu_set_t m_before;
};

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

struct ThroughputResult
{
    double megabytes = 0;
    qsizetype lines = 0;
    qsizetype arrivals = 0;
    double parseSeconds = 0, floorSeconds = 0, convertSeconds = 0;
};

ThroughputResult measureThroughput()
{
    const Stream s = makeStream(10 * 1000 * 1000, 0, true);
    const QList<QByteArrayView> arrivals = randomArrivals(s.bytes);
    qsizetype sink = 0;
    const auto parseOnce = [&] {
        // As the window does: one set of effects, filled arrival after arrival.
        InboundStream stream;
        InboundEffects e;
        for (QByteArrayView a : arrivals) {
            stream.push(a, e);
            sink += e.raw.size() + e.transcript.size() + e.roster.size();
        }
    };
    const auto floorOnce = [&] {
        qsizetype pending = 0;
        for (QByteArrayView a : arrivals) {
            const char *p = a.data();
            const char *end = p + a.size();
            while (const void *lf = std::memchr(p, '\n', end - p)) {
                sink += pending + (static_cast<const char *>(lf) - p);
                pending = 0;
                p = static_cast<const char *>(lf) + 1;
            }
            pending += end - p;
        }
    };
    // For context: what turning every byte into a displayable character costs by itself.
    const auto convertOnce = [&] {
        for (QByteArrayView a : arrivals)
            sink += QString::fromUtf8(a).size();
    };
    // Taken in turn on one processor, so that the machine's drift touches all three alike; best
    // of 20 each.
    const OneProcessor pinned;
    ThroughputResult r {s.bytes.size() / 1e6, s.lines, arrivals.size(), 1e9, 1e9, 1e9};
    for (int i = 0; i < 20; ++i) {
        r.parseSeconds = qMin(r.parseSeconds, seconds(parseOnce));
        r.floorSeconds = qMin(r.floorSeconds, seconds(floorOnce));
        r.convertSeconds = qMin(r.convertSeconds, seconds(convertOnce));
    }
    benchmark::DoNotOptimize(sink);
    return r;
}

void printThroughput(const ThroughputResult &r)
{
    std::printf("## 1. Framing, decoding and parsing\n\n");
    std::printf("%.1f MB, %lld lines, %lld arrivals of 1 B to 64 KiB (one processor, best of 20, "
                "in turn).\n\n",
                r.megabytes, qlonglong(r.lines), qlonglong(r.arrivals));
    std::printf("| | MB/s | ratio to floor | target |\n|---|---|---|---|\n");
    std::printf("| floor: split at LF with memchr | %.0f | 1.0 | |\n",
                r.megabytes / r.floorSeconds);
    std::printf("| for context: UTF-8 to UTF-16 once (QString::fromUtf8) | %.0f | %.1f | |\n",
                r.megabytes / r.convertSeconds, r.convertSeconds / r.floorSeconds);
    std::printf("| frame + decode + parse + raw-log text | %.0f | %.1f | >= 100 MB/s, <= 10x |\n\n",
                r.megabytes / r.parseSeconds, r.parseSeconds / r.floorSeconds);
}

// ---- The window under a flood (run in a child process each) ----

class FloodServer : public QThread
{
public:
    FloodServer(QHostAddress address, QByteArray bytes)
        : m_address(address)
        , m_bytes(std::move(bytes))
    { }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(m_address, 6112);
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket *client = server.nextPendingConnection();
        client->write(m_bytes);
        while (client->bytesToWrite() > 0 && client->waitForBytesWritten(30000)) { }
        client->waitForDisconnected(600000);
    }

private:
    QHostAddress m_address;
    QByteArray m_bytes;
};

// Watches a document fill up: when each tenth of the lines is in, and the longest time the
// event loop went without running a 1 ms timer.
struct Progress
{
    qsizetype total = 0;
    QList<qint64> tenthNs; // time at which 10%, 20%, ... 100% of lines were in
    qint64 maxGapNs = 0;
    qint64 lastTickNs = 0;
    QElapsedTimer clock;

    void tick(qsizetype linesIn)
    {
        const qint64 now = clock.nsecsElapsed();
        if (lastTickNs)
            maxGapNs = qMax(maxGapNs, now - lastTickNs);
        lastTickNs = now;
        while (tenthNs.size() < 10 && linesIn * 10 >= total * (tenthNs.size() + 1))
            tenthNs.append(now);
    }
    bool done() const { return tenthNs.size() == 10; }

    void report(const char *what) const
    {
        const double tenth = total / 10.0;
        const double firstUs = tenthNs[0] / 1e3 / tenth;
        const double lastUs = (tenthNs[9] - tenthNs[8]) / 1e3 / tenth;
        std::printf("%s total_s=%.3f lines_per_s=%.0f first_tenth_us=%.2f last_tenth_us=%.2f "
                    "max_gap_ms=%.1f peak_rss_kb=%lld\n",
                    what, tenthNs[9] / 1e9, total / (tenthNs[9] / 1e9), firstUs, lastUs,
                    maxGapNs / 1e6, qlonglong(procStatusKb("VmHWM")));
        // Every tenth's cost per line, to see how the cost moves over the run.
        if (qEnvironmentVariableIsSet("VELLBOT_BENCH_TENTHS")) {
            for (int i = 0; i < 10; ++i)
                std::printf("tenth%d_us=%.2f ", i,
                            (tenthNs[i] - (i ? tenthNs[i - 1] : 0)) / 1e3 / tenth);
            std::printf("\n");
        }
    }
};

int childFlood(qsizetype lines)
{
    const Stream s = makeStream(0, lines, false);
    const QHostAddress address(u"127.0.77.1"_s);
    FloodServer server(address, s.bytes);
    server.start();
    QThread::msleep(100);

    MainWindow window;
    window.Form_Load();
    window.show();
    auto *transcript = window.findChild<QPlainTextEdit *>(u"Text2"_s);
    Progress progress;
    progress.total = lines;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        progress.tick(transcript->document()->blockCount() - 1);
        if (progress.done())
            QCoreApplication::exit(0);
    });
    ModalWatcher answer([&address](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        dialog->setTextValue(address.toString());
        dialog->accept();
    });
    QTimer::singleShot(0, &window, [&] {
        window.Connect_Click();
        progress.clock.start();
        ticker.start();
    });
    QApplication::exec();
    progress.report("flood");
    // Everything arrived, in order: the transcript is exactly what the stream shows, and the
    // raw log holds every line as it came.
    QString raw;
    for (qsizetype at = 0, end; (end = s.bytes.indexOf("\r\n", at)) >= 0; at = end + 2)
        raw += TextDecoder::decodeLine(QByteArrayView(s.bytes).sliced(at, end - at)) + u'\n';
    const auto *rawLog = window.findChild<QPlainTextEdit *>(u"Text3"_s);
    const bool exact = transcript->toPlainText() == s.transcript && rawLog->toPlainText() == raw;
    std::printf("exact=%d\n", exact ? 1 : 0);
    window.socket()->close();
    server.wait();
    return exact ? 0 : 1;
}

// The floor: the same transcript appended to a bare QPlainTextEdit, one edit block per 1000
// lines, letting the event loop run between blocks as a window would. With `alsoRaw`, a second
// bare box also takes the raw text, as the client's raw log does.
int childFloor(qsizetype lines, bool alsoRaw)
{
    // Holds the same generated stream as the flood child, and nothing more.
    const Stream s = makeStream(0, lines, false);
    // Bare boxes set up as any log box would be: read-only, no undo history.
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setUndoRedoEnabled(false);
    box.resize(353, 241);
    box.show();
    QPlainTextEdit rawBox;
    rawBox.setReadOnly(true);
    rawBox.setUndoRedoEnabled(false);
    if (alsoRaw) {
        rawBox.resize(201, 65);
        rawBox.show();
    }
    Progress progress;
    progress.total = lines;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { progress.tick(box.document()->blockCount() - 1); });
    progress.clock.start();
    ticker.start();
    const auto afterLines = [](const auto &text, qsizetype from, qsizetype count) {
        using Char = std::conditional_t<std::is_same_v<std::decay_t<decltype(text)>, QString>,
                                        char16_t, char>;
        for (qsizetype i = 0; i < count; ++i)
            from = text.indexOf(Char('\n'), from) + 1;
        return from;
    };
    qsizetype shownAt = 0;
    qsizetype rawAt = 0;
    for (qsizetype at = 0; at < lines; at += 1000) {
        const qsizetype count = qMin<qsizetype>(1000, lines - at);
        const qsizetype shownEnd = afterLines(s.transcript, shownAt, count);
        QTextCursor cursor(box.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(s.transcript.mid(shownAt, shownEnd - shownAt));
        box.moveCursor(QTextCursor::End);
        shownAt = shownEnd;
        if (alsoRaw) {
            const qsizetype rawEnd = afterLines(s.bytes, rawAt, count);
            QTextCursor rawCursor(rawBox.document());
            rawCursor.movePosition(QTextCursor::End);
            rawCursor.insertText(QString::fromLatin1(s.bytes.mid(rawAt, rawEnd - rawAt)));
            rawBox.moveCursor(QTextCursor::End);
            rawAt = rawEnd;
        }
        QCoreApplication::processEvents();
    }
    while (!progress.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    progress.report(alsoRaw ? "floor_both" : "floor");
    return 0;
}

int childStartup(bool app)
{
    if (app) {
        MainWindow window;
        window.Form_Load();
        window.show();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    } else {
        QWidget window;
        window.show();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    std::printf("shown\n");
    return 0;
}

// ---- The parent: runs the children and writes the report ----

QHash<QByteArray, double> runChild(const QStringList &args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList {u"--child"_s} + args);
    child.waitForFinished(-1);
    QHash<QByteArray, double> values;
    for (const QByteArray &field : child.readAllStandardOutput().simplified().split(' ')) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0)
            values.insert(field.left(eq), field.mid(eq + 1).toDouble());
    }
    values.insert("exit", child.exitCode());
    if (values.contains("first_tenth_us"))
        values.insert("last_first", values["last_tenth_us"] / values["first_tenth_us"]);
    return values;
}

// The median of a few figures.
double middle(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs taken in turn: the median of each figure, and the longest gap of all.
QHash<QByteArray, double> median(const QList<QHash<QByteArray, double>> &runs)
{
    QHash<QByteArray, double> figures;
    for (const QByteArray &key : runs.first().keys()) {
        QList<double> values;
        for (const auto &run : runs)
            values.append(run[key]);
        if (key == "max_gap_ms" || key == "exit")
            figures[key] = *std::max_element(values.begin(), values.end()); // the worst
        else if (key == "exact")
            figures[key] = *std::min_element(values.begin(), values.end()); // every run exact
        else
            figures[key] = middle(values);
    }
    return figures;
}

constexpr int FloodRuns = 5;

struct FloodResult
{
    qsizetype lines = 0;
    QHash<QByteArray, double> floor, floorBoth, app;
};

FloodResult measureFlood(qsizetype lines)
{
    const QString n = QString::number(lines);
    QList<QHash<QByteArray, double>> floors, floorBoths, apps;
    for (int i = 0; i < FloodRuns; ++i) {
        floors.append(runChild({u"floor"_s, n}));
        floorBoths.append(runChild({u"floor-both"_s, n}));
        apps.append(runChild({u"flood"_s, n}));
    }
    return {lines, median(floors), median(floorBoths), median(apps)};
}

void printFlood(const FloodResult &r)
{
    const auto &floor = r.floor;
    const auto &floorBoth = r.floorBoth;
    const auto &app = r.app;
    std::printf("### %lld lines (median of %d runs each; longest gap of all)\n\n",
                qlonglong(r.lines), FloodRuns);
    std::printf("| | lines/s | us/line, first tenth | us/line, last tenth | last/first | longest "
                "event-loop gap, ms | peak RSS, MB |\n|---|---|---|---|---|---|---|\n");
    const auto row = [](const char *name, const QHash<QByteArray, double> &v) {
        std::printf("| %s | %.0f | %.2f | %.2f | %.2f | %.1f | %.0f |\n", name, v["lines_per_s"],
                    v["first_tenth_us"], v["last_tenth_us"], v["last_first"], v["max_gap_ms"],
                    v["peak_rss_kb"] / 1024);
    };
    row("floor: bare box, transcript only", floor);
    row("floor: bare boxes, transcript and raw log", floorBoth);
    row("VellBot main window", app);
    std::printf("\nVellBot against the floor: %.2fx the time per line (transcript-only floor), "
                "%.2fx (both-boxes floor); peak memory %.2fx (transcript-only), %.2fx "
                "(both boxes). Transcript and raw log exact: %s.\n\n",
                floor["lines_per_s"] / app["lines_per_s"],
                floorBoth["lines_per_s"] / app["lines_per_s"],
                app["peak_rss_kb"] / floor["peak_rss_kb"],
                app["peak_rss_kb"] / floorBoth["peak_rss_kb"], app["exact"] == 1 ? "yes" : "NO");
}

struct StartupResult
{
    double floorSeconds = 0, appSeconds = 0, ratio = 0;
};

StartupResult measureStartup()
{
    // Taken in pairs on one processor, floor then window; the medians of 15.
    const OneProcessor pinned;
    const auto timeChild = [](const QString &mode) { return seconds([&] { runChild({mode}); }); };
    QList<double> floors, apps, ratios;
    for (int i = 0; i < 15; ++i) {
        floors.append(timeChild(u"startup-floor"_s));
        apps.append(timeChild(u"startup-app"_s));
        ratios.append(apps.last() / floors.last());
    }
    return {middle(floors), middle(apps), middle(ratios)};
}

void printStartup(const StartupResult &r)
{
    std::printf("## 5. Start-up (process start to window shown, offscreen, one processor, "
                "medians of 15 pairs taken in turn)\n\n");
    std::printf("| | ms | ratio |\n|---|---|---|\n| floor: one empty QWidget | %.1f | 1.0 |\n"
                "| VellBot main window | %.1f | %.2f |\n\n",
                r.floorSeconds * 1e3, r.appSeconds * 1e3, r.ratio);
}

// ---- The benchmarks: each takes its measurements with their floors and hands the figures to
// the framework as counters; the Markdown report is printed from the same results at the end.

struct Report
{
    std::optional<ThroughputResult> throughput;
    QList<FloodResult> floods;
    std::optional<StartupResult> startup;
} report;

void InboundPath(benchmark::State &state)
{
    for (auto _ : state) {
        const ThroughputResult r = measureThroughput();
        state.SetIterationTime(r.parseSeconds);
        state.counters["MB_per_s"] = r.megabytes / r.parseSeconds;
        state.counters["floor_MB_per_s"] = r.megabytes / r.floorSeconds;
        state.counters["x_floor"] = r.parseSeconds / r.floorSeconds;
        report.throughput = r;
    }
}

void Flood(benchmark::State &state)
{
    for (auto _ : state) {
        const FloodResult r = measureFlood(state.range(0));
        state.SetIterationTime(r.lines / r.app["lines_per_s"]);
        state.counters["lines_per_s"] = r.app["lines_per_s"];
        state.counters["x_floor"] = r.floor["lines_per_s"] / r.app["lines_per_s"];
        state.counters["last_first"] = r.app["last_first"];
        state.counters["max_gap_ms"] = r.app["max_gap_ms"];
        state.counters["rss_x_floor"] = r.app["peak_rss_kb"] / r.floor["peak_rss_kb"];
        state.counters["exact"] = r.app["exact"];
        report.floods.append(r);
    }
}

void Startup(benchmark::State &state)
{
    for (auto _ : state) {
        const StartupResult r = measureStartup();
        state.SetIterationTime(r.appSeconds);
        state.counters["x_floor"] = r.ratio;
        report.startup = r;
    }
}

void registerBenchmarks(bool quick)
{
    const auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    once(benchmark::RegisterBenchmark("InboundPath", InboundPath));
    auto *flood = benchmark::RegisterBenchmark("Flood", Flood)->Arg(100000);
    if (!quick)
        flood->Arg(1000000);
    once(flood);
    once(benchmark::RegisterBenchmark("Startup", Startup));
}

void printReport()
{
    std::printf("# VellBot benchmarks\n\n");
    if (report.throughput)
        printThroughput(*report.throughput);
    if (!report.floods.isEmpty())
        std::printf("## 2-4. Flood into the main window (offscreen)\n\n");
    for (const FloodResult &r : report.floods)
        printFlood(r);
    if (report.startup)
        printStartup(*report.startup);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        // Every child starts as the program does, floors included, so that the comparison is
        // of the windows' work alone.
        keepLargeBuffersMapped();
        QApplication app(argc, argv);
        const QByteArray mode = argv[2];
        const qsizetype lines = argc >= 4 ? QByteArray(argv[3]).toLongLong() : 0;
        if (mode == "flood")
            return childFlood(lines);
        if (mode == "floor")
            return childFloor(lines, false);
        if (mode == "floor-both")
            return childFloor(lines, true);
        if (mode == "startup-app" || mode == "startup-floor")
            return childStartup(mode == "startup-app");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--profile-parse") == 0) {
        // Only the inbound path, many times over, for a profiler.
        const Stream s = makeStream(10 * 1000 * 1000, 0, true);
        const QList<QByteArrayView> arrivals = randomArrivals(s.bytes);
        qsizetype sink = 0;
        for (int i = 0; i < 40; ++i) {
            InboundStream stream;
            InboundEffects e;
            for (QByteArrayView a : arrivals) {
                stream.push(a, e);
                sink += e.transcript.size();
            }
        }
        return sink == 42;
    }
    // --quick leaves out the 1,000,000-line flood; the framework's own options (such as
    // --benchmark_filter=InboundPath) pick benchmarks. Its table goes to standard error, the
    // Markdown report to standard output.
    bool quick = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    registerBenchmarks(quick);
    benchmark::ConsoleReporter table;
    table.SetOutputStream(&std::cerr);
    table.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    printReport();
    return 0;
}
