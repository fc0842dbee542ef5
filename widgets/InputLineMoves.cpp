// Moving by characters and words, on the text itself, reading from the place only as far as the
// boundary: where the caret goes, which word a double click selects.

#include "InputLine.h"
#include "InputLineLimits.h"

#include <QTextBoundaryFinder>

namespace {

using InputLineLimits::ClusterReach;

// Word rules as QTextLayout's SkipWords move reads them.
bool isWordSeparator(QChar c)
{
    // White space is not a separator here, so the callers test for it apart. The underscore is
    // missing too: "a_b" moves as one word, while "a-b" stops at the hyphen.
    switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Whether the character at `i` is white space as QTextLayout's attributes mark it (a surrogate
// pair read as its code point).
bool isWhiteSpaceAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    // Either half of a pair gives the same answer, so the word loops cannot stop between the two
    // halves. A lone surrogate falls through and counts as no space.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(c, text.at(i + 1)));
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(text.at(i - 1), c));
    return c.isSpace();
}

} // namespace

int InputLine::nextCharacter(int pos) const
{
    const int len = static_cast<int>(m_text.size());
    if (pos >= len)
        return pos;
    for (int reach = ClusterReach;; reach *= 4) {
        // Comparing the reach with what is left of the text keeps the window's end within len.
        const int last = reach >= len - pos ? len : pos + reach;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + pos,
                                   last - pos);
        const qsizetype next = finder.toNextBoundary();
        // A boundary at the window's end may only be the cut, with the cluster going on behind it.
        // It counts only when the window ends with the text; otherwise the window grows fourfold
        // and the search starts again.
        if (next > 0 && (pos + next < last || last == len))
            return pos + static_cast<int>(next);
    }
}

int InputLine::previousCharacter(int pos) const
{
    if (pos <= 0)
        return 0;
    for (int reach = ClusterReach;; reach *= 4) {
        const int first = reach >= pos ? 0 : pos - reach;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + first,
                                   pos - first);
        finder.toEnd();
        const qsizetype previous = finder.toPreviousBoundary();
        // The mirror of nextCharacter: a boundary at 0 is the window's own start, believed only
        // when that is the start of the text.
        if (previous > 0 || first == 0)
            return first + static_cast<int>(qMax<qsizetype>(previous, 0));
    }
}

// The grapheme boundary at `pos` or the one before it: where a window of the text may start.
int InputLine::graphemeAtOrBefore(int pos) const
{
    const int len = static_cast<int>(m_text.size());
    if (pos <= 0 || pos >= len)
        return qBound(0, pos, len);
    // Text on both sides of `pos` decides whether it is a boundary. This window does not grow, so
    // the result lies at most ClusterReach before `pos`.
    const int first = qMax(0, pos - ClusterReach);
    const int last = qMin(len, pos + ClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + first,
                               last - first);
    finder.setPosition(pos - first);
    if (finder.isAtBoundary())
        return pos;
    const qsizetype previous = finder.toPreviousBoundary();
    return first + static_cast<int>(qMax<qsizetype>(previous, 0));
}

// Passes one run of separators or of other characters, then the white space after it. In "foo,
// bar" the stops from 0 are 3, 5 and 8.
int InputLine::nextWord(int pos) const
{
    const int len = static_cast<int>(m_text.size());
    if (pos < 0 || pos >= len)
        return pos;
    if (isWordSeparator(m_text.at(pos))) {
        ++pos;
        while (pos < len && isWordSeparator(m_text.at(pos)))
            ++pos;
    } else {
        while (pos < len && !isWhiteSpaceAt(m_text, pos) && !isWordSeparator(m_text.at(pos)))
            ++pos;
    }
    while (pos < len && isWhiteSpaceAt(m_text, pos))
        ++pos;
    return pos;
}

// Takes the white space first and the run after it, so it lands on a run's start: in "foo, bar"
// from 8 to 5, 3 and 0.
int InputLine::previousWord(int pos) const
{
    if (pos <= 0 || pos > m_text.size())
        return pos;
    while (pos > 0 && isWhiteSpaceAt(m_text, pos - 1))
        --pos;
    // The loop above may have reached 0, where there is no character before to read.
    if (pos && isWordSeparator(m_text.at(pos - 1))) {
        --pos;
        while (pos && isWordSeparator(m_text.at(pos - 1)))
            --pos;
    } else {
        while (pos > 0 && !isWhiteSpaceAt(m_text, pos - 1) && !isWordSeparator(m_text.at(pos - 1)))
            --pos;
    }
    return pos;
}

void InputLine::home(bool mark)
{
    moveCursor(0, mark);
}

void InputLine::end(bool mark)
{
    moveCursor(static_cast<int>(m_text.size()), mark);
}

void InputLine::cursorForward(bool mark, int steps)
{
    int c = m_cursor;
    while (steps-- > 0)
        c = nextCharacter(c);
    moveCursor(c, mark);
}

void InputLine::cursorBackward(bool mark, int steps)
{
    int c = m_cursor;
    while (steps-- > 0)
        c = previousCharacter(c);
    moveCursor(c, mark);
}

void InputLine::cursorWordForward(bool mark)
{
    moveCursor(nextWord(m_cursor), mark);
}

void InputLine::cursorWordBackward(bool mark)
{
    moveCursor(previousWord(m_cursor), mark);
}

void InputLine::selectWordAt(int cursor)
{
    // One past the character, so that previousWord stays in its word: in "foo bar" a cursor of 4
    // gives start 4, where searching from 4 itself would give 0.
    int next = cursor + 1;
    if (next > m_text.size())
        --next;
    const int start = previousWord(next);
    moveCursor(start, false);
    int end = nextWord(start);
    // nextWord also passed the white space behind the word. It is trimmed back no further than
    // `cursor`: in "foo  bar", with two spaces, a cursor of 4 selects 0 to 4.
    while (end > cursor && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(end, true);
}
