#include "Flood.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "SendingServer.h"
#include "Stream.h"
#include "app/MainWindow.h"
#include "chat/ChatSocket.h"
#include "logview/ChunkPacking.h"
#include "logview/LogView.h"
#include "support/ProcStatus.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Watches a document fill up: when each tenth of the lines is in, and the longest time the
// event loop went without running a 1 ms timer.
struct Progress
{
    qsizetype total = 0;
    QList<qint64> tenthNs; // time at which 10%, 20%, ... 100% of lines were in
    qint64 maxGapNs = 0;
    qint64 lastTickNs = 0;
    QElapsedTimer clock;
    // What the boxes keep (window runs only), and the page faults and kept bytes at the half
    // and at the end: what the second half took that the system had to fault in.
    std::function<qint64()> kept;
    qint64 faults[2] = {};
    qint64 keptBytes[2] = {};

    void tick(qsizetype linesIn)
    {
        const qint64 now = clock.nsecsElapsed();
        if (lastTickNs)
            maxGapNs = qMax(maxGapNs, now - lastTickNs);
        lastTickNs = now;
        while (tenthNs.size() < 10 && linesIn * 10 >= total * (tenthNs.size() + 1)) {
            tenthNs.append(now);
            if (kept && (tenthNs.size() == 5 || tenthNs.size() == 10)) {
                const int at = tenthNs.size() == 5 ? 0 : 1;
                faults[at] = minorPageFaults();
                keptBytes[at] = kept();
            }
        }
    }
    bool done() const { return tenthNs.size() == 10; }

    FloodRun figures() const
    {
        const double tenth = total / 10.0;
        FloodRun r;
        r.linesPerSecond = total / (tenthNs[9] / 1e9);
        r.firstTenthUs = tenthNs[0] / 1e3 / tenth;
        r.lastTenthUs = (tenthNs[9] - tenthNs[8]) / 1e3 / tenth;
        r.maxGapMs = maxGapNs / 1e6;
        r.peakRssMb = procStatusKb("VmHWM") / 1024.0;
        r.secondHalfFaults = double(faults[1] - faults[0]);
        r.secondHalfKeptPages = double(keptBytes[1] - keptBytes[0]) / 4096.0;
        return r;
    }
};

// How long a change to a box takes until the box has painted it.
template<typename Change> double shownMs(QAbstractScrollArea *box, Change change)
{
    return seconds([&] {
               change();
               box->viewport()->repaint();
           })
        * 1e3;
}

// Moves about the full transcript as a user would: to the top, to the middle, a page up from
// there, back to the end; asks for the line at a random place as a screen reader does; then
// selects all of it and copies it.
template<typename ToEnd, typename CopyAll>
void measureScale(FloodRun &figures, QAbstractScrollArea *box, ToEnd toEnd, CopyAll copyAll)
{
    QScrollBar *bar = box->verticalScrollBar();
    figures.jumpTopMs = shownMs(box, [bar] { bar->setValue(0); });
    figures.jumpMiddleMs = shownMs(box, [bar] { bar->setValue(bar->maximum() / 2); });
    figures.pageUpMs
        = shownMs(box, [bar] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); });
    figures.jumpEndMs = shownMs(box, toEnd);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(box)->textInterface();
    const int offset = int(QRandomGenerator(7).bounded(text->characterCount()));
    figures.accessibleQueryMs
        = seconds([text, offset] {
              int start = 0, end = 0;
              text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
          })
        * 1e3;
    figures.copyAllMs = seconds(copyAll) * 1e3;
}

} // namespace

