// Editing the text, with QLineEdit's undo history: inserts, deletions, undo and redo, and what
// a change emits.

#include "InputLine.h"
#include "InputLineLimits.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>

using InputLineLimits::MaxLength;

// The first m_undoState entries of m_history are what undo can take back; those after them are
// what redo can apply. A new command drops that redo tail, so after an undo and fresh typing there
// is nothing to redo. A pending m_separator becomes an entry here and not when it is asked for, so
// it is not stored at the front of the history or straight after another Separator.
void InputLine::addCommand(Command command)
{
    m_history.erase(m_history.begin() + m_undoState, m_history.end());
    if (m_separator && m_undoState && m_history[m_undoState - 1].kind != Kind::Separator)
        m_history.push_back({Kind::Separator, m_cursor, {}, m_selStart, m_selEnd});
    m_separator = false;
    m_history.push_back(std::move(command));
    m_undoState = static_cast<int>(m_history.size());
}

void InputLine::internalInsert(const QString &text)
{
    // What would take the text past MaxLength is cut off. With no room left the insert does
    // nothing and records nothing.
    const qsizetype room = MaxLength - m_text.size();
    const QString s = text.size() > room ? text.left(room) : text;
    if (s.isEmpty())
        return;
    if (hasSelectedText())
        addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    {
        QAccessibleTextInsertEvent event(this, m_cursor, s);
        QAccessible::updateAccessibility(&event);
    }
    m_text.insert(m_cursor, s);
    // QLineEdit's separator before an insert records the caret after its first character.
    const int pos = m_cursor++;
    // addCommand stores m_cursor in any Separator it writes, so the caret moves in two steps:
    // inserting "abc" at 4 puts 4 in the Insert, 5 in such a Separator, and leaves the caret at 7.
    addCommand({Kind::Insert, pos, s});
    m_cursor = pos + static_cast<int>(s.size());
    m_textDirty = true;
}

// Deletes forward from m_cursor and leaves the caret there, so backspace() steps back before it
// calls this. wasBackspace changes just the kind recorded, and with it where undo puts the caret:
// after the restored text for Remove, before it for Delete.
void InputLine::internalDelete(bool wasBackspace, int length)
{
    if (m_cursor >= m_text.size() || length <= 0)
        return;
    if (hasSelectedText())
        addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    // mid() stops at the end of the text, so the history holds what is really removed even if
    // length reaches further.
    const QString removed = m_text.mid(m_cursor, length);
    addCommand({wasBackspace ? Kind::Remove : Kind::Delete, m_cursor, removed});
    {
        QAccessibleTextRemoveEvent event(this, m_cursor, removed);
        QAccessible::updateAccessibility(&event);
    }
    m_text.remove(m_cursor, length);
    m_textDirty = true;
}

void InputLine::removeSelectedText()
{
    if (m_selStart >= m_selEnd || m_selEnd > m_text.size())
        return;
    separate();
    // Recorded before the deletion: undo walks backwards, so the text is back in place by the time
    // this selection is restored.
    addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    const QString removed = m_text.mid(m_selStart, m_selEnd - m_selStart);
    // A caret inside the selection (at its start) comes back there on undo, one at its end
    // at the end: QLineEdit's DeleteSelection and RemoveSelection.
    const bool caretInside = m_selStart <= m_cursor && m_cursor < m_selEnd;
    addCommand({caretInside ? Kind::DeleteSelection : Kind::RemoveSelection, m_selStart, removed});
    {
        QAccessibleTextRemoveEvent event(this, m_selStart, removed);
        QAccessible::updateAccessibility(&event);
    }
    m_text.remove(m_selStart, m_selEnd - m_selStart);
    // A caret at or before the start of the selection stays. With 2 to 5 selected, a caret at 5
    // goes to 5 - (5 - 2) = 2 and one at 8 to 8 - 3 = 5. This reads the selection, so it must come
    // before internalDeselect().
    if (m_cursor > m_selStart)
        m_cursor -= qMin(m_cursor, m_selEnd) - m_selStart;
    internalDeselect();
    m_textDirty = true;
}

void InputLine::insert(const QString &text)
{
    removeSelectedText();
    internalInsert(oneLine(text));
    finishChange();
}

void InputLine::backspace()
{
    if (hasSelectedText()) {
        removeSelectedText();
    } else if (m_cursor) {
        --m_cursor;
        int length = 1;
        // A surrogate pair goes as a whole, or half a character would stay behind. With a pair at
        // 4 and 5 and the caret at 6, the caret ends at 4 and two units are deleted.
        if (m_cursor > 0 && m_text.at(m_cursor).isLowSurrogate()
            && m_text.at(m_cursor - 1).isHighSurrogate()) {
            --m_cursor;
            length = 2;
        }
        internalDelete(true, length);
    }
    finishChange();
}

