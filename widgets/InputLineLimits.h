#pragma once

#include <limits>

// What the files of InputLine share of its limits; not for its users.
namespace InputLineLimits {

// The most the box holds: its length is counted in an int, and what would pass it is cut.
constexpr int MaxLength = std::numeric_limits<int>::max();
// How far a grapheme search looks at first: a move by a character looks further for a longer
// cluster, where a window of the text starts (graphemeAtOrBefore) looks no further.
constexpr int ClusterReach = 64;

} // namespace InputLineLimits
