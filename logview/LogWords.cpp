/*
 * Finds word bounds in a laid-out line: going back is left to Qt's layout, going forward scans for
 * spaces and the characters of isSeparator, and wordAt starts the second from the result of the
 * first.
 */
#include "LogWords.h"

#include <QTextLayout>

namespace LogWords {

namespace {

// The characters that a text box takes as words of their own between letters.
bool isSeparator(QChar c)
{
    // An underscore is not listed, so a_b stays one word.
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u'?':
    case u'!':
    case u'@':
    case u'#':
    case u'$':
    case u':':
    case u';':
    case u'-':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'=':
    case u'/':
    case u'+':
    case u'%':
    case u'&':
    case u'^':
    case u'*':
    case u'\'':
    case u'"':
    case u'`':
    case u'~':
    case u'|':
    case u'\\':
        return true;
    default:
        return false;
    }
}

} // namespace

qsizetype startOfWord(const QTextLayout &layout, qsizetype column)
{
    const QString &text = layout.text();
    if (column <= 0)
        return 0;
    if (column >= text.size()) {
        const QChar before = text.at(text.size() - 1);
        if (before.isSpace() || isSeparator(before))
            return text.size();
        return layout.previousCursorPosition(int(text.size()), QTextLayout::SkipWords);
    }
    // Asked from one past the column, so that a word's first character finds its own word: in "foo
    // bar" column 4 asks from 5 and stays at 4, where asking from 4 would give 0.
    return layout.previousCursorPosition(int(column + 1), QTextLayout::SkipWords);
}

qsizetype endOfWord(QStringView text, qsizetype column)
{
    if (column >= text.size())
        return column;
    if (isSeparator(text.at(column))) {
        while (++column < text.size() && isSeparator(text.at(column))) { }
        return column;
    }
    while (column < text.size() && !text.at(column).isSpace() && !isSeparator(text.at(column)))
        ++column;
    return column;
}

// On the space of "foo bar", column 3, the start is 0 and the end 3, so foo is selected.
std::pair<qsizetype, qsizetype> wordAt(const QTextLayout &layout, qsizetype column)
{
    const qsizetype start = startOfWord(layout, column);
    return {start, endOfWord(layout.text(), start)};
}

} // namespace LogWords
