#pragma once

#include "Figures.h"

// Find over a month of a busy channel: the window flooded with the realistic stream, then each
// box searched whole (beside one thread that unpacks every chunk and runs memmem over it), the
// first line found of a phrase typed, and what a million lines found cost. Each in a child of its
// own (offscreen), as the floods are.
int childFind(qsizetype lines);
// A flood of the realistic stream with the Find window open, searching the transcript.
int childFindFlood(qsizetype lines);

FindRun measureFind(qsizetype lines);
FindFloodRun measureFindFlood(qsizetype lines);
