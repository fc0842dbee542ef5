#include "Find.h"

#include "Measure.h"
#include "SendingServer.h"
#include "app/MainWindow.h"
#include "chat/ChatSocket.h"
#include "find/FindWindow.h"
#include "find/LineSearch.h"
#include "logview/ChunkPacking.h"
#include "logview/LogView.h"
#include "support/ProcStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

const QString AbsentExpression = u"absent\\s+from\\s+the\\s+hist\\w+"_s;

// Runs the event loop until `done` says so (asked every millisecond, by a timer that also
// notes the loop's longest gap); gives that gap, in ms.
double runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    clock.start();
    ticker.start();
    if (!done())
        loop.exec();
    return double(longest) / 1e6;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

struct Searched
{
    double ms = 0;
    double gapMs = 0;
    qsizetype found = 0;
};

Searched search(const LineStore &store, const QString &query, FindOptions options)
{
    const AnyProcessor any; // the workers as many as the processors, as in the program
    LineSearch search;
    Searched out;
    bool done = false;
    QObject::connect(&search, &LineSearch::foundOlder, [&out](const std::vector<FoundLine> &lines) {
        out.found += qsizetype(lines.size());
    });
    QObject::connect(&search, &LineSearch::historySearched, [&done] { done = true; });
    QElapsedTimer clock;
    clock.start();
    search.start(std::make_shared<TextMatcher>(query, options), store.extract(0));
    out.gapMs = runUntil([&done] { return done; });
    out.ms = double(clock.nsecsElapsed()) / 1e6;
    return out;
}

// One thread on the benchmark's processor: every chunk unpacked as the store itself reads it
// whole (readChunks), memmem over it.
double floorMs(const LineStore &store, const QByteArray &needle, double &megabytes)
{
    const OneProcessor pinned;
    QByteArray scratch;
    qsizetype bytes = 0;
    qsizetype hits = 0;
    const double s = seconds([&] {
        store.readChunks(
            [&](QByteArrayView chunk) {
                bytes += chunk.size();
                hits += memmem(chunk.data(), std::size_t(chunk.size()), needle.constData(),
                               std::size_t(needle.size()))
                    != nullptr;
            },
            scratch);
    });
    megabytes = double(bytes) / (1024.0 * 1024.0);
    return hits < 0 ? 0 : s * 1e3;
}

// Types the query's last key into the Find window: how long until the first line found shows.
double firstShownMs(FindWindow *find, LogView *box, const QString &query)
{
    find->findIn(box);
    auto *field = find->findChild<QLineEdit *>(u"Query"_s);
    field->setText(query.chopped(1));
    runUntil([find] { return !find->isSearching(); });
    QElapsedTimer clock;
    clock.start();
    field->setText(query);
    runUntil([find] { return find->found().count() > 0; });
    find->repaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    find->close();
    return ms;
}

void searchBox(FindBoxRun &run, LogView *box, FindWindow *find)
{
    const LineStore &store = box->lines();
    const QString absent = u"absent from the history"_s;
    run.floorMs = floorMs(store, absent.toUtf8(), run.megabytes);
    const Searched plain = search(store, absent, {true, false, true, false});
    const Searched folded = search(store, absent, {});
    // A phrase of the oldest line: the last the search comes to.
    const QString oldest = store.line(0).right(12);
    const Searched first = search(store, oldest, {});
    const Searched regex = search(store, AbsentExpression, {false, false, true, true});
    run.plainMs = plain.ms;
    run.foldedMs = folded.ms;
    run.oldestMs = first.ms;
    run.found = double(first.found);
    run.regexMs = regex.ms;
    run.maxGapMs = std::max({plain.gapMs, folded.gapMs, first.gapMs, regex.gapMs});
    // A phrase from the newest thousand lines.
    const QString line = store.line(store.lineCount() - 500);
    run.firstShownMs = firstShownMs(find, box, line.right(std::min<qsizetype>(16, line.size())));
}

