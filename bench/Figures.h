#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>

// The figures each benchmark takes, beside their floors. A child process hands its figures to
// the parent as one line of text (toText, fromText); the report is printed from these structs.

// The "name=value name=value ..." of a child's line, by name.
using FigureValues = QHash<QByteArray, double>;
FigureValues figureValues(QByteArrayView text);

// Framing, decoding and parsing a server stream, against splitting it at LF with memchr.
struct ThroughputFigures
{
    double megabytes = 0;
    qsizetype lines = 0;
    qsizetype arrivals = 0;
    double parseSeconds = 0;
    double floorSeconds = 0;
    double convertSeconds = 0; // QString::fromUtf8 over every arrival, for context

    double megabytesPerSecond() const { return megabytes / parseSeconds; }
    double microsecondsPerLine() const { return parseSeconds * 1e6 / double(lines); }
    double floorRatio() const { return parseSeconds / floorSeconds; }

    QByteArray toText() const;
    static ThroughputFigures fromText(QByteArrayView text);
};

// The raw log's rows of the inbound path's stream, and their search for the next byte that may
// start a mark two ways.
struct RawRowsFigures
{
    double megabytes = 0;
    double rowsSeconds = 0; // all of the rows, as the raw log makes them
    double scanSeconds = 0; // nextMarkStart, sixteen bytes at a time, over every arrival
    double simpleScanSeconds = 0; // the same a byte at a time (std::find_if)
};

// One flood of lines into a window (or a floor's bare boxes).
struct FloodRun
{
    double linesPerSecond = 0;
    double firstTenthUs = 0; // time per line while the first tenth came in
    double lastTenthUs = 0;
    double maxGapMs = 0; // longest time the event loop did not run a 1 ms timer
    double peakRssMb = 0;
    // Minor page faults of the window's process in the flood's second half, and what the boxes
    // kept more in that time, in pages (window runs only).
    double secondHalfFaults = 0;
    double secondHalfKeptPages = 0;
    double emptyRssMb = 0; // the window shown, before any text (window runs only)
    double textMb = 0; // the text both boxes hold, as UTF-8 (window runs only)
    bool exact = true; // the boxes hold exactly what was sent
    // After the flood, in the transcript: each move shown (painted) at once, and Select All
    // with Copy of the whole transcript.
    double jumpTopMs = 0;
    double jumpMiddleMs = 0;
    double jumpEndMs = 0;
    double pageUpMs = 0; // from the middle
    double accessibleQueryMs = 0; // the line at a random place, as a screen reader asks it
    double copyAllMs = 0;
    // The same for the raw log (window runs only); what both copies added to the memory in
    // use; and a paste of the raw log as UTF-8: its size, and what making it added.
    double copyRawMs = 0;
    double copyGrowthMb = 0;
    double pastedMb = 0;
    double pasteGrowthMb = 0;
    // How long making that paste took, and the floor: unpacking and copying the raw log once.
    double pasteMs = 0;
    double pasteFloorMs = 0;
    bool transcriptPasteExact = true; // a paste of the whole transcript (window runs only)
    // What each box keeps: its text as UTF-8 over the bytes it holds it in, and those bytes a
    // line (window runs only).
    double transcriptRatio = 0;
    double rawRatio = 0;
    double transcriptBytesPerLine = 0;
    double rawBytesPerLine = 0;
    double keptMb = 0; // both boxes
    // Resident memory after the flood and IdleSeconds without anything coming (window runs only):
    // freed memory goes back to the system once the window and the packer are quiet.
    double idleRssMb = 0;
    double idleGapMs = 0; // the longest event-loop gap meanwhile
    static constexpr int IdleSeconds = 5;
    double idleOverKept() const { return idleRssMb / (emptyRssMb + keptMb); }

    // Peak memory against what the window must hold at the least: itself and the text.
    double memoryOverText() const { return peakRssMb / (emptyRssMb + textMb); }

    double lastOverFirst() const { return lastTenthUs / firstTenthUs; }
    double faultsOverKept() const { return secondHalfFaults / qMax(1.0, secondHalfKeptPages); }

    QByteArray toText() const;
    static FloodRun fromText(QByteArrayView text);
};

struct FloodFigures
{
    qsizetype lines = 0;
    int runs = 0;
    bool realistic = false; // the realistic stream (word list, other scripts) or the short one
    FloodRun floor; // a bare box with the transcript
    FloodRun floorBoth; // bare boxes with the transcript and the raw log
    FloodRun app; // the main window
    // The inbound path alone on the same stream, in a process of its own right before and right
    // after each window run, the quicker of the two (a line, the median of the runs); and each
    // window run's time a line over its own such floor (the median and the largest), so that
    // the machine's drift, which changes its speed by a third from one minute to the next,
    // touches both sides of each ratio alike.
    double inboundUsPerLine = 0;
    double inboundRatio = 0;
    double worstInboundRatio = 0;
};

