/*
 * Turns the benchmarks' figures into rows that set each against a limit, and prints them as a
 * Markdown table between two marker comments. targets() passes one Table through five functions,
 * and the order of those calls is the order of the printed rows; figures that are absent add no
 * row. A row is met, not met, or without a verdict when it only reports, and printTargets() counts
 * the first two apart. In most rows the limit stands twice, as text for the reader and as a number
 * in the comparison, so the two must be changed together.
 */
#include "Targets.h"

#include "Report.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Fixed notation keeps a large figure in plain digits, where the default format would turn to an
// exponent. The rounding is for show only: the verdicts compare the unrounded values, so a ratio
// of 10.004 against a limit of 10 prints as 10.00x and is still not met.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString times(double value)
{
    return number(value, 2) + u'x';
}

QString ms(double value)
{
    return number(value, 1) + u" ms"_s;
}

// The floods' names in the figures' columns.
QString floodName(qsizetype lines, bool realistic)
{
    // Whole division, so the name is rounded down: 100,000 lines give "100k", 1,000,000 give "1M"
    // and 1,500,000 also "1M".
    const QString count = lines >= 1000000 ? QString::number(lines / 1000000) + u'M'
                                           : QString::number(lines / 1000) + u'k';
    return realistic ? count + u" realistic"_s : count;
}

// A figure of each flood: "<figure> (<flood>), ..."; met when it is met in each.
struct PerFlood
{
    QStringList figures;
    // May hold fewer entries than `figures`, since a flood without a floor adds none; the flood's
    // name in each entry tells which one it belongs to.
    QStringList floors;
    bool met = true;

    void add(const FloodFigures &f, const QString &figure, bool metHere, const QString &floor = {})
    {
        const QString name = floodName(f.lines, f.realistic);
        figures.append(figure + u" ("_s + name + u')');
        if (!floor.isEmpty())
            floors.append(floor + u" ("_s + name + u')');
        // One flood that misses makes the whole row missed, and a later one that meets the target
        // cannot undo it.
        met = met && metHere;
    }
};

// Collects the rows in the order they are added. An empty `met` marks a row that only reports.
class Table
{
public:
    void add(const QString &what, const QString &figure, const QString &floor,
             const QString &target, std::optional<bool> met)
    {
        m_rows.append({what, figure, floor, target, met});
    }

    // One row over the floods, from what each gives.
    void floods(const QList<FloodFigures> &floods, const QString &what, const QString &target,
                const std::function<void(PerFlood &, const FloodFigures &)> &each,
                bool reportOnly = false)
    {
        // Without this a run with no floods would give a row with no figures that counts as met,
        // because PerFlood starts with `met` true.
        if (floods.isEmpty())
            return;
        PerFlood row;
        for (const FloodFigures &f : floods)
            each(row, f);
        // With `reportOnly` the verdict is dropped whatever `each` passed, so the `true` in the
        // report rows below has no effect.
        add(what, row.figures.join(u", "_s), row.floors.join(u", "_s), target,
            reportOnly ? std::nullopt : std::optional<bool>(row.met));
    }

    QList<Target> rows() const { return m_rows; }

private:
    QList<Target> m_rows;
};

void throughputTargets(Table &t, const Report &r)
{
    if (!r.throughput)
        return;
    const ThroughputFigures &f = *r.throughput;
    // Two conditions in one verdict: the absolute speed and the ratio to the memchr split must
    // both hold, so a fast machine alone does not meet the target.
    t.add(u"frame + decode + parse + raw-log text"_s,
          number(f.megabytesPerSecond(), 0) + u" MB/s, "_s + times(f.floorRatio()),
          u"split at LF with memchr: "_s + number(f.megabytes / f.floorSeconds, 0) + u" MB/s"_s,
          u">= 100 MB/s, <= 10x"_s, f.megabytesPerSecond() >= 100 && f.floorRatio() <= 10);
}

