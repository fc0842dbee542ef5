/*
 * Prints the benchmark report to standard output as Markdown, from figures measured elsewhere.
 * Report::print first hands the report to printTargets, then goes through the sections in a fixed
 * order and leaves out those whose figures are absent. The functions above it each write one part,
 * a table or a few sentences, and work out ratios and units as they print. Targets named in the
 * headings are plain text, so a changed one has to be changed in the string as well.
 */
#include "Report.h"

#include "Targets.h"
#include "chat/ChatSession.h"
#include "logview/LineStore.h"

#include <cstdio>

namespace {

// A ratio here is a time over the floor's time, so larger is slower: a floor of 0.01 s and a
// conversion of 0.025 s print 2.5. The qlonglong casts give printf the type that %lld reads,
// whatever integer the field is.
void printThroughput(const ThroughputFigures &f, const QList<Report::Variant> &variants,
                     const std::optional<ThroughputFigures> &realistic)
{
    std::printf("## 1. Framing, decoding and parsing\n\n");
    std::printf("%.1f MB, %lld lines, %lld arrivals of 1 B to 64 KiB (one processor, best of 20, "
                "in turn).\n\n",
                f.megabytes, qlonglong(f.lines), qlonglong(f.arrivals));
    std::printf("| | MB/s | ratio to floor | target |\n|---|---|---|---|\n");
    std::printf("| floor: split at LF with memchr | %.0f | 1.0 | |\n",
                f.megabytes / f.floorSeconds);
    std::printf("| for context: UTF-8 to UTF-16 once (QString::fromUtf8) | %.0f | %.1f | |\n",
                f.megabytes / f.convertSeconds, f.convertSeconds / f.floorSeconds);
    std::printf("| frame + decode + parse + raw-log text | %.0f | %.1f | >= 100 MB/s, <= 10x |\n",
                f.megabytesPerSecond(), f.floorRatio());
    // The builds with Qt's calls ran in processes of their own on the same processor, each
    // against its own floor.
    for (const Report::Variant &v : variants) {
        // Compares the ratios, not the times, because each build has a floor of its own: ours at
        // 6.0 against 7.5 prints 0.80x.
        std::printf("| the same, %s | %.0f | %.1f | ours take %.2fx its time |\n",
                    qPrintable(v.what), v.figures.megabytesPerSecond(), v.figures.floorRatio(),
                    f.floorRatio() / v.figures.floorRatio());
    }
    if (realistic) {
        std::printf("| the same on the realistic stream (%.1f MB, %lld lines; %.3f us a line, "
                    "against %.3f us here) | %.0f | %.1f | |\n",
                    realistic->megabytes, qlonglong(realistic->lines),
                    realistic->microsecondsPerLine(), f.microsecondsPerLine(),
                    realistic->megabytesPerSecond(), realistic->floorRatio());
    }
    std::printf("\n");
}

// The last figure is an estimate: the rows' time with the quick search taken out and the simple
// one put in. Rows of 10 ms, a search of 2 ms and a simple search of 6 ms give 3.00x for the
// search and (10 - 2 + 6) / 10 = 1.4x for the rows.
void printRawRows(const RawRowsFigures &f)
{
    std::printf(
        "The raw log's rows of the same stream (as the decoder gives it, an arrival at a time as "
        "the raw log makes them): %.0f MB/s, %.1f ms. Their search for the next byte that may "
        "start a mark (nextMarkStart), with which they find what is copied whole, over every "
        "arrival: sixteen bytes at a time (written by hand) %.1f ms, a byte at a time "
        "(std::find_if) %.1f ms (%.2fx), which would make the rows %.1fx as slow.\n\n",
        f.megabytes / f.rowsSeconds, f.rowsSeconds * 1e3, f.scanSeconds * 1e3,
        f.simpleScanSeconds * 1e3, f.simpleScanSeconds / f.scanSeconds,
        (f.rowsSeconds - f.scanSeconds + f.simpleScanSeconds) / f.rowsSeconds);
}

// Of `alone` only the floods that match this one are used, and `processors` decides the inbound
// target. From 1,000,000 lines on the peak memory target is 0.7x, below that 1.5x. The sentences
// under the tables form running paragraphs, so a printf that continues the one before opens with a
// space or with line breaks.
void printFlood(const FloodFigures &f, const QList<FloodAlone> &alone, int processors)
{
    std::printf("### %lld lines of %s (median of %d runs each; longest gap of all)\n\n",
                qlonglong(f.lines),
                f.realistic ? "the realistic stream (word list, 500 names, other scripts, joins "
                              "and leaves)"
                            : "today's short lines",
                f.runs);
    std::printf("| | lines/s | us/line, first tenth | us/line, last tenth | last/first | longest "
                "event-loop gap, ms | peak RSS, MB |\n|---|---|---|---|---|---|---|\n");
    const auto row = [](const char *name, const FloodRun &r) {
        std::printf("| %s | %.0f | %.2f | %.2f | %.2f | %.1f | %.0f |\n", name, r.linesPerSecond,
                    r.firstTenthUs, r.lastTenthUs, r.lastOverFirst(), r.maxGapMs, r.peakRssMb);
    };
    row("floor: bare box, transcript only", f.floor);
    row("floor: bare boxes, transcript and raw log", f.floorBoth);
    row("VellBot main window", f.app);
    // Time per line is the inverse of lines/s, so the floor's rate is on top: 1,000,000 lines/s
    // against the window's 500,000 is 2.00x the time. Memory is divided the other way round, the
    // window's by the floor's.
    std::printf("\nVellBot against the floor: %.2fx the time per line (transcript-only floor), "
                "%.2fx (both-boxes floor); peak memory %.2fx (transcript-only), %.2fx "
                "(both boxes). Transcript and raw log exact: %s.\n\n",
                f.floor.linesPerSecond / f.app.linesPerSecond,
                f.floorBoth.linesPerSecond / f.app.linesPerSecond,
                f.app.peakRssMb / f.floor.peakRssMb, f.app.peakRssMb / f.floorBoth.peakRssMb,
                f.app.exact ? "yes" : "NO");
    // keptMb is turned back into bytes at 1024 * 1024 a MB, so 100 MB over 1,000,000 lines prints
    // 104.9 bytes a line. The figures of the single boxes come per line already.
    std::printf(
        "Kept text: the transcript's UTF-8 is %.2fx the bytes it is kept in, the raw "
        "log's %.2fx (full chunks compressed; the chunk being written, up to four spare chunks "
        "and the cache of three unpacked ones plain); both boxes keep their text in "
        "%.1f MB, %.1f bytes a line (the transcript %.1f bytes a line of its own, the raw log "
        "%.1f).\n\n",
        f.app.transcriptRatio, f.app.rawRatio, f.app.keptMb,
        f.app.keptMb * 1024 * 1024 / double(f.lines), f.app.transcriptBytesPerLine,
        f.app.rawBytesPerLine);
    // Against what the window cannot do without: itself, the text, the inbound path.
    std::printf("Against the text: peak memory %.0f MB = %.2fx (target <= %s) the window "
                "shown before any text (the stream is sent from a process of its own), %.0f MB + "
                "the text of both boxes as UTF-8, %.0f MB; %.0f bytes per kept line.",
                f.app.peakRssMb, f.app.memoryOverText(), f.lines >= 1000000 ? "0.7x" : "1.5x",
                f.app.emptyRssMb, f.app.textMb,
                (f.app.peakRssMb - f.app.emptyRssMb) * 1024 * 1024 / double(f.lines));
    std::printf(" After the flood and %d s without anything coming: %.0f MB resident = %.2fx the "
                "window shown before any text and what both boxes keep (%.0f + %.0f MB); the "
                "longest event-loop gap meanwhile, freed memory given back, %.1f ms (target <= 16 "
                "ms).",
                FloodRun::IdleSeconds, f.app.idleRssMb, f.app.idleOverKept(), f.app.emptyRssMb,
                f.app.keptMb, f.app.idleGapMs);
    // A rate of 400,000 lines/s is 1e6 / 400,000 = 2.500 us a line. The ratio is a median of
    // ratios taken run by run, so dividing the two printed times may give another number.
    std::printf(" Time per line %.3f us (%.0f lines/s) = %.2fx (target <= %.0fx on %s; the median "
                "of each run's ratio, the largest %.2fx) the inbound path alone on the same stream "
                "(%.3f us a line, measured right before and right after each window run, the "
                "quicker of the two). Longest event-loop gap %.1f ms (target <= 16 ms).",
                1e6 / f.app.linesPerSecond, f.app.linesPerSecond, f.inboundRatio,
                inboundTarget(processors), qPrintable(processorsName(processors)),
                f.worstInboundRatio, f.inboundUsPerLine, f.app.maxGapMs);
    std::printf(" Fresh memory in the flood's second half: %.0f minor page faults against %.0f "
                "pages more kept = %.2fx (target <= 1.2x; medians of the runs).",
                f.app.secondHalfFaults, f.app.secondHalfKeptPages, f.app.faultsOverKept());
    // Matched by line count and kind of stream, so a lone run of short lines is not set beside a
    // realistic flood of the same length. Without a match nothing is printed. The line breaks in
    // front start a new paragraph, as the one above is still open.
    for (const FloodAlone &a : alone) {
        if (a.lines != f.lines || a.realistic != f.realistic)
            continue;
        std::printf("\n\nThe same flood alone (its five runs in a bench process of their own, "
                    "started before the full run): %.0f lines/s = %.2fx the inbound path (the "
                    "largest %.2fx), longest event-loop gap %.1f ms, page faults %.2fx the "
                    "pages kept; in this full run %.2fx (the largest %.2fx).",
                    a.app.linesPerSecond, a.inboundRatio, a.worstInboundRatio, a.app.maxGapMs,
                    a.app.faultsOverKept(), f.inboundRatio, f.worstInboundRatio);
    }
    std::printf("\n\nAfter the flood, in the transcript (each move until painted):\n\n"
                "| | floor: bare box, ms | VellBot, ms | ratio |\n|---|---|---|---|\n");
    // The pointer to member picks the same figure from both runs, so a row cannot mix two
    // measurements. The window's time is on top: 2.0 ms against a floor of 4.0 ms prints 0.50.
    const auto scale = [&f](const char *name, double FloodRun::*figure) {
        std::printf("| %s | %.1f | %.1f | %.2f |\n", name, f.floor.*figure, f.app.*figure,
                    f.app.*figure / f.floor.*figure);
    };
    scale("jump to the top", &FloodRun::jumpTopMs);
    scale("jump to the middle", &FloodRun::jumpMiddleMs);
    scale("a page up from the middle", &FloodRun::pageUpMs);
    scale("back to the end", &FloodRun::jumpEndMs);
    scale("a screen reader asks for the line at a random place", &FloodRun::accessibleQueryMs);
    scale("Select All + Copy", &FloodRun::copyAllMs);
    // The + in the format prints a sign for growth too, so memory given back stands out as a
    // minus. The paste is held against one unpacking and copy of the same log: 150 ms over 100 ms
    // is 1.50x, just within the target.
    std::printf("\nSelect All + Copy of the whole raw log: %.1f ms (target <= 16 ms; the "
                "transcript's above, target <= 16 ms). Memory in use after both copies: %+.1f MB "
                "(target: unchanged until a paste). A paste of the raw log as UTF-8: %.0f MB, "
                "which added %.0f MB (target: at most one copy, %.0f MB), made in %.0f ms = %.2fx "
                "(target <= 1.5x) unpacking and copying the raw log once (%.0f ms). A paste of the "
                "whole transcript exact: %s.\n\n",
                f.app.copyRawMs, f.app.copyGrowthMb, f.app.pastedMb, f.app.pasteGrowthMb,
                f.app.pastedMb, f.app.pasteMs, f.app.pasteMs / f.app.pasteFloorMs,
                f.app.pasteFloorMs, f.app.transcriptPasteExact ? "yes" : "NO");
}

// The ratio comes ready with the figures and is not worked out from the two medians beside it, so
// dividing those need not give it exactly. Seconds become ms here: 0.05 prints 50.0.
void printStartup(const StartupFigures &f)
{
    std::printf("## 5. Start-up (process start to window shown, offscreen, one processor, "
                "medians of 15 pairs taken in turn)\n\n");
    std::printf("| | ms | ratio | target |\n|---|---|---|---|\n| floor: one empty QWidget | %.1f | "
                "1.0 | |\n| VellBot main window | %.1f | %.2f | <= 1.5 |\n\n",
                f.floorSeconds * 1e3, f.appSeconds * 1e3, f.ratio);
}

// Takes both figures because they share one heading. The slice size is read from ChatSession, so
// the sentence follows when the constant changes; the division gives whole KiB and drops a
// remainder.
void printHostileSizes(const RosterFigures &roster, const LongLinesRun &longLines)
{
    std::printf("## 6. Hostile sizes\n\n");
    std::printf("%d users join, then leave (their joins in one part, their leaves in the next; "
                "each read in the window's %lld KiB slices):\n\n",
                roster.users, static_cast<long long>(ChatSession::ArrivalSlice / 1024));
    std::printf("| | us a join | us a leave | leave/join | longest event-loop gap, ms | "
                "Select All + Copy of the list, ms | exact |\n|---|---|---|---|---|---|---|\n");
    // The floor only appends entries, so its cells for leaves stay empty, and it carries no
    // targets.
    std::printf("| floor: bare box, the same entries appended | %.2f | | | %.1f | %.1f | %s |\n",
                roster.floor.joinUs, roster.floor.maxGapMs, roster.floor.copyMs,
                roster.floor.exact ? "yes" : "NO");
    const auto row = [](const char *name, const RosterRun &r) {
        std::printf("| %s | %.2f | %.2f | %.2f (target <= 2) | %.1f (target <= 16) | %.2f | %s |\n",
                    name, r.joinUs, r.leaveUs, r.leaveOverJoin(), r.maxGapMs, r.copyMs,
                    r.exact ? "yes" : "NO");
    };
    row("VellBot, newest leave first", roster.newestFirst);
    row("VellBot, oldest leave first", roster.oldestFirst);
    std::printf("\n%lld lines of %lld bytes into the transcript: peak memory %.0f MB = %.2fx "
                "(target <= 1.5x) the window shown empty, %.0f MB + the text of both boxes as "
                "UTF-8, %.0f MB; longest event-loop gap %.1f ms.\n\n",
                qlonglong(longLines.lines), qlonglong(longLines.lineBytes), longLines.peakRssMb,
                longLines.memoryOverText(), longLines.emptyRssMb, longLines.textMb,
                longLines.maxGapMs);
}

// `kind` chooses only the description. Anything but `word` and `names` gets the one about
// combining marks, so a new kind needs a case of its own. The counts in the descriptions are plain
// text and have to follow what the measurement sends.
void printUnbreakable(const QList<std::pair<QString, UnbreakableRun>> &runs)
{
    std::printf("Text without a place to break a row, sent by the server at once:\n\n"
                "| | longest event-loop gap, ms | seconds until shown | shown whole |\n"
                "|---|---|---|---|\n");
    for (const auto &[kind, run] : runs) {
        const char *what = kind == u"word" ? "20 talk lines of one 60,000-character word"
            : kind == u"names"             ? "10 users with 60,000-character names join, then leave"
                               : "20 lines of 60,000 combining marks on one letter (raw log)";
        std::printf("| %s | %.1f (target <= 16) | %.2f | %s |\n", what, run.maxGapMs, run.seconds,
                    run.shown ? "yes" : "NO");
    }
    std::printf("\n");
}

// Prints no verdict on whether the whole text came over: the received and the expected megabytes
// stand in one sentence for the reader to compare.
void printX11Paste(const X11PasteRun &run)
{
    std::printf(
        "Another program (xclip, on an X11 display of its own) pastes a Select All of a log "
        "box of %lld talk lines (%.1f MB as UTF-8): it received %.1f MB in %.2f s; the "
        "window's longest event-loop gap during the transfer, making the text for the "
        "request included, was %.1f ms.\n\n",
        qlonglong(run.lines), run.expectedMb, run.receivedMb, run.seconds, run.maxGapMs);
}

void printTeardown(const TeardownRun &run)
{
    std::printf(
        "Letting go right after a flood of %lld lines, every other processor busy (the packer "
        "far behind): one log box %.1f ms, the main window with its two boxes (as at "
        "quit) %.1f ms (target <= 16 ms each).\n\n",
        qlonglong(run.lines), run.storeMs, run.windowMs);
}

// One row for each entry, in the order of the list. The chunk size is read from LineStore, but the
// 1,000,000 lines are plain text, which the measurement has to match.
void printCompression(const QList<CodecFigures> &figures)
{
    std::printf("## 7. Compressors for the text kept cold (the realistic stream of 1,000,000 "
                "lines, each box's UTF-8 in %lld KiB chunks, one processor)\n\n",
                static_cast<long long>(LineStore::ChunkSize / 1024));
    std::printf("| compressor | box | MB of text | ratio | compress, MB/s | decompress, MB/s | "
                "one chunk decompressed, ms (longest) |\n|---|---|---|---|---|---|---|\n");
    for (const CodecFigures &f : figures) {
        std::printf("| %s | %s | %.1f | %.2f | %.0f | %.0f | %.2f |\n", qPrintable(f.codec),
                    qPrintable(f.box), f.megabytes, f.ratio, f.compressMBps, f.decompressMBps,
                    f.chunkDecompressMs);
    }
    std::printf("\n");
}

// Three of the searches are held against the floor of their own box: 80 ms over a floor of 100 ms
// prints 80 (0.80x). The regular expression gets its time alone. The order of the arguments is
// that of the columns in printFind's table header, so a change to one needs the same change to the
// other.
void printFindBox(const char *name, const FindBoxRun &b)
{
    std::printf("| %s | %.0f | %.0f | %.0f (%.2fx) | %.0f (%.2fx) | %.0f (%.2fx), %.0f found | "
                "%.0f | %.1f | %.1f |\n",
                name, b.megabytes, b.floorMs, b.plainMs, b.plainMs / b.floorMs, b.foldedMs,
                b.foldedMs / b.floorMs, b.oldestMs, b.oldestMs / b.floorMs, b.found, b.regexMs,
                b.maxGapMs, b.firstShownMs);
}

void printFind(const FindRun &run, const std::optional<FindFloodRun> &flood)
{
    std::printf("## 8. Find over the history of %lld realistic lines (every chunk packed small, as "
                "the worker leaves them; the floor: one thread on the benchmark's processor "
                "reads every chunk of the box as the store unpacks it and runs memmem over "
                "it)\n\n",
                qlonglong(run.lines));
    // IdleSeconds is passed twice because the sentence names the pause twice. For each box the
    // figures come in pairs, as the flood left it and then after the pause.
    std::printf("The flood that made it: peak memory %.0f MB = %.2fx the window shown before any "
                "text, %.0f MB + the text of both boxes as UTF-8, %.0f MB; %d s after it ended, "
                "nothing arriving, %.0f MB resident = %.2fx, the longest event-loop gap meanwhile "
                "%.1f ms. What each box keeps its text in, as the flood left it and %d s after: "
                "the transcript %.1f and %.1f bytes a line, %.2fx and %.2fx its text; the raw log "
                "%.1f and %.1f bytes a line, %.2fx and %.2fx.\n\n",
                run.peakRssMb, run.memoryOverText(), run.emptyRssMb, run.textMb,
                FindRun::IdleSeconds, run.idleRssMb, run.idleOverText(), run.idleGapMs,
                FindRun::IdleSeconds, run.transcript.keptBytesPerLine,
                run.transcript.idleKeptBytesPerLine, run.transcript.keptOverText,
                run.transcript.idleKeptOverText, run.raw.keptBytesPerLine,
                run.raw.idleKeptBytesPerLine, run.raw.keptOverText, run.raw.idleKeptOverText);
    std::printf("| box | MB | floor, ms | absent phrase, case and diacritics matched, ms (x "
                "floor, target <= 1.0) | absent phrase, every option off (target <= 2.0) | a "
                "phrase of the oldest line, every option off | absent regular expression, ms | "
                "longest gap, ms (<= 16) | a phrase of the newest 1,000 lines: first line shown, "
                "ms after the last key (<= 16) |\n|---|---|---|---|---|---|---|---|---|\n");
    printFindBox("transcript", run.transcript);
    printFindBox("raw log", run.raw);
    std::printf("\n%.0f lines found (\"e\", the transcript): %.2f bytes each in the list's model "
                "(target <= 16; the heap grew by %.1f bytes a line meanwhile), %.1f bytes each "
                "with the Find window's table view; the window's longest gap while a million came "
                "%.1f ms (<= 16).\n\n",
                run.millionFound, run.modelBytesPerLine, run.modelHeapBytesPerLine,
                run.windowBytesPerLine, run.millionGapMs);
    // Above 1x PCRE2 is the quicker: 100 ms against Qt's 250 ms prints 2.50x.
    std::printf("The absent regular expression over the transcript on one thread: PCRE2 with its "
                "JIT over the UTF-8 as kept %.0f ms, QRegularExpression over the same text "
                "decoded to UTF-16 %.0f ms (%.2fx).\n\n",
                run.regexPcreMs, run.regexQtMs, run.regexQtMs / run.regexPcreMs);
    // Both counts are printed as doubles, which hold whole numbers exactly up to 2^53, so == is a
    // fair test here. One line too few or too many gives "NOT all".
    if (flood)
        std::printf("A flood of %lld realistic lines with the Find window open on the transcript "
                    "(\"ing\", every option off): %.0f lines/s, the window's longest gap %.1f ms "
                    "(<= 16); %.0f lines found as they came, %.0f lines match (%s).\n\n",
                    qlonglong(flood->lines), flood->linesPerSecond, flood->maxGapMs, flood->found,
                    flood->expected, flood->found == flood->expected ? "every one" : "NOT all");
}

void printFindHostile(const FindHostileRun &run)
{
    std::printf(
        "Find under hostile text. The expression `(a+)+$` over %lld lines of 22 `a` and `!`, "
        "stopped after 300 ms: every worker off its processor %.1f ms after the stop (an absent "
        "phrase over 400,000 lines, the floor: %.1f ms; target: within a few ms of it); the "
        "process's threads %.0f before six more queries and %.0f after (target: the same); the "
        "search let go in the middle, as at quit, in %.1f ms (target <= 16).\n\n",
        qlonglong(run.lines), run.stopMs, run.stopFloorMs, run.threadsBefore, run.threadsAfter,
        run.letGoMs);
    // The divisor is at least 1 MB, so a floor that hardly grew neither divides by zero nor blows
    // up the ratio: 3.0 MB against 0.2 MB prints 3.00x, not 15.00x, while 30 against 20 prints
    // 1.50x. The ms are those of the long line alone.
    std::printf(
        "| one line of %.0f MB, searched | peak memory grew, MB | the same text in lines of 100 "
        "characters (the floor), MB | x floor (target: about 1) | searched in, ms |\n"
        "|---|---|---|---|---|\n"
        "| an absent phrase | %.1f | %.1f | %.2fx | %.0f |\n"
        "| an absent regular expression | %.1f | %.1f | %.2fx | %.0f |\n\n",
        run.longLineMb, run.longPlainPeakMb, run.shortPlainPeakMb,
        run.longPlainPeakMb / std::max(1.0, run.shortPlainPeakMb), run.longPlainMs,
        run.longRegexPeakMb, run.shortRegexPeakMb,
        run.longRegexPeakMb / std::max(1.0, run.shortRegexPeakMb), run.longRegexMs);
}

} // namespace

