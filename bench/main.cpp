// Measures the inbound path, the window under floods, hostile sizes, start-up, the input box,
// Find and the window's cost on the desktop, each beside its floor in the same run (Google
// Benchmark runs them and shows the figures as counters), and prints a Markdown report that opens
// with the table of every target; a full run (no --benchmark_filter) first measures each flood
// alone, in a process of its own. Run: scripts/bench

#include "Compression.h"
#include "Desktop.h"
#include "Find.h"
#include "FindHostile.h"
#include "Flood.h"
#include "InboundPath.h"
#include "InputBox.h"
#include "Measure.h"
#include "RawRows.h"
#include "Report.h"
#include "SendingServer.h"
#include "Startup.h"
#include "Stream.h"
#include "Trust.h"
#include "app/MemoryTuning.h"
#include "chat/InboundStream.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int FloodRuns = 5;
// The log box another program pastes from over X11: as many lines as the flood it was tried with.
constexpr qsizetype X11PasteLines = 3200000;

// The desktop rows' spans: nothing arriving, and lines at each pace.
constexpr double QuietSeconds = 20;
constexpr double PacedSeconds = 15;
constexpr int Paces[] = {20, 200};

Report report;

// The inbound path, then the same path built with Qt's own calls where ours are written by hand
// (each build a program of its own beside this one), all on this one processor.
void InboundPath(benchmark::State &state)
{
    for (auto _ : state) {
        const OneProcessor pinned;
        const ThroughputFigures f = measureThroughput();
        state.SetIterationTime(f.parseSeconds);
        state.counters["MB_per_s"] = f.megabytesPerSecond();
        state.counters["x_floor"] = f.floorRatio();
        report.throughput = f;
        report.realisticThroughput = measureThroughput(true);
        const RawRowsFigures rows = measureRawRows();
        state.counters["raw_scan_x_simple"] = rows.scanSeconds / rows.simpleScanSeconds;
        report.rawRows = rows;
        const QDir here(QCoreApplication::applicationDirPath());
        const struct
        {
            QString program;
            QString what;
            const char *counter;
        } variants[] = {
            {u"vellbot-bench-qt-decoding"_s,
             u"decoding with QByteArrayView::isValidUtf8 and QStringDecoder"_s, "x_qt_decoding"},
        };
        for (const auto &v : variants) {
            const ThroughputFigures qt
                = ThroughputFigures::fromText(runChild({}, here.filePath(v.program)));
            state.counters[v.counter] = qt.floorRatio();
            report.variants.append({v.what, qt});
        }
    }
}

void Flood(benchmark::State &state)
{
    for (auto _ : state) {
        const FloodFigures f = measureFlood(state.range(0), FloodRuns, state.range(1) != 0);
        state.SetIterationTime(f.lines / f.app.linesPerSecond);
        state.counters["lines_per_s"] = f.app.linesPerSecond;
        state.counters["x_floor"] = f.floor.linesPerSecond / f.app.linesPerSecond;
        state.counters["last_first"] = f.app.lastOverFirst();
        state.counters["max_gap_ms"] = f.app.maxGapMs;
        state.counters["rss_x_floor"] = f.app.peakRssMb / f.floor.peakRssMb;
        state.counters["exact"] = f.app.exact;
        report.floods.append(f);
    }
}

// A channel of 50,000 users who join and leave, against a bare box; then 1,000 lines of 100 KB.
void HostileSizes(benchmark::State &state)
{
    for (auto _ : state) {
        const RosterFigures roster = measureRoster(50000);
        const LongLinesRun longLines = measureLongLines(1000, 100 * 1000);
        state.SetIterationTime(roster.newestFirst.leaveUs * roster.users / 1e6);
        state.counters["leave_x_join"]
            = qMax(roster.newestFirst.leaveOverJoin(), roster.oldestFirst.leaveOverJoin());
        state.counters["roster_gap_ms"]
            = qMax(roster.newestFirst.maxGapMs, roster.oldestFirst.maxGapMs);
        state.counters["long_rss_x_text"] = longLines.memoryOverText();
        report.roster = roster;
        report.longLines = longLines;
        for (const QString &kind : {u"word"_s, u"names"_s, u"marks"_s}) {
            const UnbreakableRun run = measureUnbreakable(kind);
            state.counters[(u"unbreakable_"_s + kind + u"_gap_ms"_s).toStdString()] = run.maxGapMs;
            report.unbreakable.append({kind, run});
        }
        report.x11Paste = measureX11Paste(X11PasteLines);
        report.teardown = measureTeardown(1000 * 1000);
        state.counters["teardown_window_ms"] = report.teardown.windowMs;
        state.counters["x11_paste_gap_ms"] = report.x11Paste.maxGapMs;
    }
}