// One row for each measure, with every flood's figure side by side in it. Table::floods() calls
// each lambda before it returns, so a lambda may capture locals of this function by reference. The
// processor count matters only to the limit against the inbound path.
void floodTargets(Table &t, const QList<FloodFigures> &floods, int processors)
{
    using F = const FloodFigures &;
    // Taken once and used for both the target's text and the comparison, so these two cannot drift
    // apart.
    const double inbound = inboundTarget(processors);
    t.floods(floods, u"flood into the window: lines a second"_s, u">= 100,000"_s,
             [](PerFlood &row, F f) {
                 row.add(f, number(f.app.linesPerSecond, 0), f.app.linesPerSecond >= 100000,
                         number(f.floor.linesPerSecond, 0));
             });
    t.floods(floods, u"flood: time a line against a bare box (transcript only)"_s, u"<= 3x"_s,
             [](PerFlood &row, F f) {
                 // Time a line is the inverse of lines a second, so the floor's rate goes on top:
                 // 500,000 lines a second for the bare box and 200,000 for the window give 2.50x,
                 // with a floor of 2.000 us.
                 const double x = f.floor.linesPerSecond / f.app.linesPerSecond;
                 row.add(f, times(x), x <= 3, number(1e6 / f.floor.linesPerSecond, 3) + u" us"_s);
             });
    t.floods(floods,
             u"flood: time a line against the inbound path alone (median of the runs' ratios; "
             "the largest)"_s,
             u"<= "_s + number(inbound, 0) + u'x', [inbound](PerFlood &row, F f) {
                 // Both the median and the largest ratio are shown, but only the median is held to
                 // the limit.
                 row.add(f, times(f.inboundRatio) + u"; "_s + times(f.worstInboundRatio),
                         f.inboundRatio <= inbound, number(f.inboundUsPerLine, 3) + u" us"_s);
             });
    t.floods(floods, u"flood: time a line in the last tenth against the first"_s, u"<= 1.3x"_s,
             [](PerFlood &row, F f) {
                 row.add(f, times(f.app.lastOverFirst()), f.app.lastOverFirst() <= 1.3);
             });
    t.floods(floods, u"flood: longest event-loop gap"_s, u"<= 16 ms"_s, [](PerFlood &row, F f) {
        // The bare box's gap is there for comparison; the verdict is against the fixed 16 ms
        // alone.
        row.add(f, ms(f.app.maxGapMs), f.app.maxGapMs <= 16, ms(f.floor.maxGapMs));
    });
    t.floods(
        floods, u"flood: peak memory against the window shown empty + the text of both boxes"_s,
        u"<= 1.5x (100k), <= 0.7x (1M)"_s, [](PerFlood &row, F f) {
            // The limit follows the size of the flood: from 1,000,000 lines up the peak must stay
            // below the text itself, at 0.7 of the empty window plus the text, while a smaller
            // flood may take 1.5 times that sum.
            const double limit = f.lines >= 1000000 ? 0.7 : 1.5;
            // The floor column gives the two parts of the sum, the empty window and the text,
            // rather than a measured floor.
            row.add(f, times(f.app.memoryOverText()), f.app.memoryOverText() <= limit,
                    number(f.app.emptyRssMb, 0) + u" + "_s + number(f.app.textMb, 0) + u" MB"_s);
        });
    t.floods(floods, u"flood: minor page faults in its second half against the pages kept more"_s,
             u"<= 1.2x"_s, [](PerFlood &row, F f) {
                 row.add(f, times(f.app.faultsOverKept()), f.app.faultsOverKept() <= 1.2,
                         number(f.app.secondHalfKeptPages, 0) + u" pages"_s);
             });
    t.floods(
        floods,
        u"after the flood, 5 s with nothing coming: resident memory against the window "
        "shown empty + what both boxes keep"_s,
        u"report"_s,
        [](PerFlood &row, F f) {
            row.add(f, times(f.app.idleOverKept()), true,
                    number(f.app.emptyRssMb, 0) + u" + "_s + number(f.app.keptMb, 0) + u" MB"_s);
        },
        true);
    t.floods(floods, u"the longest event-loop gap in those 5 s, freed memory given back"_s,
             u"<= 16 ms"_s,
             [](PerFlood &row, F f) { row.add(f, ms(f.app.idleGapMs), f.app.idleGapMs <= 16); });
    // The ratio comes in as text over kept and is turned round for show: a text four times the
    // size of what is kept arrives as 4 and prints as 0.25x.
    const auto kept = [](double bytesPerLine, double textOverKept) {
        return number(bytesPerLine, 1) + u" bytes, "_s + times(1 / textOverKept);
    };
    t.floods(
        floods,
        u"what the transcript keeps once those 5 s are over: bytes a line; against its own text"_s,
        u"report"_s,
        [&kept](PerFlood &row, F f) {
            row.add(f, kept(f.app.transcriptBytesPerLine, f.app.transcriptRatio), true);
        },
        true);
    t.floods(
        floods, u"the same for the raw log"_s, u"report"_s,
        [&kept](PerFlood &row, F f) {
            row.add(f, kept(f.app.rawBytesPerLine, f.app.rawRatio), true);
        },
        true);
    t.floods(floods,
             u"after the flood: jump to the top, the middle, a page up, the end; a screen "
             "reader's query at a random place"_s,
             u"<= 16 ms each"_s, [](PerFlood &row, F f) {
                 // The same five figures in the same order for the window and the bare box. The
                 // order must match the row's title, because the cell shows bare numbers without
                 // names.
                 const auto moves = [](const FloodRun &r) {
                     return QList<double> {r.jumpTopMs, r.jumpMiddleMs, r.pageUpMs, r.jumpEndMs,
                                           r.accessibleQueryMs};
                 };
                 QStringList shown, floor;
                 for (double m : moves(f.app))
                     shown.append(number(m, 1));
                 for (double m : moves(f.floor))
                     floor.append(number(m, 1));
                 // Kept in a variable because max_element needs both iterators from one list, and
                 // each call of moves() makes a new one.
                 const QList<double> all = moves(f.app);
                 // The slowest of the five moves decides, which holds each of them to 16 ms. The
                 // list has a fixed five entries, so there is a largest one to dereference.
                 row.add(f, shown.join(u", "_s) + u" ms"_s,
                         *std::max_element(all.begin(), all.end()) <= 16,
                         floor.join(u", "_s) + u" ms"_s);
             });
    t.floods(floods, u"Select All + Copy of the whole transcript, of the whole raw log"_s,
             u"<= 16 ms each"_s, [](PerFlood &row, F f) {
                 // Both copies must keep to the limit. The floor has one time only, since the bare
                 // box is measured with its transcript's text alone.
                 row.add(f, ms(f.app.copyAllMs) + u", "_s + ms(f.app.copyRawMs),
                         f.app.copyAllMs <= 16 && f.app.copyRawMs <= 16, ms(f.floor.copyAllMs));
             });
    t.floods(
        floods, u"memory in use after both copies"_s, u"unchanged until a paste"_s,
        [](PerFlood &row, F f) { row.add(f, u"%1 MB"_s.arg(f.app.copyGrowthMb, 0, 'f', 1), true); },
        true);
    t.floods(floods,
             u"a paste of the raw log as UTF-8: what it added; its time against unpacking and "
             "copying the raw log once"_s,
             u"one copy; <= 1.5x"_s, [](PerFlood &row, F f) {
                 const double x = f.app.pasteMs / f.app.pasteFloorMs;
                 // "One copy" is allowed 5% and 1 MB on top: a paste of 40 MB may add up to 43 MB.
                 // The time is judged apart from that, against the floor that unpacks and copies
                 // the raw log once, and both must hold.
                 row.add(f,
                         number(f.app.pasteGrowthMb, 0) + u" MB of "_s + number(f.app.pastedMb, 0)
                             + u"; "_s + times(x),
                         f.app.pasteGrowthMb <= f.app.pastedMb * 1.05 + 1 && x <= 1.5,
                         ms(f.app.pasteFloorMs));
             });
    t.floods(floods, u"the transcript and the raw log hold what was sent; pastes exact"_s,
             u"exact"_s, [](PerFlood &row, F f) {
                 // The contents of the boxes and the pasted transcript are checked separately;
                 // either one being wrong turns the figure to NO and the row to not met.
                 const bool exact = f.app.exact && f.app.transcriptPasteExact;
                 row.add(f, exact ? u"yes"_s : u"NO"_s, exact);
             });
}

