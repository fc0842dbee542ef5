/*
 * Finds the first match in a line that comes a part at a time, without holding the whole line.
 * Each part joins the bytes still held, which are searched from where the last search left off;
 * bytes that no later match can need are then dropped. Parts must come in order, until one is
 * marked last or false comes back.
 */
#include "Folding.h"
#include "TextMatcher.h"
#include "TextPlaces.h"
#include "core/Utf8.h"

#include <algorithm>

using namespace TextPlaces;

TextMatcher::LineInParts::LineInParts(const TextMatcher &matcher, Scratch &scratch)
    : m_matcher(matcher)
    , m_scratch(scratch)
    , m_held(scratch.window)
{
    m_held.clear();
    // An empty matcher wants no parts: the first call returns false.
    m_done = matcher.isEmpty();
}

bool TextMatcher::LineInParts::take(QByteArrayView part, bool last)
{
    if (m_done)
        return false;
    m_held.insert(m_held.end(), part.begin(), part.end());
    const char *const held = m_held.data();
    const auto heldSize = qsizetype(m_held.size());
    const bool folded = m_matcher.folds() || hasDisplayMarks(held, heldSize);
    const char *f = held;
    qsizetype size = heldSize;
    const std::uint32_t *map = nullptr;
    qsizetype from = m_from;
    if (folded) {
        const qsizetype room = 3 * heldSize + 16;
        if (qsizetype(m_scratch.line.size()) < room) {
            m_scratch.line.resize(room);
            m_scratch.map.resize(room);
        }
        // Marks alone are left out as by folding: in one pass with the map of places.
        size = Folding::fold(held, heldSize, m_scratch.line.data(),
                             !m_matcher.m_options.regularExpression
                                 && !m_matcher.m_options.matchCase,
                             !m_matcher.m_options.matchDiacritics, m_scratch.map.data());
        f = m_scratch.line.data();
        map = m_scratch.map.data();
        // The place to go on from is kept in held bytes, so it is looked up among the folded
        // places, whose map ascends.
        from = std::lower_bound(map, map + size, std::uint32_t(m_from)) - map;
    }
    // Back in the held bytes: a place in what is matched, at its character's start.
    const auto inHeld = [&](qsizetype at) {
        if (!map)
            return characterStart(held, std::min(at, heldSize));
        return at < size ? qsizetype(map[at]) : heldSize;
    };

    const Result result = m_matcher.findFolded(f, size, from, m_scratch, !last);
    switch (result.outcome) {
    case Outcome::Found: {
        const Match match = map ? unfolded(result.match, map, size, held, heldSize) : result.match;
        // Units dropped earlier are added, so the place counts from the line's start.
        m_match = std::pair(m_heldAt16 + Utf8::utf16Length(held, match.start),
                            qint64(Utf8::utf16Length(held + match.start, match.end - match.start)));
        m_done = true;
        break;
    }
    case Outcome::None:
        m_done = true;
        break;
    case Outcome::GaveUp:
        m_gaveUp = m_done = true;
        break;
    case Outcome::More: {
        // Keep what a match from there may look at before it.
        const qsizetype resume = inHeld(result.match.start);
        // The look-behind is taken off in the matched text, then mapped back. In plain ASCII,
        // going on from 100 with a look-behind of 4 drops 96 bytes, and the next search starts at
        // 4.
        const qsizetype keep
            = inHeld(std::max<qsizetype>(0, result.match.start - m_matcher.lookBehind()));
        // Counted before the erase, while the bytes are still there.
        m_heldAt16 += Utf8::utf16Length(held, keep);
        m_held.erase(m_held.begin(), m_held.begin() + keep);
        m_from = resume - keep;
        // Bounds the memory one line can take, at the price of giving it up.
        if (qsizetype(m_held.size()) > MaxHeld)
            m_gaveUp = m_done = true;
        break;
    }
    }
    // A stopped search ends the line without counting it as given up.
    if (m_scratch.stopped())
        m_done = true;
    return !m_done;
}