// A flood's figures from a bench process of its own, started before the full run with nothing
// else running: beside the full run's, they show what the machine's state changes.
struct FloodAlone
{
    qsizetype lines = 0; // set by whoever asked for it, as `realistic`
    bool realistic = false;
    FloodRun app; // the median window run
    double inboundRatio = 0;
    double worstInboundRatio = 0;

    QByteArray toText() const;
    static FloodAlone fromText(QByteArrayView text);
};

// A channel of many users who join and then leave: the user list against a bare box.
struct RosterRun
{
    double joinUs = 0; // time per join (the floor: per entry appended to a bare box)
    double leaveUs = 0; // time per leave (window runs only)
    double maxGapMs = 0;
    double copyMs = 0; // Select All and Copy once everyone joined
    bool exact = true; // every user listed once after the joins, only the heading after the leaves

    double leaveOverJoin() const { return leaveUs / joinUs; }

    QByteArray toText() const;
    static RosterRun fromText(QByteArrayView text);
};

struct RosterFigures
{
    int users = 0;
    RosterRun floor;
    RosterRun newestFirst; // they leave in the order opposite to their joins
    RosterRun oldestFirst;
};

// Very long lines into the transcript: what laying them out costs in memory.
struct LongLinesRun
{
    qsizetype lines = 0;
    qsizetype lineBytes = 0;
    double peakRssMb = 0;
    double emptyRssMb = 0; // the window shown, before any text
    double textMb = 0; // the text both boxes hold, as UTF-8
    double maxGapMs = 0;

    double memoryOverText() const { return peakRssMb / (emptyRssMb + textMb); }

    QByteArray toText() const;
    static LongLinesRun fromText(QByteArrayView text);
};

// Text with no place to break a row: talk lines of one long word, users with long names who
// join and leave, lines of combining marks on one letter.
struct UnbreakableRun
{
    double maxGapMs = 0; // from the first byte sent until all of it is shown
    double seconds = 0;
    bool shown = false; // every line and every user reached the boxes, and left them again

    QByteArray toText() const;
    static UnbreakableRun fromText(QByteArrayView text);
};

// Another program pastes a Select All of a large log box over X11: what it received, how long it
// took, and the window's longest event-loop gap meanwhile (from the paste asked until the last
// byte taken).
struct X11PasteRun
{
    qsizetype lines = 0;
    double expectedMb = 0; // the box's text as UTF-8
    double receivedMb = 0;
    double seconds = 0;
    double maxGapMs = 0; // making the text for the request included

    QByteArray toText() const;
    static X11PasteRun fromText(QByteArrayView text);
};

// Letting go of log boxes right after a flood, with both processors busy (the packer, which
// runs only on a free processor, has many chunks still to pack): how long the window's thread
// takes, in ms.
struct TeardownRun
{
    qsizetype lines = 0;
    double storeMs = 0; // one box's store let go
    double windowMs = 0; // the main window closed, as at quit

    QByteArray toText() const;
    static TeardownRun fromText(QByteArrayView text);
};

// Find over the history a flood left: each box searched whole, beside one thread that unpacks
// every chunk and runs memmem over it; the first line found of a phrase in the newest lines; what
// a million lines found cost; and the window's longest gap while a flood comes with Find open.
struct FindBoxRun
{
    double megabytes = 0; // the box's text
    double floorMs = 0;
    double plainMs = 0; // an absent phrase, case and diacritics matched: no folding
    double foldedMs = 0; // the same with case and diacritics folded (every option off)
    double oldestMs = 0; // a phrase of the oldest line, every option off
    double regexMs = 0; // an absent regular expression
    double found = 0; // lines found of the oldest line's phrase
    double maxGapMs = 0; // the window's longest gap during these searches
    double firstShownMs = 0; // a phrase of the newest thousand lines typed: its first line shown
    // What the box keeps its text in, a line and against its text as UTF-8: as the flood left
    // it, and FindRun::IdleSeconds later.
    double keptBytesPerLine = 0;
    double keptOverText = 0;
    double idleKeptBytesPerLine = 0;
    double idleKeptOverText = 0;
};