// The candidate compressors on the realistic stream's text, a chunk at a time as the boxes keep it.
void Compression(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<CodecFigures> f = measureCompression(state.range(0));
        state.SetIterationTime(f.constFirst().megabytes / f.constFirst().compressMBps);
        report.compression = f;
    }
}

void Startup(benchmark::State &state)
{
    for (auto _ : state) {
        const StartupFigures f = measureStartup();
        state.SetIterationTime(f.appSeconds);
        state.counters["x_floor"] = f.ratio;
        report.startup = f;
    }
}

// A paste of megabytes into the input box, a key and Send.
void InputBox(benchmark::State &state)
{
    for (auto _ : state) {
        const InputBoxFigures f = measureInputBox();
        state.SetIterationTime(f.runs.isEmpty() ? 0 : f.runs.constLast().sendGapMs / 1e3);
        if (!f.runs.isEmpty())
            state.counters["paste_gap_ms"] = f.runs.constLast().pasteGapMs;
        report.inputBox = f;
    }
}

// Find over the history a realistic flood left, and a flood with Find open.
void Find(benchmark::State &state)
{
    for (auto _ : state) {
        const FindRun f = measureFind(state.range(0));
        state.SetIterationTime(f.transcript.foldedMs / 1e3);
        state.counters["x_floor"] = f.transcript.plainMs / f.transcript.floorMs;
        report.find = f;
        report.findFlood = measureFindFlood(1000000);
        report.findHostile = measureFindHostile(50000, state.range(0) > 1000000 ? 200 : 50);
        state.counters["hostile_stop_ms"] = report.findHostile->stopMs;
    }
}

// What the window costs the desktop: nothing arriving, then lines at a channel's pace; in a quick
// run for a fifth of the time.
void Desktop(benchmark::State &state)
{
    const double share = state.range(0) ? 1.0 : 0.2;
    for (auto _ : state) {
        report.quiet = measureQuiet(QuietSeconds * share);
        state.counters["quiet_wakeups_per_s"] = report.quiet->window.wakeUpsPerSecond();
        state.counters["find_open_wakeups_per_s"] = report.quiet->findOpen.wakeUpsPerSecond();
        report.paced.clear();
        for (const int rate : Paces)
            report.paced.append(measurePaced(rate, PacedSeconds * share));
        state.SetIterationTime(report.quiet->window.seconds);
    }
}

// Today's short lines, and the month of a busy channel: lines, and whether realistic.
QList<std::pair<qsizetype, bool>> floodsToRun(bool quick)
{
    QList<std::pair<qsizetype, bool>> floods = {{100000, false}};
    if (!quick)
        floods += {{1000000, false}, {1000000, true}};
    return floods;
}

void registerBenchmarks(bool quick)
{
    const auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    once(benchmark::RegisterBenchmark("InboundPath", InboundPath));
    auto *flood = benchmark::RegisterBenchmark("Flood", Flood);
    for (const auto &[lines, realistic] : floodsToRun(quick))
        flood->Args({lines, realistic ? 1 : 0});
    once(flood);
    once(benchmark::RegisterBenchmark("HostileSizes", HostileSizes));
    once(benchmark::RegisterBenchmark("Compression", Compression)->Arg(1000000));
    once(benchmark::RegisterBenchmark("Startup", Startup));
    once(benchmark::RegisterBenchmark("InputBox", InputBox));
    once(benchmark::RegisterBenchmark("Find", Find)->Arg(quick ? 1000000 : 10000000));
    once(benchmark::RegisterBenchmark("Desktop", Desktop)->Arg(quick ? 0 : 1));
}

