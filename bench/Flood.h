#pragma once

#include "Figures.h"

// The main window under a flood of lines from a server on loopback, beside two floors: a bare
// box that takes the same transcript, and bare boxes that take the transcript and the raw log.
// Each run is a child process of its own (offscreen), so that peak memory is that run's alone.

// In a child: floods the window, or fills the floor's boxes; prints the run's figures. The
// stream is today's short lines, or with `realistic` the month of a busy channel.
int childFlood(qsizetype lines, bool realistic);
int childFloor(qsizetype lines, bool alsoRaw, bool realistic);

// Runs the floors, the window and its variant in turn, `runs` times each: the median of each
// figure, the longest gap of all.
FloodFigures measureFlood(qsizetype lines, int runs, bool realistic);

// The median of each figure of the runs; the longest gap of all; exact only if every run was.
FloodRun medianRun(const QList<FloodRun> &runs);
