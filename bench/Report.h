#pragma once

#include "Compression.h"
#include "Desktop.h"
#include "Figures.h"
#include "InputBox.h"

#include <QList>
#include <QString>
#include <optional>

// The Markdown report, printed on standard output from the figures of the benchmarks that ran.
struct Report
{
    QString run; // which run, when, on how many processors
    int processors = 0; // the run's (sched_getaffinity): some targets depend on them
    struct Variant
    {
        QString what; // which hand-written part is replaced by which Qt call
        ThroughputFigures figures;
    };

    std::optional<ThroughputFigures> throughput;
    std::optional<ThroughputFigures> realisticThroughput; // the floor of the realistic floods
    QList<Variant> variants; // the inbound path built with Qt's own calls instead
    std::optional<RawRowsFigures> rawRows;
    QList<FloodFigures> floods;
    QList<FloodAlone> floodsAlone;
    std::optional<RosterFigures> roster;
    std::optional<LongLinesRun> longLines;
    QList<std::pair<QString, UnbreakableRun>> unbreakable; // "word", "names", "marks"
    X11PasteRun x11Paste;
    TeardownRun teardown;
    std::optional<StartupFigures> startup;
    std::optional<InputBoxFigures> inputBox;
    QList<CodecFigures> compression;
    std::optional<FindRun> find;
    std::optional<FindFloodRun> findFlood;
    std::optional<FindHostileRun> findHostile;
    std::optional<QuietFigures> quiet;
    QList<PacedFigures> paced;

    void print() const;
};

// "2 processors", "1 processor".
QString processorsName(int processors);