// PCRE2 over the UTF-8 as the store keeps it, against QRegularExpression over the same text as
// UTF-16, both on one thread on the benchmark's processor, for the absent expression.
void compareRegex(FindRun &run, const LineStore &store, const QString &pattern)
{
    const LineStore::Extract all = store.extract(0);
    const OneProcessor pinned;
    std::vector<char> scratch;
    qsizetype found = 0;
    const TextMatcher pcre(pattern, {false, false, true, true});
    TextMatcher::Scratch pcreScratch;
    run.regexPcreMs
        = 1e3 * seconds([&] {
              for (const LineStore::Piece &piece : all.pieces)
                  pcre.findLines({piece.read(scratch), qsizetype(piece.size)}, pcreScratch,
                                 [&found](qsizetype, qsizetype, TextMatcher::Match) {
                                     ++found;
                                     return true;
                                 });
          });
    const QRegularExpression qt(pattern,
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::MultilineOption
                                    | QRegularExpression::UseUnicodePropertiesOption);
    qt.optimize();
    run.regexQtMs = 1e3 * seconds([&] {
                        for (const LineStore::Piece &piece : all.pieces) {
                            const QString text = QString::fromUtf8(piece.read(scratch), piece.size);
                            found += qt.match(text).hasMatch();
                        }
                    });
    if (found != 0)
        std::fprintf(stderr, "The absent expression was found %lld times\n", qlonglong(found));
}

// A million lines found: what the model keeps them in alone, then the Find window's list.
void measureMillion(FindRun &run, LogView *box, FindWindow *find)
{
    constexpr qsizetype Million = 1000 * 1000;
    const QString common = u"e"_s;
    {
        const qint64 before = heapInUse();
        FoundLines model;
        model.reset(box);
        const AnyProcessor any;
        LineSearch search;
        QObject::connect(&search, &LineSearch::foundOlder, &model, &FoundLines::addOlder);
        bool done = false;
        QObject::connect(&search, &LineSearch::historySearched, [&done] { done = true; });
        search.start(std::make_shared<TextMatcher>(common, FindOptions {}),
                     box->lines().extract(0));
        runUntil([&] { return done || model.count() >= Million; });
        search.stop();
        while (model.hasPending())
            model.showPending();
        QCoreApplication::processEvents();
        run.millionFound = double(model.count());
        run.modelBytesPerLine = double(model.keptBytes()) / double(model.count());
        run.modelHeapBytesPerLine = double(heapInUse() - before) / double(model.count());
    }
    const qint64 before = heapInUse();
    // The window opened first (it searches its last query again): its own showing is not the
    // search's.
    find->findIn(box);
    runUntil([find] { return !find->isSearching() && !find->found().hasPending(); });
    QElapsedTimer settle;
    settle.start();
    runUntil([&settle] { return settle.elapsed() > 200; });
    find->findChild<QLineEdit *>(u"Query"_s)->setText(common);
    run.millionGapMs
        = runUntil([find] { return !find->isSearching() || find->found().count() >= Million; });
    find->close();
    QCoreApplication::processEvents();
    run.windowBytesPerLine = double(heapInUse() - before) / double(find->found().count());
}

// What the box keeps its text in: bytes a line, and against its text as UTF-8.
void keptFigures(const LineStore &store, double &bytesPerLine, double &overText)
{
    bytesPerLine
        = double(store.keptBytes()) / double(std::max<qsizetype>(1, store.textLineCount()));
    overText = double(store.keptBytes()) / double(std::max<qsizetype>(1, store.utf8Size()));
}

// Floods the window with the realistic stream; waits until every line is in.
void flood(MainWindow &window, const QHostAddress &address, qsizetype lines,
           const std::function<void()> &whileWaiting = {})
{
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    connectWindow(window, address);
    runUntil([&] {
        if (whileWaiting)
            whileWaiting();
        return transcript->lines().textLineCount() - 1 >= lines;
    });
}

} // namespace