// Rows about the window outside the plain floods. Each block stands alone and is skipped when its
// benchmark left no figures, so any subset of the benchmarks gives a valid table.
void windowTargets(Table &t, const Report &r)
{
    if (r.startup) {
        t.add(u"start-up, process start to window shown"_s,
              ms(r.startup->appSeconds * 1e3) + u", "_s + times(r.startup->ratio),
              u"one empty QWidget: "_s + ms(r.startup->floorSeconds * 1e3), u"<= 1.5x"_s,
              r.startup->ratio <= 1.5);
    }
    // The last run is the one reported, and it takes at least two runs for a row to appear.
    if (r.inputBox && r.inputBox->runs.size() > 1) {
        const InputBoxRun &big = r.inputBox->runs.constLast();
        const QString size = number(big.megabytes, 0) + u" MB"_s;
        // Only the key has a fixed limit. The paste and Send scale with the text: where one copy
        // takes 40 ms, each may take 60 ms. The text must also arrive whole.
        t.add(u"a paste of "_s + size
                  + u" into the input box: the longest gap for the paste, a "
                    "key after it, Send"_s,
              ms(big.pasteGapMs) + u", "_s + ms(big.keyGapMs) + u", "_s + ms(big.sendGapMs),
              u"one copy of the text: "_s + ms(big.copyMs),
              u"the key <= 16 ms; the paste and Send <= 1.5x one copy; sent whole"_s,
              big.keyGapMs <= 16 && big.pasteGapMs <= 1.5 * big.copyMs
                  && big.sendGapMs <= 1.5 * big.copyMs && big.exact);
    }
    if (r.roster) {
        const RosterFigures &f = *r.roster;
        // The order here gives the order of the figures in the cell and has to match "newest
        // first; oldest first" in the title.
        const RosterRun *orders[] = {&f.newestFirst, &f.oldestFirst};
        bool met = true;
        QStringList figures;
        for (const RosterRun *run : orders) {
            // Both orders of leaving must pass all three checks, so a quick removal at one end of
            // the list cannot hide a slow one at the other.
            met = met && run->leaveOverJoin() <= 2 && run->maxGapMs <= 16 && run->exact;
            figures.append(times(run->leaveOverJoin()) + u", "_s + ms(run->maxGapMs));
        }
        t.add(QString::number(f.users)
                  + u" users join, then leave (newest first; oldest first): a leave against a "
                    "join, the longest gap"_s,
              figures.join(u"; "_s),
              u"a bare box's join: "_s + number(f.floor.joinUs, 2) + u" us"_s, u"<= 2x; <= 16 ms"_s,
              met);
    }
    if (r.longLines) {
        const LongLinesRun &l = *r.longLines;
        t.add(QString::number(l.lines) + u" lines of "_s + QString::number(l.lineBytes / 1000)
                  + u" KB into the transcript: peak memory against the window shown empty + the "
                    "text"_s,
              times(l.memoryOverText()),
              number(l.emptyRssMb, 0) + u" + "_s + number(l.textMb, 0) + u" MB"_s, u"<= 1.5x"_s,
              l.memoryOverText() <= 1.5);
    }
    if (!r.unbreakable.isEmpty()) {
        QStringList figures;
        bool met = true;
        // A short gap is not enough: the text must also have been shown, or the row is not met.
        for (const auto &[kind, run] : r.unbreakable) {
            figures.append(ms(run.maxGapMs) + u" ("_s + kind + u')');
            met = met && run.maxGapMs <= 16 && run.shown;
        }
        t.add(u"text with no place to break a row (one long word, long names, combining "
              "marks): the longest gap"_s,
              figures.join(u", "_s), {}, u"<= 16 ms, shown whole"_s, met);
    }
    // The teardown and X11 paste figures are plain members of Report, not optionals, so a line
    // count above zero is what tells that they were measured.
    if (r.teardown.lines > 0) {
        t.add(u"letting go of a log box, of the main window, right after a flood, every other "
              "processor busy"_s,
              ms(r.teardown.storeMs) + u", "_s + ms(r.teardown.windowMs), {}, u"<= 16 ms each"_s,
              r.teardown.storeMs <= 16 && r.teardown.windowMs <= 16);
    }
    if (r.x11Paste.lines > 0) {
        const X11PasteRun &x = r.x11Paste;
        // The verdict is on the amount received alone, equal to the expected size within 0.01 MB.
        // The gap is printed but does not count.
        t.add(u"another program pastes a Select All of "_s + QString::number(x.lines)
                  + u" lines over X11: received, in; the window's longest gap"_s,
              number(x.receivedMb, 1) + u" MB in "_s + number(x.seconds, 2) + u" s; "_s
                  + ms(x.maxGapMs),
              number(x.expectedMb, 1) + u" MB"_s, u"received whole; the gap reported"_s,
              qAbs(x.receivedMb - x.expectedMb) < 0.01);
    }
}

