// The keys of a log box, as a text box reads them: which keys move the caret, by what step, and
// where it goes (the part of LogControl that handles keys).

#include "LogControl.h"

#include <QKeyEvent>
#include <QTextLayout>

bool LogControl::keyPress(QKeyEvent *event, const std::function<int(int)> &page)
{
    const Change change(this);
    if (event == QKeySequence::Copy) {
        copy();
        return true;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        copyToSelectionClipboard();
        return true;
    }
    bool handled = false;
    bool vertical = false;
    const Position to = movedByKey(event, &handled, &vertical, page);
    if (!handled)
        return false;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const std::optional<qreal> verticalX = vertical ? m_verticalX : std::nullopt;
    moveCaretTo(clamped(to), extend);
    m_verticalX = verticalX;
    if (extend)
        copyToSelectionClipboard();
    return true;
}

LogControl::Position LogControl::verticalMove(Position from, int rows)
{
    // Up and Down in a row keep to the place across where the first of them started, as in
    // a text box, however short or indented the rows between.
    if (!m_verticalX) {
        const QTextLine start = m_layout.line(from.line)->lineForTextPosition(int(from.column));
        m_verticalX = start.cursorToX(int(from.column));
    }
    return m_layout.rowsFrom(from, rows, *m_verticalX);
}

LogControl::Position LogControl::movedByKey(QKeyEvent *event, bool *handled, bool *vertical,
                                            const std::function<int(int)> &page)
{
    using K = QKeySequence;
    enum class Step { Character, Word, Row, RowEdge, Page, Text };
    static constexpr struct
    {
        K::StandardKey move;
        K::StandardKey select;
        Step step;
        int direction;
    } keys[] = {
        {K::MoveToNextChar, K::SelectNextChar, Step::Character, 1},
        {K::MoveToPreviousChar, K::SelectPreviousChar, Step::Character, -1},
        {K::MoveToNextWord, K::SelectNextWord, Step::Word, 1},
        {K::MoveToPreviousWord, K::SelectPreviousWord, Step::Word, -1},
        {K::MoveToNextLine, K::SelectNextLine, Step::Row, 1},
        {K::MoveToPreviousLine, K::SelectPreviousLine, Step::Row, -1},
        {K::MoveToStartOfLine, K::SelectStartOfLine, Step::RowEdge, -1},
        {K::MoveToEndOfLine, K::SelectEndOfLine, Step::RowEdge, 1},
        {K::MoveToNextPage, K::SelectNextPage, Step::Page, 1},
        {K::MoveToPreviousPage, K::SelectPreviousPage, Step::Page, -1},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, Step::Text, -1},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, Step::Text, 1},
    };
    const Position at = m_caret;
    for (const auto &key : keys) {
        if (!event->matches(key.move) && !event->matches(key.select))
            continue;
        *handled = true;
        const bool forward = key.direction > 0;
        QTextLayout *l = m_layout.line(at.line);
        const int column = int(at.column);
        switch (key.step) {
        case Step::Character:
            // Left or Right with a selection, not extending it: the caret goes to the
            // selection's edge on that side, as in a text box.
            if (hasSelection() && event->matches(key.move))
                return forward ? selection().second : selection().first;
            Q_FALLTHROUGH();
        case Step::Word: {
            const auto mode
                = key.step == Step::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
            if (forward && column < l->text().size())
                return {at.line, l->nextCursorPosition(column, mode)};
            if (!forward && column > 0)
                return {at.line, l->previousCursorPosition(column, mode)};
            // Past a line end to the next line; past the place where two rows of a long line
            // meet, a character on, since that place is one.
            if (forward) {
                if (at.line + 1 >= m_lines->lineCount())
                    return at;
                if (!m_lines->continues(at.line + 1))
                    return {at.line + 1, 0};
                return {at.line + 1, m_layout.line(at.line + 1)->nextCursorPosition(0, mode)};
            }
            if (at.line == 0)
                return at;
            const auto length = int(m_lines->lineLength(at.line - 1));
            if (!m_lines->continues(at.line))
                return {at.line - 1, length};
            return {at.line - 1, m_layout.line(at.line - 1)->previousCursorPosition(length, mode)};
        }
        case Step::Row:
            *vertical = true;
            return verticalMove(at, key.direction);
        case Step::RowEdge: {
            const QTextLine row = l->lineForTextPosition(column);
            if (!forward)
                return {at.line, row.textStart()};
            qsizetype end = row.textStart() + row.textLength();
            // A wrapped row ends before the space it was broken at, as in a text box.
            if (row.lineNumber() + 1 < l->lineCount() && end > row.textStart()
                && l->text().at(end - 1).isSpace())
                --end;
            return {at.line, end};
        }
        case Step::Page: {
            // The view moves by the rows that show whole (the first row that did not becomes
            // the top), and the caret with it, keeping its place on screen.
            const int rows = page(key.direction);
            *vertical = true;
            return verticalMove(at, key.direction * rows);
        }
        case Step::Text:
            return forward ? endPosition() : Position {};
        }
    }
    return at;
}
