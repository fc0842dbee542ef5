#!/usr/bin/env bash
# Usage: bench/results.sh REPORT RESULTS
# Puts the report's targets table and the report itself (without its title and that table, its
# headings two levels down) into the results file, in place of the blocks of the report's own
# processor count; adds them after the last block of each kind if that count has none yet. The
# blocks of other counts stay as they are. Each block lies between marker lines that name its
# count ("<!-- The targets table, 15 processors, ..."): the report's for the targets table, these
# for the latest report.
set -euo pipefail

report=$1
results=$2

# The count the report's targets table names, with its word: "15 processors", "1 processor".
count=$(sed -n 's/^<!-- The targets table, \([0-9]* processors\{0,1\}\),.*/\1/p' "$report" | head -n 1)
if [ -z "$count" ]; then
    echo "$report has no targets table: $results is left as it was." >&2
    exit 1
fi
if ! grep -q "^<!-- The targets table, " "$results" ||
    ! grep -q "^<!-- The latest report, " "$results"; then
    echo "$results has no targets table or latest report to replace: it is left as it was." >&2
    exit 1
fi
targets_from="<!-- The targets table, $count,"
targets_to="<!-- The end of the targets table, $count."
report_from="<!-- The latest report, $count,"
report_to="<!-- The end of the latest report, $count."

# The lines of file $1 from the one that starts with $2 to the one that starts with $3.
between() {
    awk -v from="$2" -v to="$3" '
        index($0, from) == 1 { on = 1 }
        on { print }
        on && index($0, to) == 1 { exit }' "$1"
}

# In file $1, the lines from the one that starts with $2 to the one that starts with $3 replaced
# by the text $4; without such lines, the text goes after the last line that starts with $5
# (the end of another count's block of the same kind), a blank line before it.
replace() {
    BLOCK="$4" awk -v from="$2" -v to="$3" -v after="$5" '
        { lines[NR] = $0 }
        index($0, from) == 1 { found = 1 }
        index($0, after) == 1 { last = NR }
        END {
            if (!found && !last)
                exit 1
            for (i = 1; i <= NR; ++i) {
                if (found && index(lines[i], from) == 1) {
                    print ENVIRON["BLOCK"]
                    while (i <= NR && index(lines[i], to) != 1)
                        ++i
                    continue
                }
                print lines[i]
                if (!found && i == last)
                    print "\n" ENVIRON["BLOCK"]
            }
        }' "$1" > "$1.new" || { rm -f "$1.new"; return 1; }
    mv "$1.new" "$1"
}

targets=$(between "$report" "$targets_from" "$targets_to")
# The report without its title and its targets table (which opens the file), its headings two
# levels down, under a heading that names the count.
body=$(awk '$0 == "# VellBot benchmarks" { next }
            index($0, "<!-- The targets table, ") == 1 { skip = 1 }
            skip && index($0, "<!-- The end of the targets table, ") == 1 { skip = 0; next }
            !skip && (NF || begun) { begun = 1; print }' "$report" |
       sed 's/^#/###/')
replace "$results" "$targets_from" "$targets_to" "$targets" "<!-- The end of the targets table, "
replace "$results" "$report_from" "$report_to" \
    "$(printf '%s\n\n### On %s\n\n%s\n\n%s' \
        "$report_from whole, as scripts/bench --results writes it. -->" "$count" "$body" \
        "$report_to -->")" \
    "<!-- The end of the latest report, "
echo "$results: the targets table and the latest report of $count replaced." >&2