// Rows about the Find window: first the memory its history takes, then searches over it, a flood
// while it is open, and patterns and lines chosen to be hard for it.
void findTargets(Table &t, const Report &r)
{
    if (r.find) {
        const FindRun &f = *r.find;
        const QString lines = floodName(f.lines, true);
        const bool tenMillion = f.lines >= 10000000;
        // A history of ten million lines has the tighter limit, a quarter of the empty window plus
        // the text; a shorter one is allowed 0.7.
        const double memoryLimit = tenMillion ? 0.25 : 0.7;
        const QString empty = number(f.emptyRssMb, 0) + u" + "_s + number(f.textMb, 0) + u" MB"_s;
        t.add(u"after a flood of "_s + lines
                  + u" lines (Find's history): peak memory against the window shown empty + the "
                    "text of both boxes"_s,
              times(f.memoryOverText()), empty, u"<= "_s + times(memoryLimit),
              f.memoryOverText() <= memoryLimit);
        // The gap is judged at every size, the memory only from ten million lines up. At a smaller
        // size the ratio is still printed, and the target's text says "report" for it.
        t.add(QString::number(FindRun::IdleSeconds)
                  + u" s after that flood ended, nothing arriving: resident memory against the "
                    "same; the longest event-loop gap meanwhile"_s,
              times(f.idleOverText()) + u"; "_s + ms(f.idleGapMs), empty,
              tenMillion ? u"<= 0.20x; <= 16 ms"_s : u"report; <= 16 ms"_s,
              f.idleGapMs <= 16 && (!tenMillion || f.idleOverText() <= 0.2));
        // These ratios are printed as they come, kept over text, unlike those of the flood rows,
        // which are turned round first. The figures after the semicolon are those after the idle
        // time.
        const auto kept = [](const FindBoxRun &b) {
            return number(b.keptBytesPerLine, 1) + u" bytes, "_s + times(b.keptOverText) + u"; "_s
                + number(b.idleKeptBytesPerLine, 1) + u" bytes, "_s + times(b.idleKeptOverText);
        };
        t.add(u"what the transcript of that history keeps, as the flood left it; "_s
                  + QString::number(FindRun::IdleSeconds)
                  + u" s after: bytes a line, against its own text"_s,
              kept(f.transcript), {}, u"report"_s, std::nullopt);
        t.add(u"the same for the raw log"_s, kept(f.raw), {}, u"report"_s, std::nullopt);
        // Formats one figure for both boxes. With `ratio` each box is divided by its own floor: 80
        // ms against a floor of 100 ms prints as 0.80x. Without it the milliseconds are shown.
        const auto boxes
            = [&f](const std::function<double(const FindBoxRun &)> &figure, bool ratio) {
                  const auto one = [&](const FindBoxRun &b) {
                      return ratio ? times(figure(b) / b.floorMs) : ms(figure(b));
                  };
                  return one(f.transcript) + u" (transcript), "_s + one(f.raw) + u" (raw log)"_s;
              };
        const QString floors = ms(f.transcript.floorMs) + u", "_s + ms(f.raw.floorMs);
        // The larger value of the two boxes, so that a row is met only when the transcript and the
        // raw log both keep to the limit.
        const auto worst = [&f](const std::function<double(const FindBoxRun &)> &figure) {
            return qMax(figure(f.transcript), figure(f.raw));
        };
        const auto plain = [](const FindBoxRun &b) { return b.plainMs; };
        const auto folded = [](const FindBoxRun &b) { return b.foldedMs; };
        const auto oldest = [](const FindBoxRun &b) { return b.oldestMs; };
        const auto plainRatio = [](const FindBoxRun &b) { return b.plainMs / b.floorMs; };
        // The slower of two searches over the floor, so one limit covers both figures of the row:
        // with a floor of 100 ms, 150 ms and 210 ms give 2.1 and the row is not met.
        const auto foldedRatio
            = [](const FindBoxRun &b) { return qMax(b.foldedMs, b.oldestMs) / b.floorMs; };
        t.add(u"Find over the "_s + lines
                  + u" history: an absent phrase, case and diacritics matched, against one thread "
                    "that reads every chunk as the store unpacks it and runs memmem"_s,
              boxes(plain, true), floors, u"<= 1.0x"_s, worst(plainRatio) <= 1.0);
        t.add(u"the same with every option off; a phrase of the oldest line"_s,
              boxes(folded, true) + u"; "_s + boxes(oldest, true), floors, u"<= 2.0x"_s,
              worst(foldedRatio) <= 2.0);
        t.add(u"the same, an absent regular expression"_s,
              boxes([](const FindBoxRun &b) { return b.regexMs; }, false), floors, u"report"_s,
              std::nullopt);
        // Four values stand behind this verdict, two for each box, and the largest of them must be
        // within 16 ms.
        t.add(u"Find: the window's longest gap during each search; a phrase of the newest "
              "1,000 lines, its first line shown after the last key"_s,
              boxes([](const FindBoxRun &b) { return b.maxGapMs; }, false) + u"; "_s
                  + boxes([](const FindBoxRun &b) { return b.firstShownMs; }, false),
              {}, u"<= 16 ms each"_s,
              worst([](const FindBoxRun &b) { return qMax(b.maxGapMs, b.firstShownMs); }) <= 16);
        // The comparison allows 16.1 where the text says 16: the extra tenth of a byte is the room
        // for the blocks' ends that the text sets aside. The floor column shows the whole window's
        // use, which is not judged.
        t.add(u"a million lines found: bytes a line in the list's model; the window's longest "
              "gap while they come"_s,
              number(f.modelBytesPerLine, 2) + u" bytes; "_s + ms(f.millionGapMs),
              u"the whole Find window: "_s + number(f.windowBytesPerLine, 1) + u" bytes a line"_s,
              u"<= 16 bytes (the blocks' ends aside); <= 16 ms"_s,
              f.modelBytesPerLine <= 16.1 && f.millionGapMs <= 16);
        t.add(u"the absent regular expression on one thread, PCRE2 over the UTF-8 as kept"_s,
              ms(f.regexPcreMs), u"QRegularExpression over it as UTF-16: "_s + ms(f.regexQtMs),
              u"report"_s, std::nullopt);
    }
    if (r.findFlood) {
        const FindFloodRun &f = *r.findFlood;
        // The counts must be equal, so a line found twice fails the row just as a missed one does.
        t.add(u"a flood of "_s + floodName(f.lines, true)
                  + u" lines with the Find window open: the longest gap; lines found as they "
                    "came"_s,
              ms(f.maxGapMs) + u"; "_s + number(f.found, 0) + u" of "_s + number(f.expected, 0), {},
              u"<= 16 ms; every one"_s, f.maxGapMs <= 16 && f.found == f.expected);
    }
    if (r.findHostile) {
        const FindHostileRun &h = *r.findHostile;
        // The limit is a distance from the floor and not a multiple of it: if the stop of a plain
        // search takes 2 ms, this one may take 7 ms.
        t.add(u"a stop of `(a+)+$` over "_s + QString::number(h.lines)
                  + u" lines: every worker off its processor"_s,
              ms(h.stopMs), u"an absent phrase's stop: "_s + ms(h.stopFloorMs),
              u"within 5 ms of the floor"_s, h.stopMs <= h.stopFloorMs + 5);
        // Ending with fewer threads than before also counts as met; only growth fails.
        t.add(u"the process's threads before and after six more queries; the search let go "
              "while it runs"_s,
              number(h.threadsBefore, 0) + u" and "_s + number(h.threadsAfter, 0) + u"; "_s
                  + ms(h.letGoMs),
              {}, u"the same; <= 16 ms"_s, h.threadsAfter <= h.threadsBefore && h.letGoMs <= 16);
        // The divisor is held at 1 MB or more, so that a tiny or zero growth does not blow up the
        // ratio: 1.2 MB against 0.2 MB gives 1.20x, not 6.00x. The floor column still shows the
        // growth as measured.
        const double plain = h.longPlainPeakMb / qMax(1.0, h.shortPlainPeakMb);
        const double regex = h.longRegexPeakMb / qMax(1.0, h.shortRegexPeakMb);
        t.add(u"one line of "_s + number(h.longLineMb, 0)
                  + u" MB searched (a phrase; an expression): what the peak memory grew by"_s,
              number(h.longPlainPeakMb, 1) + u" MB, "_s + times(plain) + u"; "_s
                  + number(h.longRegexPeakMb, 1) + u" MB, "_s + times(regex),
              u"the same text in lines of 100 characters: "_s + number(h.shortPlainPeakMb, 1)
                  + u", "_s + number(h.shortRegexPeakMb, 1) + u" MB"_s,
              u"about 1x (<= 1.5x)"_s, plain <= 1.5 && regex <= 1.5);
    }
}

