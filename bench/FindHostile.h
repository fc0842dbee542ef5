#pragma once

#include "Figures.h"

// Find under what a hostile channel can make it search: an expression that backtracks without
// end over every line, stopped, searched anew and let go as at quit; and one line of hundreds of
// megabytes, beside the same text in short lines. In a child of its own (offscreen).
int childFindHostile(qsizetype lines, qsizetype longLineMb);

FindHostileRun measureFindHostile(qsizetype lines, qsizetype longLineMb);
