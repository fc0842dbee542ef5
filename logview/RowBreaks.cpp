/*
 * Finds row breaks by binary search, which needs them added in ascending order of line and start.
 */
#include "RowBreaks.h"

#include <algorithm>

std::span<const RowBreaks::Break> RowBreaks::of(qsizetype first, qsizetype last) const
{
    const auto from = std::partition_point(m_breaks.begin(), m_breaks.end(),
                                           [first](const Break &b) { return b.line < first; });
    const auto to = std::partition_point(from, m_breaks.end(),
                                         [last](const Break &b) { return b.line <= last; });
    return {from, to};
}

std::pair<qsizetype, qsizetype> RowBreaks::rowsOf(qsizetype index) const
{
    const Break *const begin = m_breaks.data();
    const Break *const end = begin + m_breaks.size();
    const Break *const after
        = std::partition_point(begin, end, [index](const Break &b) { return b.line <= index; });
    qsizetype first = index;
    for (const Break *b = after; b != begin && (b - 1)->line == first; --b)
        --first;
    qsizetype last = index;
    for (const Break *b = after; b != end && b->line == last + 1; ++b)
        ++last;
    return {first, last};
}

qsizetype RowBreaks::before(qsizetype shown) const
{
    // A break's place as shown: less the LFs of the breaks up to it, its own included.
    const Break *const breaks = m_breaks.data();
    const Break *const after
        = std::partition_point(breaks, breaks + m_breaks.size(), [breaks, shown](const Break &b) {
              // The address gives the break's index, hence the LFs to subtract. Starts 11 and 21
              // are shown at 10 and 19, so 18 gives 1 and 19 gives 2.
              return b.start - (&b - breaks + 1) <= shown;
          });
    return after - breaks;
}
