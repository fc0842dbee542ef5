// Input methods: the text they compose (the preedit, shown at the caret but not in the text until
// committed), what they commit, and what they read of the text.

#include "InputLine.h"
#include "InputLineLimits.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

namespace {

using InputLineLimits::MaxLength;

// How far an input method reads either side of the caret, in UTF-16 code units.
constexpr int SurroundingReach = 1024;

} // namespace

void InputLine::commitPreedit()
{
    if (!composing())
        return;
    // The input method may answer with an event that inputMethodEvent handles before this returns,
    // which leaves no preedit. If it does not, the composed text is dropped below, not inserted.
    QGuiApplication::inputMethod()->commit();
    if (!composing())
        return;
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    invalidateView();
}

void InputLine::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    // An event that carries just attributes, such as a new selection, is not input: it must not
    // delete the selected text or report a change of the text.
    const bool gettingInput = !event->commitString().isEmpty()
        || event->preeditString() != m_preedit || event->replacementLength() > 0;
    bool cursorChanged = false;
    bool selectionChange = false;
    if (gettingInput)
        removeSelectedText();

    int c = m_cursor; // where the caret is once the commit string is in
    const QString commit = oneLine(event->commitString());
    // c matters when nothing is committed. With the caret at 10, a replacement start of -3 and a
    // length of 2, units 7 and 8 go and c is 10 - min(3, 2) = 8, still after the unit that stood
    // before the caret. A replacement that starts after the caret leaves c alone.
    if (event->replacementStart() <= 0)
        c += static_cast<int>(commit.size())
            - qMin(-event->replacementStart(), event->replacementLength());
    m_cursor = qBound(0, m_cursor + event->replacementStart(), static_cast<int>(m_text.size()));
    if (event->replacementLength()) {
        // The replaced range is made the selection so that removeSelectedText() records it for
        // undo. Both ends are clamped to the text.
        m_selStart = m_cursor;
        m_selEnd = qMin(m_selStart + event->replacementLength(), static_cast<int>(m_text.size()));
        removeSelectedText();
    }
    if (!commit.isEmpty()) {
        internalInsert(commit);
        cursorChanged = true;
    } else {
        m_cursor = qBound(0, c, static_cast<int>(m_text.size()));
    }
    // Runs after the commit, so the offsets are clamped to the length of the new text. The length
    // may be negative: start 8 and length -3 put the caret at 5 and select 5 to 8, once the ends
    // are swapped.
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type != QInputMethodEvent::Selection)
            continue;
        const int len = static_cast<int>(m_text.size());
        m_cursor = qBound(0, a.start + a.length, len);
        if (a.length) {
            m_selStart = qBound(0, a.start, len);
            m_selEnd = m_cursor;
            if (m_selEnd < m_selStart)
                std::swap(m_selStart, m_selEnd);
            selectionChange = true;
        } else {
            // Reports a change only if there was a selection to clear.
            selectionChange |= m_selStart != m_selEnd;
            m_selStart = m_selEnd = 0;
        }
        cursorChanged = true;
    }
    m_preedit = oneLine(event->preeditString());
    // The caret stands at the end of the preedit unless a Cursor attribute places it; one of
    // length 0 hides it.
    m_preeditCursor = static_cast<int>(m_preedit.size());
    m_hideCursor = false;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = a.start;
            m_hideCursor = !a.length;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({a.start, a.length, format});
        }
    }
    invalidateView();
    if (cursorChanged)
        emitCursorPositionChanged();
    else
        updateMicroFocus();
    if (gettingInput)
        finishChange();
    // The attribute loop writes the selection without setting m_selDirty, so finishChange() would
    // not announce it.
    if (selectionChange)
        emit selectionChanged();
    update();
}

QVariant InputLine::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the caret, not all of it: a box may hold megabytes, and an input method
    // asks at every move.
    const int len = static_cast<int>(m_text.size());
    // Offsets given to the input method count from first. With the caret at 5000 in a text of
    // 20000, the window is 3976 to 6024 and ImCursorPosition is 1024, while ImAbsolutePosition
    // stays 5000.
    const int first = qMax(0, m_cursor - SurroundingReach);
    const int last = qMin(len, m_cursor + SurroundingReach);
    // The anchor is the end of the selection away from the caret, or the caret itself when nothing
    // is selected.
    const int anchor
        = hasSelectedText() ? (m_cursor == m_selStart ? m_selEnd : m_selStart) : m_cursor;
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !m_readOnly;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        return rectForPos(anchor);
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return m_cursor;
    case Qt::ImCursorPosition:
        return m_cursor - first;
    case Qt::ImSurroundingText:
        return m_text.mid(first, last - first);
    case Qt::ImCurrentSelection: {
        // A selection can reach out of the window, and just the part inside is returned: of 1000
        // to 5000 with the caret at 5000, that is 3976 to 5000.
        const int from = qMax(m_selStart, first);
        const int to = qMin(m_selEnd, last);
        return hasSelectedText() && to > from ? m_text.mid(from, to - from) : QString();
    }
    case Qt::ImMaximumTextLength:
        return MaxLength;
    case Qt::ImAnchorPosition:
        // An anchor outside the window is moved to its nearer edge, so that it remains a valid
        // offset into ImSurroundingText.
        return qBound(first, anchor, last) - first;
    case Qt::ImHints:
        return QWidget::inputMethodQuery(query);
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImTextBeforeCursor:
        return m_text.mid(first, m_cursor - first);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_cursor, last - m_cursor);
    default:
        return QWidget::inputMethodQuery(query);
    }
}
