#pragma once

#include <QList>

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
};

struct InputBoxFigures
{
    QList<InputBoxRun> runs; // the short line first
};

// In a child: measures each size and prints a line of figures a size.
int childInputBox();

InputBoxFigures measureInputBox();

void printInputBox(const InputBoxFigures &figures);
