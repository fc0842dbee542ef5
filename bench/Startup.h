#pragma once

#include "Figures.h"

// In a child: shows the main window (or one empty QWidget) and ends as soon as it is shown.
int childStartup(bool app);

// Process start to window shown, in pairs with the floor on one processor; medians of 15.
StartupFigures measureStartup();