void desktopTargets(Table &t, const Report &r)
{
    if (r.quiet) {
        const QuietFigures &q = *r.quiet;
        // Shown in both rows, though only the first is judged against it.
        const QString floor
            = u"a bare window with a QPlainTextEdit: "_s + number(q.floor.wakeUpsPerSecond(), 1);
        t.add(u"nothing arriving, connected and logged in: wake-ups a second"_s,
              number(q.window.wakeUpsPerSecond(), 1), floor, u"within 1 of the floor"_s,
              q.window.wakeUpsPerSecond() <= q.floor.wakeUpsPerSecond() + 1);
        // Judged against the same window with Find closed, not against the bare window in the
        // floor column: at 3.0 wake-ups closed, up to 4.0 are allowed with Find open.
        t.add(u"the same with the Find window open after a search that finished"_s,
              number(q.findOpen.wakeUpsPerSecond(), 1), floor,
              u"no more than with it closed (within 1)"_s,
              q.findOpen.wakeUpsPerSecond() <= q.window.wakeUpsPerSecond() + 1);
    }
    // Adds one row with an entry for each rate. `run` and `floor` pick which two measurements of a
    // rate are compared, and `cpu` picks processor time (three decimals) or wake-ups (one decimal)
    // for both.
    const auto paced =
        [&t, &r](const QString &what, const QString &floorName,
                 const std::function<const DesktopRun &(const PacedFigures &)> &run,
                 const std::function<const DesktopRun &(const PacedFigures &)> &floor, bool cpu) {
            if (r.paced.isEmpty())
                return;
            QStringList figures, floors;
            bool met = true;
            for (const PacedFigures &p : r.paced) {
                const auto value = [cpu](const DesktopRun &d) {
                    return cpu ? d.cpuMsPerLine() : d.wakeUpsPerLine();
                };
                const double x = value(run(p)) / value(floor(p));
                const QString rate = u" ("_s + QString::number(p.rate) + u"/s)"_s;
                figures.append(number(value(run(p)), cpu ? 3 : 1) + u", "_s + times(x) + rate);
                floors.append(number(value(floor(p)), cpu ? 3 : 1) + rate);
                // Every rate must be no dearer than its floor and must have shown all its lines,
                // so a window that saves work by dropping lines does not pass.
                met = met && x <= 1.0 && run(p).shownLines == run(p).lines;
            }
            t.add(what, figures.join(u"; "_s), floorName + floors.join(u", "_s), u"<= 1.0x"_s, met);
        };
    // The return type has to be written out: without it the lambda would return a copy, and the
    // reference that std::function hands on would point to an object already gone.
    const auto window = [](const PacedFigures &p) -> const DesktopRun & { return p.window; };
    const auto floor = [](const PacedFigures &p) -> const DesktopRun & { return p.floor; };
    const auto find = [](const PacedFigures &p) -> const DesktopRun & { return p.findOpen; };
    const auto table = [](const PacedFigures &p) -> const DesktopRun & { return p.floorTable; };
    const QString bare = u"a bare QPlainTextEdit: "_s;
    const QString bareTable = u"the same and a QTableView given a row a line: "_s;
    paced(u"at a real channel's pace: processor time a line, ms"_s, bare, window, floor, true);
    paced(u"at a real channel's pace: wake-ups a line"_s, bare, window, floor, false);
    // With Find open the window also fills a list of found lines, so the floor is the box together
    // with a table that gets a row a line.
    paced(u"the same with the Find window open on a query every line matches: processor time "
          "a line, ms"_s,
          bareTable, find, table, true);
    paced(u"the same: wake-ups a line"_s, bareTable, find, table, false);
}