int runAsChild(int argc, char *argv[])
{
    // Every child starts as the program does, floors included, so that the comparison is of
    // the windows' work alone.
    keepLargeBuffersMapped();
    QApplication app(argc, argv);
    // The run's processors, before this child pins any thread (when started by hand, without a
    // bench process above it).
    benchProcessors();
    const QByteArray mode = argv[2];
    const qsizetype lines = argc >= 4 ? QByteArray(argv[3]).toLongLong() : 0;
    const bool realistic = argc >= 5 && QByteArray(argv[argc - 1]) == "realistic";
    if (mode == "flood")
        return childFlood(lines, realistic);
    if (mode == "inbound") {
        // The inbound path alone, on this processor, as a flood's floor.
        const OneProcessor pinned;
        const bool ofRealistic = argc >= 4 && QByteArray(argv[3]) == "realistic";
        std::printf("%s\n", measureThroughput(ofRealistic).toText().constData());
        return 0;
    }
    if (mode == "flood-alone") {
        const FloodFigures f = measureFlood(lines, FloodRuns, realistic);
        const FloodAlone alone {lines, realistic, f.app, f.inboundRatio, f.worstInboundRatio};
        std::printf("%s\n", alone.toText().constData());
        return 0;
    }
    if (mode == "floor")
        return childFloor(lines, false, realistic);
    if (mode == "floor-both")
        return childFloor(lines, true, realistic);
    if (mode == "serve" && argc >= 5)
        return childServe(QHostAddress(QString::fromLatin1(argv[3])),
                          QByteArray(argv[4]).toLongLong(), realistic);
    if (mode == "roster")
        return childRoster(int(lines), argc >= 5 && QByteArray(argv[4]) == "1");
    if (mode == "unbreakable" && argc >= 4)
        return childUnbreakable(argv[3]);
    if (mode == "teardown")
        return childTeardown(lines);
    if (mode == "x11-paste")
        return childX11Paste(lines);
    if (mode == "roster-floor")
        return childRosterFloor(int(lines));
    if (mode == "long-lines")
        return childLongLines(lines, argc >= 5 ? QByteArray(argv[4]).toLongLong() : 0);
    if (mode == "find")
        return childFind(lines);
    if (mode == "input-box")
        return childInputBox();
    if (mode == "find-flood")
        return childFindFlood(lines);
    if (mode == "find-hostile" && argc >= 5)
        return childFindHostile(lines, QByteArray(argv[4]).toLongLong());
    if (mode == "desktop" && argc >= 5)
        return childDesktop(argv[3], QHostAddress(QString::fromLatin1(argv[4])));
    if (mode == "quiet")
        return childQuiet(argc >= 4 ? QByteArray(argv[3]).toDouble() : QuietSeconds);
    if (mode == "paced" && argc >= 4)
        return childPaced(QByteArray(argv[3]).toInt(),
                          argc >= 5 ? QByteArray(argv[4]).toDouble() : PacedSeconds);
    if (mode == "startup-app" || mode == "startup-floor")
        return childStartup(mode == "startup-app");
    return 2;
}

// Only the inbound path, many times over, for a profiler.
int profileParse()
{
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

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runAsChild(argc, argv);
    QCoreApplication app(argc, argv);
    // Every figure, in this process and in its children, is taken on this processor, and all of
    // the run on the processors it was started on; the servers of this run listen on addresses
    // of its own.
    benchProcessor();
    benchProcessors();
    benchAddress(1);
    if (argc >= 2 && std::strcmp(argv[1], "--profile-parse") == 0)
        return profileParse();
    // --quick leaves out the 1,000,000-line flood; the framework's own options (such as
    // --benchmark_filter=InboundPath) pick benchmarks. Its table goes to standard error, the
    // Markdown report to standard output.
    bool quick = false;
    bool picked = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            args.push_back(argv[i]);
        picked = picked || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    }
    // A full run first measures each flood alone, in a bench process of its own, while nothing
    // else runs: the report shows both, so that what the machine's state does to the figures
    // shows.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    if (!picked) {
        for (const auto &[lines, realistic] : floodsToRun(quick)) {
            QStringList child = {u"flood-alone"_s, QString::number(lines)};
            if (realistic)
                child.append(u"realistic"_s);
            FloodAlone alone = FloodAlone::fromText(runChild(child));
            alone.lines = lines;
            alone.realistic = realistic;
            report.floodsAlone.append(alone);
        }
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
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    QString which = u"The full run"_s;
    if (picked)
        which = u"A run of the benchmarks picked"_s;
    else if (quick)
        which = u"A quick run (--quick)"_s;
    report.processors = benchProcessorCount();
    report.run = which + u" of "_s + started.toString(u"yyyy-MM-dd, HH:mm"_s) + u'-'
        + ended.toString(u"HH:mm"_s) + u" UTC, on "_s + processorsName(report.processors);
    report.print();
    return 0;
}