int childFlood(qsizetype lines, bool realistic)
{
    // The window runs on the processor that the inbound path was measured on; the sending server
    // runs in a process of its own on the others, and holds the stream, so that this process's
    // memory is the window's alone. The worker that packs full chunks is free to run on either.
    const std::shared_ptr<ChunkPacking::Packer> packer = ChunkPacking::Packer::shared();
    pinThread(benchProcessor());
    const QHostAddress address(benchAddress(1));
    const ServingProcess server(address, lines, realistic);

    MainWindow window;
    showWindow(window);
    // What the shown window takes before any text.
    const double emptyRssMb = procStatusKb("VmRSS") / 1024.0;
    auto *transcript = window.findChild<LogView *>(u"Text2"_s);
    auto *rawLog = window.findChild<LogView *>(u"Text3"_s);
    const auto *userList = window.findChild<LogView *>(u"Roomlist"_s);
    Progress progress;
    progress.total = lines;
    progress.kept = [&] {
        return transcript->lines().keptBytes() + rawLog->lines().keptBytes()
            + userList->lines().keptBytes();
    };
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        progress.tick(transcript->lines().textLineCount() - 1);
        if (progress.done())
            QCoreApplication::exit(0);
    });
    // For a profile of the flood alone: `perf record --delay=-1 --control=fifo:<fifo>` with
    // VELLBOT_PERF_CONTROL=<fifo> is told when the flood starts and ends.
    const auto tellProfiler = [](const char *command) {
        if (const QByteArray fifo = qgetenv("VELLBOT_PERF_CONTROL"); !fifo.isEmpty()) {
            QFile control(QString::fromLocal8Bit(fifo));
            if (control.open(QIODevice::WriteOnly))
                control.write(command);
        }
    };
    QTimer::singleShot(0, &window, [&] {
        tellProfiler("enable\n");
        connectWindow(window, address);
        progress.clock.start();
        ticker.start();
    });
    QApplication::exec();
    // Done with the flood: left running, the ticker would end the next wait at its first tick.
    ticker.stop();
    tellProfiler("disable\n");
    FloodRun figures = progress.figures();
    // Nothing comes for a few seconds: the window gives back what the flood's buffers took, and
    // answers meanwhile.
    {
        const GapWatch idle;
        QTimer::singleShot(FloodRun::IdleSeconds * 1000, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        figures.idleGapMs = idle.maxGapMs();
    }
    figures.idleRssMb = procStatusKb("VmRSS") / 1024.0;
    const double beforeCopyMb = procStatusKb("VmRSS") / 1024.0;
    measureScale(
        figures, transcript, [transcript] { transcript->setCaret(transcript->endPosition()); },
        [transcript] {
            transcript->selectAll();
            transcript->copy();
        });
    figures.copyRawMs = seconds([rawLog] {
                            rawLog->selectAll();
                            rawLog->copy();
                        })
        * 1e3;
    figures.copyGrowthMb = procStatusKb("VmRSS") / 1024.0 - beforeCopyMb;
    // A program pastes the raw log: it gets the text as UTF-8, made then.
    const double beforePasteMb = procStatusKb("VmRSS") / 1024.0;
    QByteArray pasted;
    figures.pasteMs = seconds([&pasted] {
                          pasted = QGuiApplication::clipboard()->mimeData()->data(
                              u"text/plain;charset=utf-8"_s);
                      })
        * 1e3;
    figures.pasteGrowthMb = procStatusKb("VmRSS") / 1024.0 - beforePasteMb;
    figures.pastedMb = pasted.size() / (1024.0 * 1024.0);
    // The floor of that paste: every chunk of the raw log unpacked and copied once, into memory
    // taken beforehand.
    {
        QByteArray all(rawLog->lines().utf8Size(), Qt::Uninitialized);
        char *to = all.data();
        QByteArray scratch;
        figures.pasteFloorMs = seconds([&] {
                                   rawLog->lines().readChunks(
                                       [&to](QByteArrayView chunk) {
                                           std::memcpy(to, chunk.data(), chunk.size());
                                           to += chunk.size();
                                       },
                                       scratch);
                               })
            * 1e3;
    }
    // What each box keeps its text in, as the flood and the quiet seconds after it left it.
    const LineStore &shownStore = transcript->lines();
    const LineStore &rawStore = rawLog->lines();
    figures.transcriptRatio = double(shownStore.utf8Size()) / double(shownStore.keptBytes());
    figures.rawRatio = double(rawStore.utf8Size()) / double(rawStore.keptBytes());
    figures.transcriptBytesPerLine
        = double(shownStore.keptBytes()) / double(qMax<qsizetype>(1, shownStore.textLineCount()));
    figures.rawBytesPerLine
        = double(rawStore.keptBytes()) / double(qMax<qsizetype>(1, rawStore.textLineCount()));
    figures.keptMb = (shownStore.keptBytes() + rawStore.keptBytes()) / (1024.0 * 1024.0);
    // Everything arrived, in order: the transcript is exactly what the stream shows, and the
    // raw log holds every line as it came. The stream is made again here, after every figure.
    window.socket()->close();
    const Stream s = floodStream(lines, realistic);
    const QString raw = rawLogText(s.bytes);
    // The transcript as kept (the direction marks the window adds as their own marks), and as
    // a copy gives it: without them.
    const QString shown = transcript->lines().text();
    QString copied = shown;
    DisplayMarks::drop(copied);
    const QString logged = rawLog->toPlainText();
    transcript->selectAll();
    transcript->copy();
    figures.transcriptPasteExact
        = QGuiApplication::clipboard()->mimeData()->data(u"text/plain;charset=utf-8"_s)
        == copied.toUtf8();
    figures.exact = shown == s.transcript && logged == raw && pasted == logged.toUtf8()
        && figures.transcriptPasteExact;
    figures.emptyRssMb = emptyRssMb;
    figures.textMb = (shown.toUtf8().size() + logged.toUtf8().size()) / (1024.0 * 1024.0);
    std::printf("%s\n", figures.toText().constData());
    return figures.exact ? 0 : 1;
}