// A bare | would end the Markdown cell and shift the columns after it, so "a|b" becomes "a\|b".
// The text is taken by value, and the row itself stays unchanged.
QString cell(QString text)
{
    return text.replace(u'|', u"\\|"_s);
}

} // namespace

// The limit is 2 from three processors up and 3 for one or two. A Report whose count was left at 0
// also gets 3.
double inboundTarget(int processors)
{
    return processors > 2 ? 2 : 3;
}

// The order of these calls is the order of the table. Titles such as "the same for the raw log"
// refer to the row above, so rows cannot be moved freely.
QList<Target> targets(const Report &report)
{
    Table t;
    throughputTargets(t, report);
    floodTargets(t, report.floods, report.processors);
    windowTargets(t, report);
    findTargets(t, report);
    desktopTargets(t, report);
    return t.rows();
}

void printTargets(const Report &report)
{
    const QList<Target> rows = targets(report);
    // An empty optional equals neither true nor false, so report rows are in neither count and the
    // two counts may add up to less than the number of rows.
    const auto met = std::count_if(rows.begin(), rows.end(),
                                   [](const Target &row) { return row.met == true; });
    const auto missed = std::count_if(rows.begin(), rows.end(),
                                      [](const Target &row) { return row.met == false; });
    // The begin marker comes first, before the heading, so that everything printed up to the end
    // marker belongs to one block.
    std::printf("%s\n\n## Against the targets, %s\n\n%s. Targets met: %lld; not met: %lld.\n\n"
                "| what | figure | floor | target | met |\n|---|---|---|---|---|\n",
                qPrintable(targetsBegin(report.processors)),
                qPrintable(processorsName(report.processors)), qPrintable(report.run),
                qlonglong(met), qlonglong(missed));
    for (const Target &row : rows) {
        // The first four cells are escaped because their text may hold a |. An empty `met` is
        // tested before it is read and leaves the last cell blank.
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(cell(row.what)),
                    qPrintable(cell(row.figure)), qPrintable(cell(row.floor)),
                    qPrintable(cell(row.target)),
                    !row.met ? "" : (*row.met ? "met" : "**not met**"));
    }
    std::printf("\n%s\n\n", qPrintable(targetsEnd(report.processors)));
}

// An HTML comment, so it does not show in the rendered Markdown. The processor count in it keeps a
// table for 2 processors distinct from one for 4.
QString targetsBegin(int processors)
{
    return u"<!-- The targets table, "_s + processorsName(processors)
        + u", as scripts/bench writes it: scripts/bench --results replaces it here whole. -->"_s;
}

// Names the processor count in the same words as targetsBegin(), so the two markers of one table
// can be matched.
QString targetsEnd(int processors)
{
    return u"<!-- The end of the targets table, "_s + processorsName(processors) + u". -->"_s;
}
