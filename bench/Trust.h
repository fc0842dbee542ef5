#pragma once

#include "Figures.h"

// What a hostile server or user can make the window hold: a channel of many users who join and
// leave, and very long lines. Each run is a child process of its own (offscreen).

// In a child: the window's user list takes the joins and leaves (`newestFirst` or not), or the
// floor's bare box takes the same entries; prints the run's figures.
int childRoster(int users, bool newestFirst);
int childRosterFloor(int users);
// In a child: the window's transcript takes `lines` lines of `lineBytes` bytes.
int childLongLines(qsizetype lines, qsizetype lineBytes);

// In a child: the server sends text without a place to break a row, of the given kind ("word":
// 20 talk lines of one 60,000-character word; "names": 10 users with 60,000-character names
// join, then leave; "marks": 20 lines of 60,000 combining marks on one letter).
int childUnbreakable(const QByteArray &kind);

// In a child on an X11 display: a log box holds `lines` talk lines, all of it is copied, and
// xclip (another program) pastes it; prints the run's figures.
int childX11Paste(qsizetype lines);

// In a child: both processors kept busy, a log box and the main window's two boxes take `lines`
// talk lines; then the box and the window go, timed; prints the run's figures.
int childTeardown(qsizetype lines);

RosterFigures measureRoster(int users);
TeardownRun measureTeardown(qsizetype lines);
// Runs that child under xvfb-run, on a display of its own.
X11PasteRun measureX11Paste(qsizetype lines);
UnbreakableRun measureUnbreakable(const QString &kind);
LongLinesRun measureLongLines(qsizetype lines, qsizetype lineBytes);
