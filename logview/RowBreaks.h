#pragma once

#include <QtGlobal>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

// The row breaks of a store's text, in order: where a line of the store continues the one before
// it, with an LF between them in the text as kept that the text as shown does not hold.
class RowBreaks
{
public:
    // The line `line` continues the one before it. Where it starts in the text as kept (row
    // breaks' LFs included), in UTF-16 code units and in UTF-8 bytes.
    struct Break
    {
        qsizetype line;
        qsizetype start;
        qsizetype byte;
    };

    qsizetype count() const { return qsizetype(m_breaks.size()); }
    std::span<const Break> all() const { return m_breaks; }
    void add(Break b) { m_breaks.push_back(b); }
    void clear() { m_breaks.clear(); }

    // The breaks of the lines from `first` to `last`; those of one line follow each other, a line
    // number apart.
    std::span<const Break> of(qsizetype first, qsizetype last) const;
    // The first and the last row of the line that the row `index` is part of.
    std::pair<qsizetype, qsizetype> rowsOf(qsizetype index) const;
    // The breaks at or before the place `shown` of the text as shown (a place where rows meet is
    // the start of the later one).
    qsizetype before(qsizetype shown) const;

    // Takes out of `text` (`size` long) the LFs of the breaks, which stand before `where` of each
    // less `base`; gives the size left.
    template<typename Char>
    static qsizetype dropFrom(Char *text, qsizetype size, std::span<const Break> breaks,
                              qsizetype Break::*where, qsizetype base);

private:
    std::vector<Break> m_breaks;
};

template<typename Char>
qsizetype RowBreaks::dropFrom(Char *text, qsizetype size, std::span<const Break> breaks,
                              qsizetype Break::*where, qsizetype base)
{
    if (breaks.empty())
        return size;
    Char *to = text + (breaks.front().*where - 1 - base);
    for (auto b = breaks.begin(); b != breaks.end(); ++b) {
        const qsizetype from = (*b).*where - base;
        const qsizetype end = b + 1 != breaks.end() ? (*(b + 1)).*where - 1 - base : size;
        std::memmove(to, text + from, (end - from) * sizeof(Char));
        to += end - from;
    }
    return to - text;
}