struct FindRun
{
    qsizetype lines = 0;
    // The window's peak memory once the flood is in, the window shown before any text, and the
    // text both boxes hold as UTF-8.
    double peakRssMb = 0;
    double emptyRssMb = 0;
    double textMb = 0;
    FindBoxRun transcript;
    FindBoxRun raw;
    double millionFound = 0; // lines found for the memory figures
    double modelBytesPerLine = 0; // the list's model alone: what its blocks take
    double modelHeapBytesPerLine = 0; // what the heap grew by meanwhile
    double windowBytesPerLine = 0; // the Find window's list, view included
    double millionGapMs = 0; // the window's longest gap while they came
    // The absent regular expression over the transcript on one thread, two ways: PCRE2's JIT
    // over the UTF-8 as kept, and QRegularExpression over the text decoded to UTF-16.
    double regexPcreMs = 0;
    double regexQtMs = 0;
    // Resident memory IdleSeconds after the flood ended (the socket closed, nothing arriving),
    // and the window's longest gap meanwhile.
    double idleRssMb = 0;
    double idleGapMs = 0;
    static constexpr int IdleSeconds = 10;

    double memoryOverText() const { return peakRssMb / (emptyRssMb + textMb); }
    double idleOverText() const { return idleRssMb / (emptyRssMb + textMb); }

    QByteArray toText() const;
    static FindRun fromText(QByteArrayView text);
};

// Find under hostile text. A stop: from LineSearch::stop() until every worker is off its
// processor, in ms, for an expression that backtracks without end on every line and for an absent
// phrase (the floor); the process's threads before and after six more queries; the search let
// go while it runs, as at quit. One long line: what the process's peak memory grew by while one
// was searched, beside the same text in short lines.
struct FindHostileRun
{
    qsizetype lines = 0; // of the backtracking kind
    double stopMs = 0;
    double stopFloorMs = 0;
    double threadsBefore = 0;
    double threadsAfter = 0;
    double letGoMs = 0;
    double longLineMb = 0; // its text
    double longPlainPeakMb = 0; // an absent phrase
    double longRegexPeakMb = 0; // an absent regular expression
    double shortPlainPeakMb = 0; // the same text in lines of 100 characters: the floor
    double shortRegexPeakMb = 0;
    double longPlainMs = 0;
    double longRegexMs = 0;

    QByteArray toText() const;
    static FindHostileRun fromText(QByteArrayView text);
};

// A flood with the Find window open, searching the transcript for a common word as lines come.
struct FindFloodRun
{
    qsizetype lines = 0;
    double linesPerSecond = 0;
    double maxGapMs = 0;
    double found = 0;
    double expected = 0; // lines of the transcript that match, counted after

    QByteArray toText() const;
    static FindFloodRun fromText(QByteArrayView text);
};

// A paste of megabytes into the input box, a key after it and Send, in the main window connected
// to a server that reads everything: the window's longest gap during each, beside the same for
// a short line and the cost of copying the pasted text once.
struct InputBoxRun
{
    double megabytes = 0; // 0: the short line, the floor
    double pasteGapMs = 0;
    double keyGapMs = 0;
    double sendGapMs = 0;
    double copyMs = 0; // one copy of the pasted text (UTF-16), in this process
    double rssAfterMb = 0; // the process's resident memory once the line is sent
    bool exact = false; // the server got the line byte for byte, once, as one line

    QByteArray toText() const;
    static InputBoxRun fromText(QByteArrayView text);
};

// What a connected window (or a floor's bare widgets) cost its process over a span: with nothing
// arriving, or with lines at a channel's pace. Wake-ups are the process's context switches,
// voluntary and involuntary, of every thread (those that ended meanwhile included).
struct DesktopRun
{
    double seconds = 0;
    qsizetype lines = 0; // sent in the span
    qsizetype shownLines = 0; // of them, shown at its end
    double cpuMs = 0; // user and system, every thread
    double wakeUps = 0;
    // The threads alive at the span's end by name, with how many of each and their wake-ups in
    // the span (a thread started in it counted from its start).
    struct Threads
    {
        QByteArray name;
        int count = 0;
        double wakeUps = 0;
    };
    QList<Threads> threads;

    double wakeUpsPerSecond() const { return wakeUps / seconds; }
    double cpuMsPerLine() const { return cpuMs / double(qMax<qsizetype>(1, lines)); }
    double wakeUpsPerLine() const { return wakeUps / double(qMax<qsizetype>(1, lines)); }

    QByteArray toText() const;
    static DesktopRun fromText(QByteArrayView text);
};

struct StartupFigures
{
    double floorSeconds = 0; // one empty QWidget shown
    double appSeconds = 0;
    double ratio = 0; // median of the pairs' ratios
};
