#pragma once

#include "Figures.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// What the window costs the desktop: wake-ups with nothing arriving, and processor time and
// wake-ups a line at a real channel's pace, each beside bare Qt widgets doing the same (the
// floors). The window and the floors run in child processes of their own (offscreen, the window's
// thread on the benchmark's processor), connected to a server in this process that sends a
// greeting and then, when told, talk lines at a steady pace; the child reports its own counters
// when asked on its standard input, so that nothing polls it meanwhile.

// What each child is: the main window, logged in; the same with the Find window open on the
// transcript after a search over what came finished (a query that every talk line matches); a
// bare QPlainTextEdit at the transcript's size that appends each line the server sends; the same
// and a QTableView given a row a line, in a window laid out as the Find window.
enum class DesktopKind { Window, FindOpen, Floor, FloorTable };

// In a child: the kind ("window", "find", "floor", "floor-table") connected to the server at the
// address; says "ready" once it is logged in and settled, then answers each "sample" line with its
// counters, until its standard input ends.
int childDesktop(const QByteArray &kind, const QHostAddress &address);

// Nothing arriving for `seconds`: the window with the Find window closed and open, and the floor.
struct QuietFigures
{
    DesktopRun window;
    DesktopRun findOpen;
    DesktopRun floor;
};
QuietFigures measureQuiet(double seconds);

// `rate` talk lines a second for `seconds`: the window against the floor, and with the Find
// window open against the floor with a table.
struct PacedFigures
{
    int rate = 0;
    DesktopRun window;
    DesktopRun floor;
    DesktopRun findOpen;
    DesktopRun floorTable;
};
PacedFigures measurePaced(int rate, double seconds);

// In a child: one of those measurements, its figures printed a line a run ("<kind> <figures>").
int childQuiet(double seconds);
int childPaced(int rate, double seconds);

void printQuiet(const QuietFigures &f);
void printPaced(const QList<PacedFigures> &runs);
