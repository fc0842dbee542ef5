#pragma once

#include <QByteArrayView>
#include <vector>

// Where a line longer than a row breaks into rows: after the first space past `rowLength`
// characters, else at the first place past a quarter more that does not split a character from
// its marks (a grapheme cluster boundary), and only past twice `rowLength` anywhere between two
// characters (no writing makes a cluster of hundreds of characters; stream-safe text keeps a run
// of marks to 30, and laying out one of thousands takes seconds). A line no longer than a row is
// never broken. Characters are counted in UTF-16 code units.
namespace RowBreaker {

// Whether no line of the bytes is longer than `limit` bytes, the first counting `run` bytes
// before them too. A character takes at least a byte: lines that fit in bytes fit in characters.
bool linesFit(QByteArrayView text, qsizetype run, qsizetype limit);

// The places in the valid UTF-8 `text` (bytes from its start, in order) where its rows break,
// appended to `places`; its first line continues one `run` characters long so far, which ends
// with `before` (when `run` is not 0).
void breaks(QByteArrayView text, qsizetype run, char32_t before, qsizetype rowLength,
            std::vector<qsizetype> &places);

// Whether a row may break between the two characters without splitting a grapheme cluster (the
// rules of UAX #29), told from these two characters alone: so a few boundaries are not taken
// (between two regional indicators, after a joiner or a virama), and no place that is not one.
bool clusterBoundary(char32_t before, char32_t after);

} // namespace RowBreaker