// Only exactly 1 takes the singular; 0 gives "0 processors".
QString processorsName(int processors)
{
    return QString::number(processors)
        + (processors == 1 ? QStringLiteral(" processor") : QStringLiteral(" processors"));
}

// The section numbers are part of the heading strings, so a section that was not measured leaves a
// hole and the others keep their numbers. Parts without a heading of their own, such as the raw
// log's rows, the X11 paste or the hostile Find, read as belonging to the section printed before
// them, so moving a call changes what its text seems to belong to.
void Report::print() const
{
    std::printf("# VellBot benchmarks\n\n");
    printTargets(*this);
    // The variants and the realistic stream are rows of this table, so without `throughput` this
    // call prints none of them.
    if (throughput)
        printThroughput(*throughput, variants, realisticThroughput);
    if (rawRows)
        printRawRows(*rawRows);
    if (!floods.isEmpty())
        std::printf(
            "## 2-4. Flood into the main window (offscreen; the window on the processor the "
            "inbound path was measured on, the sending server on the others)\n\n");
    for (const FloodFigures &f : floods)
        printFlood(f, floodsAlone, processors);
    if (startup)
        printStartup(*startup);
    if (inputBox)
        printInputBox(*inputBox);
    // Needs both: the long lines are the second half of the roster's section.
    if (roster && longLines)
        printHostileSizes(*roster, *longLines);
    if (!unbreakable.isEmpty())
        printUnbreakable(unbreakable);
    // Not an optional: a run of 0 lines stands for one that was not taken, here and for the
    // teardown below.
    if (x11Paste.lines > 0)
        printX11Paste(x11Paste);
    if (teardown.lines > 0)
        printTeardown(teardown);
    if (!compression.isEmpty())
        printCompression(compression);
    // `findFlood` is printed inside this section, so on its own, without `find`, it does not
    // appear here.
    if (find)
        printFind(*find, findFlood);
    if (findHostile)
        printFindHostile(*findHostile);
    if (quiet)
        printQuiet(*quiet);
    // Called without a check, so what an empty `paced` prints is up to printPaced.
    printPaced(paced);
}
