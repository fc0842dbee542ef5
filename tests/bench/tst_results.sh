#!/usr/bin/env bash
# Usage: tst_results.sh RESULTS_SCRIPT
# Runs bench/results.sh on a small results file that holds a targets table and a latest report
# for 15 and for 2 processors, with a report of each count in the table below: the blocks of the
# report's count hold the report's, every other count's blocks and the prose around them stay
# as they were, a count the file has none of is added after the others, and a file without
# blocks is left alone.
set -uo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A report as the benchmark prints it, of count $1 ("15 processors"), its figures marked $2.
report() {
    printf '%s\n' "# VellBot benchmarks" "" \
        "<!-- The targets table, $1, as scripts/bench writes it: scripts/bench --results replaces it here whole. -->" \
        "" "## Against the targets, $1" "" "| a row | $2 |" "" \
        "<!-- The end of the targets table, $1. -->" "" \
        "## 1. A section" "" "A figure: $2." "" "### A subsection" "" "More: $2."
}

# A results file's blocks of count $1, their figures marked $2.
targets_block() {
    printf '%s\n' \
        "<!-- The targets table, $1, as scripts/bench writes it: scripts/bench --results replaces it here whole. -->" \
        "" "## Against the targets, $1" "" "| a row | $2 |" "" \
        "<!-- The end of the targets table, $1. -->"
}
report_block() {
    printf '%s\n' "<!-- The latest report, $1, whole, as scripts/bench --results writes it. -->" "" \
        "### On $1" "" "#### 1. A section" "" "A figure: $2." "" "##### A subsection" "" \
        "More: $2." "" "<!-- The end of the latest report, $1. -->"
}

# The results file before: prose, both counts' tables, prose, both counts' reports.
fixture() {
    printf '%s\n' "# Benchmark results" "" "Prose before the tables." ""
    targets_block "15 processors" old15
    echo
    targets_block "2 processors" old2
    printf '%s\n' "" "## How the figures are taken" "" "Prose between." "" "## The latest reports" ""
    report_block "15 processors" old15
    echo
    report_block "2 processors" old2
}

# The lines of file $1 from the one that starts with $2 to the one that starts with $3.
block() {
    awk -v from="$2" -v to="$3" 'index($0, from) == 1 { on = 1 } on { print }
        on && index($0, to) == 1 { exit }' "$1"
}
# File $1 without any block: the prose around them.
prose() {
    awk '/^<!-- The (targets table|latest report), / { skip = 1; next }
         /^<!-- The end of the / { skip = 0; next } !skip' "$1" | cat -s
}

check() {
    local name=$1 what=$2 got=$3 want=$4
    if [ "$got" != "$want" ]; then
        echo "FAIL: $name: $what"
        diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

# name | the report's count | whether the file had blocks of that count
cases=(
    "a 15-processor run replaces the 15-processor blocks|15 processors|yes"
    "a 2-processor run replaces the 2-processor blocks|2 processors|yes"
    "a 3-processor run adds its blocks after the others|3 processors|no"
    "a 1-processor run is no 15-processor one|1 processor|no"
)
counts=("15 processors" "2 processors" "3 processors" "1 processor")

for row in "${cases[@]}"; do
    IFS='|' read -r name count had <<<"$row"
    fixture >"$work/RESULTS.md"
    cp "$work/RESULTS.md" "$work/before.md"
    report "$count" new >"$work/report.md"
    if ! "$script" "$work/report.md" "$work/RESULTS.md" 2>/dev/null; then
        echo "FAIL: $name: the script failed"
        failures=$((failures + 1))
        continue
    fi
    for c in "${counts[@]}"; do
        for kind in targets report; do
            if [ $kind = targets ]; then
                from="<!-- The targets table, $c," to="<!-- The end of the targets table, $c."
            else
                from="<!-- The latest report, $c," to="<!-- The end of the latest report, $c."
            fi
            got=$(block "$work/RESULTS.md" "$from" "$to")
            if [ "$c" = "$count" ]; then
                want=$([ $kind = targets ] && targets_block "$c" new || report_block "$c" new)
            else
                want=$(block "$work/before.md" "$from" "$to")
            fi
            check "$name" "the $kind block of $c" "$got" "$want"
        done
    done
    check "$name" "the prose around the blocks" "$(prose "$work/RESULTS.md")" \
        "$(prose "$work/before.md")"
    if [ "$had" = no ]; then
        # Each added block comes right after the last of its kind.
        order=$(grep -o '^<!-- The \(end of the \)\{0,1\}\(targets table\|latest report\), [0-9]* processors\{0,1\}' \
            "$work/RESULTS.md" | sed 's/^<!-- The //' | tr '\n' ';')
        want="targets table, 15 processors;end of the targets table, 15 processors;targets table, 2 processors;end of the targets table, 2 processors;targets table, $count;end of the targets table, $count;latest report, 15 processors;end of the latest report, 15 processors;latest report, 2 processors;end of the latest report, 2 processors;latest report, $count;end of the latest report, $count;"
        check "$name" "the blocks' order" "$order" "$want"
    fi
done

# A results file without blocks, or a report without a table: refused, the file unchanged.
printf '%s\n' "# Benchmark results" "" "No blocks." >"$work/RESULTS.md"
cp "$work/RESULTS.md" "$work/before.md"
report "15 processors" new >"$work/report.md"
if "$script" "$work/report.md" "$work/RESULTS.md" 2>/dev/null; then
    echo "FAIL: a file without blocks: the script did not refuse it"
    failures=$((failures + 1))
fi
check "a file without blocks" "the file" "$(cat "$work/RESULTS.md")" "$(cat "$work/before.md")"
fixture >"$work/RESULTS.md"
cp "$work/RESULTS.md" "$work/before.md"
printf '%s\n' "# VellBot benchmarks" "" "## 1. A section" >"$work/report.md"
if "$script" "$work/report.md" "$work/RESULTS.md" 2>/dev/null; then
    echo "FAIL: a report without a targets table: the script did not refuse it"
    failures=$((failures + 1))
fi
check "a report without a targets table" "the file" "$(cat "$work/RESULTS.md")" \
    "$(cat "$work/before.md")"

[ "$failures" -eq 0 ] && echo "PASS: every row"
exit $((failures > 0))
