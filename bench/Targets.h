#pragma once

#include <QList>
#include <QString>
#include <optional>

struct Report;

// One line of the targets table: what is measured, its figure, the floor it is set against,
// the target, and whether it is met (nothing for a figure that is only reported).
struct Target
{
    QString what;
    QString figure;
    QString floor;
    QString target;
    std::optional<bool> met;
};

// A flood's time a line against the inbound path alone, at most: the window shares two
// processors or fewer with the sending server and the packer.
double inboundTarget(int processors);

// Every target of the benchmarks that ran, in the report's order.
QList<Target> targets(const Report &report);

// The table between two marker lines that name the run's processor count, so that
// bench/RESULTS.md keeps a table for each count and scripts/bench --results replaces only that
// of its own run's.
QString targetsBegin(int processors);
QString targetsEnd(int processors);
void printTargets(const Report &report);
