#pragma once

#include <QtGlobal>
#include <cstdint>

// Text as Find matches it, in UTF-8: each character case folded as Unicode folds it (`foldCase`)
// and decomposed with its nonspacing marks left out (`strip`); the marks the box adds for display
// alone leave nothing. A character folds alone, whatever stands around it.
namespace Folding {

// Writes `text` (valid UTF-8) folded to `out`, which has room for three times its size; with
// `map`, the byte of `text` that each byte written comes from (the start of its character).
// Gives back the bytes written.
qsizetype fold(const char *text, qsizetype size, char *out, bool foldCase, bool strip,
               std::uint32_t *map);

} // namespace Folding
