#pragma once

#include "Figures.h"

#include <QList>

// The input box's figures for each size pasted (InputBoxRun).
struct InputBoxFigures
{
    QList<InputBoxRun> runs; // the short line first
};

// In a child: measures each size and prints a line of figures a size, as it goes.
int childInputBox();

InputBoxFigures measureInputBox();

void printInputBox(const InputBoxFigures &figures);