// The floor: the same transcript appended to a bare QPlainTextEdit, one edit block per 1000
// lines, letting the event loop run between blocks as a window would. With `alsoRaw`, a second
// bare box also takes the raw text, as the client's raw log does.
int childFloor(qsizetype lines, bool alsoRaw, bool realistic)
{
    pinThread(benchProcessor());
    // Holds the stream the flood child is sent, and nothing more.
    const Stream s = floodStream(lines, realistic);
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
    QCoreApplication::processEvents();
    releaseOtherThreads();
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
    FloodRun figures = progress.figures();
    measureScale(
        figures, &box, [&box] { box.moveCursor(QTextCursor::End); },
        [&box] {
            box.selectAll();
            box.copy();
        });
    std::printf("%s\n", figures.toText().constData());
    return 0;
}

FloodFigures measureFlood(qsizetype lines, int runs, bool realistic)
{
    QStringList n = {QString::number(lines)};
    if (realistic)
        n.append(u"realistic"_s);
    QList<FloodRun> floors, floorBoths, apps;
    QList<double> inbound, ratios;
    const QStringList stream = {u"inbound"_s, realistic ? u"realistic"_s : u"short"_s};
    const auto inboundUs
        = [&stream] { return ThroughputFigures::fromText(runChild(stream)).microsecondsPerLine(); };
    for (int i = 0; i < runs; ++i) {
        floors.append(FloodRun::fromText(runChild(QStringList {u"floor"_s} + n)));
        floorBoths.append(FloodRun::fromText(runChild(QStringList {u"floor-both"_s} + n)));
        const double before = inboundUs();
        apps.append(FloodRun::fromText(runChild(QStringList {u"flood"_s} + n)));
        const double floor = qMin(before, inboundUs());
        inbound.append(floor);
        ratios.append(1e6 / apps.constLast().linesPerSecond / floor);
    }
    return {lines,
            runs,
            realistic,
            medianRun(floors),
            medianRun(floorBoths),
            medianRun(apps),
            median(inbound),
            median(ratios),
            *std::max_element(ratios.begin(), ratios.end())};
}

FloodRun medianRun(const QList<FloodRun> &runs)
{
    const auto middle = [&runs](double FloodRun::*figure) {
        QList<double> values;
        for (const FloodRun &run : runs)
            values.append(run.*figure);
        return median(values);
    };
    FloodRun m;
    m.linesPerSecond = middle(&FloodRun::linesPerSecond);
    m.firstTenthUs = middle(&FloodRun::firstTenthUs);
    m.lastTenthUs = middle(&FloodRun::lastTenthUs);
    m.peakRssMb = middle(&FloodRun::peakRssMb);
    m.secondHalfFaults = middle(&FloodRun::secondHalfFaults);
    m.secondHalfKeptPages = middle(&FloodRun::secondHalfKeptPages);
    m.emptyRssMb = middle(&FloodRun::emptyRssMb);
    m.textMb = middle(&FloodRun::textMb);
    m.jumpTopMs = middle(&FloodRun::jumpTopMs);
    m.jumpMiddleMs = middle(&FloodRun::jumpMiddleMs);
    m.jumpEndMs = middle(&FloodRun::jumpEndMs);
    m.pageUpMs = middle(&FloodRun::pageUpMs);
    m.accessibleQueryMs = middle(&FloodRun::accessibleQueryMs);
    m.transcriptRatio = middle(&FloodRun::transcriptRatio);
    m.rawRatio = middle(&FloodRun::rawRatio);
    m.transcriptBytesPerLine = middle(&FloodRun::transcriptBytesPerLine);
    m.rawBytesPerLine = middle(&FloodRun::rawBytesPerLine);
    m.keptMb = middle(&FloodRun::keptMb);
    m.idleRssMb = middle(&FloodRun::idleRssMb);
    m.copyAllMs = middle(&FloodRun::copyAllMs);
    m.copyRawMs = middle(&FloodRun::copyRawMs);
    m.copyGrowthMb = middle(&FloodRun::copyGrowthMb);
    m.pastedMb = middle(&FloodRun::pastedMb);
    m.pasteMs = middle(&FloodRun::pasteMs);
    m.pasteFloorMs = middle(&FloodRun::pasteFloorMs);
    m.pasteGrowthMb = middle(&FloodRun::pasteGrowthMb);
    for (const FloodRun &run : runs) {
        m.maxGapMs = qMax(m.maxGapMs, run.maxGapMs);
        m.idleGapMs = qMax(m.idleGapMs, run.idleGapMs);
        m.exact = m.exact && run.exact;
        m.transcriptPasteExact = m.transcriptPasteExact && run.transcriptPasteExact;
    }
    return m;
}