int childFind(qsizetype lines)
{
    const std::shared_ptr<ChunkPacking::Packer> packer = ChunkPacking::Packer::shared();
    pinThread(benchProcessor());
    const QHostAddress address(benchAddress(4));
    const ServingProcess server(address, lines, true);
    MainWindow window;
    showWindow(window);
    FindRun run;
    run.lines = lines;
    run.emptyRssMb = procStatusKb("VmRSS") / 1024.0;
    flood(window, address, lines);
    window.socket()->close();
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    auto *rawLog = window.findChild<LogView *>(u"Text3"_s);
    run.textMb
        = double(transcript->lines().utf8Size() + rawLog->lines().utf8Size()) / (1024.0 * 1024.0);
    const auto kept = [&](bool idle) {
        FindBoxRun *boxes[] = {&run.transcript, &run.raw};
        const LogView *views[] = {transcript, rawLog};
        for (int i = 0; i < 2; ++i) {
            FindBoxRun &b = *boxes[i];
            keptFigures(views[i]->lines(), idle ? b.idleKeptBytesPerLine : b.keptBytesPerLine,
                        idle ? b.idleKeptOverText : b.keptOverText);
        }
    };
    kept(false);
    // The flood over, nothing arriving, the event loop running: what the window holds resident
    // IdleSeconds on, whatever the packer has done by then.
    QElapsedTimer quiet;
    quiet.start();
    run.idleGapMs = runUntil([&quiet] { return quiet.elapsed() >= FindRun::IdleSeconds * 1000; });
    run.idleRssMb = procStatusKb("VmRSS") / 1024.0;
    kept(true);
    // The history as a month keeps it: every chunk packed small, which the worker does once
    // the flood is over.
    runUntil([&] {
        return transcript->lines().packedFastChunks() == 0
            && rawLog->lines().packedFastChunks() == 0;
    });
    // And the memory the flood's buffers took given back (the window does it once the worker
    // has been idle for a second), so that what follows is the search's alone.
    QElapsedTimer idle;
    idle.start();
    runUntil([&idle] { return idle.elapsed() > 3000; });
    // The flood's peak, as its own benchmark measures it, before anything is searched.
    run.peakRssMb = procStatusKb("VmHWM") / 1024.0;
    // The window's thread on any processor from here, as in the program: the search's workers,
    // made from it, are as many as the processors (the floors pin themselves).
    const AnyProcessor any;
    FindWindow *find = window.findWindow();
    searchBox(run.transcript, transcript, find);
    searchBox(run.raw, rawLog, find);
    compareRegex(run, transcript->lines(), AbsentExpression);
    measureMillion(run, transcript, find);
    std::printf("%s\n", run.toText().constData());
    return 0;
}

int childFindFlood(qsizetype lines)
{
    const std::shared_ptr<ChunkPacking::Packer> packer = ChunkPacking::Packer::shared();
    const QHostAddress address(benchAddress(5));
    const ServingProcess server(address, lines, true);
    MainWindow window;
    showWindow(window);
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    const QString query = u"ing"_s;
    // Open before the window's thread is pinned: the search's workers run anywhere.
    FindWindow *find = window.findWindow();
    find->findIn(transcript);
    find->findChild<QLineEdit *>(u"Query"_s)->setText(query);
    pinThread(benchProcessor());
    FindFloodRun run;
    run.lines = lines;
    QElapsedTimer clock;
    clock.start();
    connectWindow(window, address);
    run.maxGapMs = runUntil([&] { return transcript->lines().textLineCount() - 1 >= lines; });
    run.linesPerSecond = double(lines) / (double(clock.nsecsElapsed()) / 1e9);
    window.socket()->close();
    // The last lines searched, then every line counted that matches.
    runUntil([&] {
        return !find->found().hasPending() && clock.elapsed() > 1000 * (lines / 100000 + 2);
    });
    run.found = double(find->found().count());
    const TextMatcher matcher(query, {});
    TextMatcher::Scratch scratch;
    const LineStore &store = transcript->lines();
    for (qsizetype row = 0; row < store.lineCount() - 1;) {
        const qsizetype last = store.rowsOf(row).second;
        const QString line = store.text(row, 0, last, store.lineLength(last));
        run.expected += matcher.firstIn(line.toUtf8(), scratch) ? 1 : 0;
        row = last + 1;
    }
    std::printf("%s\n", run.toText().constData());
    return 0;
}

FindRun measureFind(qsizetype lines)
{
    return FindRun::fromText(runChild({u"find"_s, QString::number(lines)}));
}

FindFloodRun measureFindFlood(qsizetype lines)
{
    return FindFloodRun::fromText(runChild({u"find-flood"_s, QString::number(lines)}));
}
