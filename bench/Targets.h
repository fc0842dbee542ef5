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

// Every target of the benchmarks that ran, in the report's order.
QList<Target> targets(const Report &report);

// The table between two marker lines, so that bench/RESULTS.md's copy of it can be replaced
// whole (scripts/bench --results).
inline constexpr const char *TargetsBegin
    = "<!-- The targets table, as scripts/bench writes it: scripts/bench --results replaces it "
      "here whole. -->";
inline constexpr const char *TargetsEnd = "<!-- The end of the targets table. -->";
void printTargets(const Report &report);