void InputLine::del()
{
    if (hasSelectedText())
        removeSelectedText();
    else
        internalDelete(false, nextCharacter(m_cursor) - m_cursor);
    finishChange();
}

void InputLine::internalUndo()
{
    if (!isUndoAvailable())
        return;
    // Cleared first, so a selection is left afterwards only if a SetSelection command brings one
    // back.
    internalDeselect();
    while (m_undoState) {
        const Command &cmd = m_history[--m_undoState];
        const int n = static_cast<int>(cmd.text.size());
        switch (cmd.kind) {
        case Kind::Insert:
            m_text.remove(cmd.pos, n);
            m_cursor = cmd.pos;
            break;
        case Kind::SetSelection:
            m_selStart = cmd.selStart;
            m_selEnd = cmd.selEnd;
            m_cursor = cmd.pos;
            break;
        case Kind::Remove:
        case Kind::RemoveSelection:
            m_text.insert(cmd.pos, cmd.text);
            m_cursor = cmd.pos + n;
            break;
        case Kind::Delete:
        case Kind::DeleteSelection:
            m_text.insert(cmd.pos, cmd.text);
            m_cursor = cmd.pos;
            break;
        case Kind::Separator:
            continue;
        }
        // Commands of one kind in a row are undone together: after one Insert the loop goes on to
        // an Insert before it. The tests with < rely on the order in which Kind declares its
        // values, so reordering them changes where an undo stops.
        if (m_undoState) {
            const Kind next = m_history[m_undoState - 1].kind;
            if (next != cmd.kind && next < Kind::RemoveSelection
                && (cmd.kind < Kind::RemoveSelection || next == Kind::Separator))
                break;
        }
    }
    m_textDirty = true;
    invalidateView();
    emitCursorPositionChanged();
}

void InputLine::internalRedo()
{
    if (!isRedoAvailable())
        return;
    internalDeselect();
    const int size = static_cast<int>(m_history.size());
    while (m_undoState < size) {
        const Command &cmd = m_history[m_undoState++];
        const int n = static_cast<int>(cmd.text.size());
        switch (cmd.kind) {
        case Kind::Insert:
            m_text.insert(cmd.pos, cmd.text);
            m_cursor = cmd.pos + n;
            break;
        // Undo skips a Separator, but redo takes the caret and selection stored in it.
        case Kind::SetSelection:
        case Kind::Separator:
            m_selStart = cmd.selStart;
            m_selEnd = cmd.selEnd;
            m_cursor = cmd.pos;
            break;
        case Kind::Remove:
        case Kind::Delete:
        case Kind::RemoveSelection:
        case Kind::DeleteSelection:
            m_text.remove(cmd.pos, n);
            m_selStart = cmd.selStart;
            m_selEnd = cmd.selEnd;
            m_cursor = cmd.pos;
            break;
        }
        // A Separator ahead does not stop the loop; it is applied in the same redo. Here too the
        // tests depend on the order of Kind.
        if (m_undoState < size) {
            const Kind next = m_history[m_undoState].kind;
            if (next != cmd.kind && cmd.kind < Kind::RemoveSelection && next != Kind::Separator
                && (next < Kind::RemoveSelection || cmd.kind == Kind::Separator))
                break;
        }
    }
    m_textDirty = true;
    invalidateView();
    emitCursorPositionChanged();
}

void InputLine::undo()
{
    QGuiApplication::inputMethod()->reset();
    internalUndo();
    // Parts the next edit from the commands still in the history, so that a later undo does not
    // take both as one run.
    separate();
    finishChange();
}

void InputLine::redo()
{
    QGuiApplication::inputMethod()->reset();
    internalRedo();
    finishChange();
}

void InputLine::finishChange(bool edited)
{
    if (m_textDirty) {
        // Cleared before the signals go out, so a slot that edits the text again sets the flag
        // afresh and its change is not lost.
        m_textDirty = false;
        m_modified = true;
        invalidateView();
        if (edited)
            emit textEdited(m_text);
        emit textChanged(m_text);
    }
    if (m_selDirty) {
        m_selDirty = false;
        emit selectionChanged();
    }
    // Text can change while the caret stays, as after Delete, and the input method must still be
    // told to read it again.
    if (m_cursor == m_lastCursor)
        updateMicroFocus();
    emitCursorPositionChanged();
    update();
}
