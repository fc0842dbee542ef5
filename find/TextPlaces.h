#pragma once

#include "TextMatcher.h"
#include "core/DisplayMarks.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstdint>

// Places in UTF-8 text as the matcher reads it, shared by its line-at-a-time and its
// part-at-a-time searches.
namespace TextPlaces {

inline bool hasDisplayMarks(const char *text, qsizetype size)
{
    return DisplayMarks::findMark(text, text + size) != text + size;
}

inline qsizetype nextCharacter(const char *text, qsizetype size, qsizetype at)
{
    return std::min(size, at + Utf8::sequenceLength(static_cast<unsigned char>(text[at])));
}

// Where a character that holds byte `at` starts.
inline qsizetype characterStart(const char *text, qsizetype at)
{
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// A match in text as it is matched, put back in the bytes of the text it was folded from.
inline TextMatcher::Match unfolded(TextMatcher::Match match, const std::uint32_t *map,
                                   qsizetype foldedSize, const char *text, qsizetype size)
{
    const qsizetype start = match.start < foldedSize ? map[match.start] : size;
    if (match.end == match.start)
        return {start, start};
    // To the end of the character its last byte comes from, and past what left nothing (marks
    // of that character), up to the next character that shows in the match's place.
    qsizetype end = match.end < foldedSize ? map[match.end] : size;
    const qsizetype last = map[match.end - 1];
    if (end <= last)
        end = nextCharacter(text, size, last);
    return {start, end};
}

} // namespace TextPlaces
