#pragma once

#include "Stream.h"

// A month of a busy channel, generated from a seed: talk drawn from Debian's word list
// (wamerican) with a Zipf-like frequency, 500 names, texts of 5 to 200 characters, some in other
// scripts (accented Latin, Cyrillic, Hebrew, CJK, emoji), emotes, whispers and notices, with
// joins and leaves among them. `lineCount` lines reach the transcript; the joins and leaves come
// on top. The same count always gives the same bytes.
Stream makeRealisticStream(qsizetype lineCount);

// The flood's stream: today's short lines, or with `realistic` this one.
Stream floodStream(qsizetype lines, bool realistic);

// Where the word list is; the benchmark stops with a message when it is missing.
inline constexpr const char *WordListPath = "/usr/share/dict/american-english";
