#include "InputLine.h"

#include "InputLineAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <limits>

namespace {

// A text this short is laid out whole, as a QLineEdit lays it out, so that it scrolls to the
// pixel as a QLineEdit does; a longer one only in a window around what shows.
constexpr int WholeText = 4096;
// The window's first reach either side of the view and the caret, grown fourfold until the box
// is filled, and its bound (a run of characters without width fills nothing).
// How far a grapheme search looks at first (a cluster longer than this is looked for further).
constexpr int ClusterReach = 64;
// A caret this far from the view (End, undo far off) starts the view afresh at the caret.
constexpr int FarChars = 2048;
constexpr int WindowReach = 256;
constexpr int MaxReach = (InputLine::MaxLaidOut - FarChars) / 2 - 2 * ClusterReach;
// What an input method reads around the caret.
constexpr int SurroundingReach = 1024;
// QLineEdit's own margins between the frame's contents and the text.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;
constexpr int MaxLength = std::numeric_limits<int>::max();

bool isLineBreak(char16_t c)
{
    // The characters that end a line (Unicode's mandatory breaks): LF, VT, FF, CR, NEL, LS, PS.
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Shown as a QLineEdit shows them: a control character as a space, so that no font draws a box.
void showControlsAsSpaces(QString &shown)
{
    for (QChar &c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u' ';
    }
}

// Word rules as QTextLayout's SkipWords move reads them.
bool isWordSeparator(QChar c)
{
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
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(c, text.at(i + 1)));
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(text.at(i - 1), c));
    return c.isSpace();
}

// Which keyboard scheme the platform's key bindings are: only Windows binds Alt+Shift+Backspace
// to Redo, only X11 Ctrl+Shift+Insert to Paste (QLineEdit asks the platform theme itself).
bool windowsScheme()
{
    static const bool windows
        = QKeySequence::keyBindings(QKeySequence::Redo)
              .contains(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
    return windows;
}

bool x11Scheme()
{
    static const bool x11 = QKeySequence::keyBindings(QKeySequence::Paste)
                                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    return x11;
}

QString withShortcut(const QString &caption, QKeySequence::StandardKey key)
{
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return caption;
    return caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

QString lineEditText(const char *source)
{
    return QCoreApplication::translate("QLineEdit", source);
}

} // namespace

InputLine::InputLine(QWidget *parent)
    : QWidget(parent)
{
    installInputLineAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_KeyCompression);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect);
    setCursor(Qt::IBeamCursor);
    setInputMethodHints(Qt::ImhNoPredictiveText);
    m_layout.setCacheEnabled(true);
}

InputLine::~InputLine() = default;

QString InputLine::oneLine(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !isLineBreak(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text; // shared, not copied: the usual case, and a large paste's
    QString one;
    one.reserve(text.size());
    one.append(QStringView(text).first(i));
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) {
            one.append(QChar(c));
            continue;
        }
        one.append(u' ');
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return one;
}

// ---- Text, caret and selection ----

void InputLine::setText(const QString &text)
{
    internalSetText(oneLine(text));
}

void InputLine::clear()
{
    m_selStart = 0;
    m_selEnd = m_text.size();
    removeSelectedText();
    separate();
    finishChange(false);
}

void InputLine::internalSetText(const QString &text)
{
    const QString oldText = m_text;
    internalDeselect();
    QGuiApplication::inputMethod()->reset();
    m_preedit.clear();
    m_text = text.size() > MaxLength ? text.left(MaxLength) : text;
    m_history.clear();
    m_undoState = 0;
    m_separator = false;
    m_modified = false;
    m_cursor = m_text.size();
    m_textDirty = oldText.size() != m_text.size() || oldText.constData() != m_text.constData()
        ? oldText != m_text
        : false;
    const bool changed = m_textDirty;
    finishChange(false);
    if (changed) {
        if (oldText.isEmpty()) {
            QAccessibleTextInsertEvent event(this, 0, m_text);
            event.setCursorPosition(m_cursor);
            QAccessible::updateAccessibility(&event);
        } else if (m_text.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, 0, oldText);
            event.setCursorPosition(m_cursor);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, 0, oldText, m_text);
            event.setCursorPosition(m_cursor);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void InputLine::setCursorPosition(int position)
{
    if (position < 0 || position > m_text.size())
        return;
    moveCursor(position, false);
}

int InputLine::cursorPositionAt(const QPoint &pos)
{
    return xToPos(pos.x());
}

QString InputLine::selectedText() const
{
    return hasSelectedText() ? m_text.mid(m_selStart, m_selEnd - m_selStart) : QString();
}

void InputLine::setSelection(int start, int length)
{
    commitPreedit();
    if (start < 0 || start > m_text.size())
        return;
    if (length > 0) {
        if (start == m_selStart && start + length == m_selEnd && m_cursor == m_selEnd)
            return;
        m_selStart = start;
        m_selEnd = static_cast<int>(qMin<qsizetype>(qsizetype(start) + length, m_text.size()));
        m_cursor = m_selEnd;
    } else if (length < 0) {
        if (start == m_selEnd && start + length == m_selStart && m_cursor == m_selStart)
            return;
        m_selStart = qMax(start + length, 0);
        m_selEnd = start;
        m_cursor = m_selStart;
    } else if (m_selStart != m_selEnd) {
        m_selStart = m_selEnd = 0;
        m_cursor = start;
    } else {
        m_cursor = start;
        emitCursorPositionChanged();
        return;
    }
    invalidateView();
    emit selectionChanged();
    emitCursorPositionChanged();
}

void InputLine::selectAll()
{
    m_selStart = m_selEnd = m_cursor = 0;
    moveCursor(m_text.size(), true);
}

void InputLine::deselect()
{
    internalDeselect();
    finishChange();
}

void InputLine::internalDeselect()
{
    m_selDirty |= m_selEnd > m_selStart;
    m_selStart = m_selEnd = 0;
    invalidateView();
}

void InputLine::moveCursor(int pos, bool mark)
{
    commitPreedit();
    if (pos != m_cursor)
        separate();
    if (mark) {
        int anchor;
        if (m_selEnd > m_selStart && m_cursor == m_selStart)
            anchor = m_selEnd;
        else if (m_selEnd > m_selStart && m_cursor == m_selEnd)
            anchor = m_selStart;
        else
            anchor = m_cursor;
        m_selStart = qMin(anchor, pos);
        m_selEnd = qMax(anchor, pos);
    } else {
        internalDeselect();
    }
    m_cursor = pos;
    invalidateView();
    if (mark || m_selDirty) {
        m_selDirty = false;
        emit selectionChanged();
    }
    emitCursorPositionChanged();
}

void InputLine::emitCursorPositionChanged()
{
    if (m_cursor == m_lastCursor)
        return;
    const int old = m_lastCursor;
    m_lastCursor = m_cursor;
    emit cursorPositionChanged(old, m_cursor);
    updateMicroFocus();
    if (!hasSelectedText()) {
        QAccessibleTextCursorEvent event(this, m_cursor);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- Editing, with QLineEdit's undo history ----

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
    addCommand({Kind::Insert, pos, s});
    m_cursor = pos + static_cast<int>(s.size());
    m_textDirty = true;
}

void InputLine::internalDelete(bool wasBackspace, int length)
{
    if (m_cursor >= m_text.size() || length <= 0)
        return;
    if (hasSelectedText())
        addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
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
    if (m_cursor == m_lastCursor)
        updateMicroFocus();
    emitCursorPositionChanged();
    update();
}

void InputLine::cut()
{
    if (hasSelectedText()) {
        copy();
        del();
    }
}

void InputLine::copy() const
{
    copyTo(QClipboard::Clipboard);
}

void InputLine::copyTo(QClipboard::Mode mode) const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected, mode);
}

void InputLine::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void InputLine::pasteFrom(QClipboard::Mode mode)
{
    const QString clip = QGuiApplication::clipboard()->text(mode);
    if (!clip.isEmpty() || hasSelectedText()) {
        separate();
        insert(clip);
        separate();
    }
}

void InputLine::commitPreedit()
{
    if (!composing())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!composing())
        return;
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
    invalidateView();
}

// ---- Moving by characters and words ----

int InputLine::nextCharacter(int pos) const
{
    const int len = static_cast<int>(m_text.size());
    if (pos >= len)
        return pos;
    for (int reach = ClusterReach;; reach *= 4) {
        const int last = reach >= len - pos ? len : pos + reach;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + pos,
                                   last - pos);
        const qsizetype next = finder.toNextBoundary();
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

int InputLine::previousWord(int pos) const
{
    if (pos <= 0 || pos > m_text.size())
        return pos;
    while (pos > 0 && isWhiteSpaceAt(m_text, pos - 1))
        --pos;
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
    int next = cursor + 1;
    if (next > m_text.size())
        --next;
    const int start = previousWord(next);
    moveCursor(start, false);
    int end = nextWord(start);
    while (end > cursor && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(end, true);
}

// ---- Keys ----

bool InputLine::isAcceptableInput(const QKeyEvent *event) const
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift are shortcuts; AltGr (Ctrl+Alt) types.
    if (event->modifiers() == Qt::ControlModifier
        || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

void InputLine::processShortcutOverride(QKeyEvent *ke)
{
    if (ke == QKeySequence::Copy || ke == QKeySequence::MoveToNextWord
        || ke == QKeySequence::MoveToPreviousWord || ke == QKeySequence::MoveToStartOfLine
        || ke == QKeySequence::MoveToEndOfLine || ke == QKeySequence::MoveToStartOfDocument
        || ke == QKeySequence::MoveToEndOfDocument || ke == QKeySequence::SelectNextWord
        || ke == QKeySequence::SelectPreviousWord || ke == QKeySequence::SelectStartOfLine
        || ke == QKeySequence::SelectEndOfLine || ke == QKeySequence::SelectStartOfBlock
        || ke == QKeySequence::SelectEndOfBlock || ke == QKeySequence::SelectStartOfDocument
        || ke == QKeySequence::SelectAll || ke == QKeySequence::SelectEndOfDocument) {
        ke->accept();
    } else if (ke == QKeySequence::Paste || ke == QKeySequence::Cut || ke == QKeySequence::Redo
               || ke == QKeySequence::Undo || ke == QKeySequence::DeleteCompleteLine) {
        if (!m_readOnly)
            ke->accept();
    } else if (ke->modifiers() == Qt::NoModifier || ke->modifiers() == Qt::ShiftModifier
               || ke->modifiers() == Qt::KeypadModifier) {
        if (ke->key() < Qt::Key_Escape) {
            if (!m_readOnly)
                ke->accept();
        } else {
            switch (ke->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                if (!m_readOnly)
                    ke->accept();
                break;
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Left:
            case Qt::Key_Right:
                ke->accept();
                break;
            default:
                break;
            }
        }
    }
}

void InputLine::processKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        QGuiApplication::inputMethod()->commit();
        emit returnPressed();
        emit editingFinished();
        event->ignore();
        return;
    }

    bool unknown = false;
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    if (event == QKeySequence::Undo) {
        if (!m_readOnly)
            undo();
    } else if (event == QKeySequence::Redo) {
        if (!m_readOnly)
            redo();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Paste) {
        if (!m_readOnly) {
            const bool selection = x11Scheme() && event->modifiers() == (Qt::CTRL | Qt::SHIFT)
                && event->key() == Qt::Key_Insert;
            pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        }
    } else if (event == QKeySequence::Cut) {
        if (!m_readOnly && hasSelectedText()) {
            copy();
            del();
        }
    } else if (event == QKeySequence::DeleteEndOfLine) {
        if (!m_readOnly) {
            setSelection(m_cursor, static_cast<int>(m_text.size()));
            copy();
            del();
        }
    } else if (event == QKeySequence::MoveToStartOfLine
               || event == QKeySequence::MoveToStartOfBlock) {
        home(false);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock) {
        end(false);
    } else if (event == QKeySequence::SelectStartOfLine
               || event == QKeySequence::SelectStartOfBlock) {
        home(true);
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        end(true);
    } else if (event == QKeySequence::MoveToNextChar) {
        if (hasSelectedText() && !windowsScheme())
            moveCursor(m_selEnd, false);
        else
            ltr ? cursorForward(false) : cursorBackward(false);
    } else if (event == QKeySequence::SelectNextChar) {
        ltr ? cursorForward(true) : cursorBackward(true);
    } else if (event == QKeySequence::MoveToPreviousChar) {
        if (hasSelectedText() && !windowsScheme())
            moveCursor(m_selStart, false);
        else
            ltr ? cursorBackward(false) : cursorForward(false);
    } else if (event == QKeySequence::SelectPreviousChar) {
        ltr ? cursorBackward(true) : cursorForward(true);
    } else if (event == QKeySequence::MoveToNextWord) {
        ltr ? cursorWordForward(false) : cursorWordBackward(false);
    } else if (event == QKeySequence::MoveToPreviousWord) {
        ltr ? cursorWordBackward(false) : cursorWordForward(false);
    } else if (event == QKeySequence::SelectNextWord) {
        ltr ? cursorWordForward(true) : cursorWordBackward(true);
    } else if (event == QKeySequence::SelectPreviousWord) {
        ltr ? cursorWordBackward(true) : cursorWordForward(true);
    } else if (event == QKeySequence::Delete) {
        if (!m_readOnly)
            del();
    } else if (event == QKeySequence::DeleteEndOfWord) {
        if (!m_readOnly) {
            if (!hasSelectedText())
                cursorWordForward(true);
            if (hasSelectedText())
                del();
        }
    } else if (event == QKeySequence::DeleteStartOfWord) {
        if (!m_readOnly) {
            if (!hasSelectedText())
                cursorWordBackward(true);
            if (hasSelectedText())
                del();
        }
    } else if (event == QKeySequence::DeleteCompleteLine) {
        if (!m_readOnly) {
            setSelection(0, static_cast<int>(m_text.size()));
            copy();
            del();
        }
    } else if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Backspace) {
            if (!m_readOnly) {
                cursorWordBackward(true);
                del();
            }
        } else {
            unknown = true;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        if (!m_readOnly)
            backspace();
    } else {
        unknown = true;
    }

    if (event->key() == Qt::Key_Direction_L || event->key() == Qt::Key_Direction_R) {
        setLayoutDirection(event->key() == Qt::Key_Direction_L ? Qt::LeftToRight : Qt::RightToLeft);
        unknown = false;
    }

    if (unknown && !m_readOnly && isAcceptableInput(event)) {
        insert(event->text());
        event->accept();
        return;
    }
    if (unknown) {
        event->ignore();
        return;
    }
    if (QGuiApplication::clipboard()->supportsSelection())
        copyTo(QClipboard::Selection);
    event->accept();
}

bool InputLine::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        processShortcutOverride(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void InputLine::keyPressEvent(QKeyEvent *event)
{
    processKey(event);
    if (event->isAccepted())
        resetBlink();
}

// ---- Mouse ----

int InputLine::xToPos(int widgetX, QTextLine::CursorPosition how)
{
    ensureView();
    const QRect line = lineRect();
    return posAt(widgetX - line.x() + m_hscroll, how);
}

void InputLine::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    const QPoint point = event->position().toPoint();
    if (m_tripleClickTimer.isActive()
        && (point - m_tripleClick).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    m_mousePressed = event->button() == Qt::LeftButton;
    const bool mark = event->modifiers() & Qt::ShiftModifier;
    moveCursor(xToPos(point.x()), mark);
    update();
}

void InputLine::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_mousePressed)
        return;
    // A drag past either edge takes the caret beyond what shows; the view follows it there,
    // as a QLineEdit's does.
    moveCursor(xToPos(event->position().toPoint().x()), true);
    update();
}

void InputLine::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_mousePressed = false;
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() == Qt::LeftButton) {
        copyTo(QClipboard::Selection);
    } else if (!m_readOnly && event->button() == Qt::MiddleButton) {
        deselect();
        insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void InputLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    selectWordAt(xToPos(point.x()));
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_tripleClick = point;
}

// ---- Focus, menus, input methods, timers ----

void InputLine::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason) {
        if (!hasSelectedText())
            selectAll();
    }
    resetBlink();
    update();
    QWidget::focusInEvent(event);
}

void InputLine::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    if (reason != Qt::PopupFocusReason
        || !(QApplication::activePopupWidget()
             && QApplication::activePopupWidget()->parentWidget() == this))
        emit editingFinished();
    update();
    QWidget::focusOutEvent(event);
}

QMenu *InputLine::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [menu](const QString &caption, const char *icon, bool enabled) {
        QAction *action = menu->addAction(caption);
        action->setEnabled(enabled);
        action->setObjectName(QString::fromLatin1(icon));
        if (QIcon::hasThemeIcon(QString::fromLatin1(icon)))
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        return action;
    };
    if (!m_readOnly) {
        connect(add(withShortcut(lineEditText("&Undo"), QKeySequence::Undo), "edit-undo",
                    isUndoAvailable()),
                &QAction::triggered, this, &InputLine::undo);
        connect(add(withShortcut(lineEditText("&Redo"), QKeySequence::Redo), "edit-redo",
                    isRedoAvailable()),
                &QAction::triggered, this, &InputLine::redo);
        menu->addSeparator();
        connect(add(withShortcut(lineEditText("Cu&t"), QKeySequence::Cut), "edit-cut",
                    hasSelectedText()),
                &QAction::triggered, this, &InputLine::cut);
    }
    connect(add(withShortcut(lineEditText("&Copy"), QKeySequence::Copy), "edit-copy",
                hasSelectedText()),
            &QAction::triggered, this, &InputLine::copy);
    if (!m_readOnly) {
        connect(add(withShortcut(lineEditText("&Paste"), QKeySequence::Paste), "edit-paste",
                    !QGuiApplication::clipboard()->text().isEmpty()),
                &QAction::triggered, this, &InputLine::paste);
        connect(add(lineEditText("Delete"), "edit-delete", !m_text.isEmpty() && hasSelectedText()),
                &QAction::triggered, this, [this] {
                    if (!hasSelectedText())
                        return;
                    QGuiApplication::inputMethod()->reset();
                    removeSelectedText();
                    separate();
                    finishChange();
                });
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    const bool allSelected = m_selStart == 0 && m_selEnd == m_text.size();
    connect(add(withShortcut(lineEditText("Select All"), QKeySequence::SelectAll), "select-all",
                !m_text.isEmpty() && !allSelected),
            &QAction::triggered, this, &InputLine::selectAll);
    return menu;
}

void InputLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void InputLine::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    const bool gettingInput = !event->commitString().isEmpty()
        || event->preeditString() != m_preedit || event->replacementLength() > 0;
    bool cursorChanged = false;
    bool selectionChange = false;
    if (gettingInput)
        removeSelectedText();

    int c = m_cursor; // where the caret is once the commit string is in
    const QString commit = oneLine(event->commitString());
    if (event->replacementStart() <= 0)
        c += static_cast<int>(commit.size())
            - qMin(-event->replacementStart(), event->replacementLength());
    m_cursor = qBound(0, m_cursor + event->replacementStart(), static_cast<int>(m_text.size()));
    if (event->replacementLength()) {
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
            selectionChange |= m_selStart != m_selEnd;
            m_selStart = m_selEnd = 0;
        }
        cursorChanged = true;
    }
    m_preedit = oneLine(event->preeditString());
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
    if (selectionChange)
        emit selectionChanged();
    update();
}

QVariant InputLine::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the caret, not all of it: a box may hold megabytes, and an input method
    // asks at every move.
    const int len = static_cast<int>(m_text.size());
    const int first = qMax(0, m_cursor - SurroundingReach);
    const int last = qMin(len, m_cursor + SurroundingReach);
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
        const int from = qMax(m_selStart, first);
        const int to = qMin(m_selEnd, last);
        return hasSelectedText() && to > from ? m_text.mid(from, to - from) : QString();
    }
    case Qt::ImMaximumTextLength:
        return MaxLength;
    case Qt::ImAnchorPosition:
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

void InputLine::resetBlink()
{
    m_blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && !m_readOnly && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
    updateCursorArea();
}

void InputLine::updateCursorArea()
{
    update();
}

void InputLine::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        updateCursorArea();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void InputLine::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        invalidateView();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void InputLine::resizeEvent(QResizeEvent *event)
{
    invalidateView();
    QWidget::resizeEvent(event);
}

// ---- Properties ----

void InputLine::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidateView();
    update();
}

void InputLine::setTextMargins(const QMargins &margins)
{
    m_textMargins = margins;
    invalidateView();
    updateGeometry();
    update();
}

void InputLine::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    resetBlink();
    {
        QAccessible::State changed;
        changed.readOnly = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void InputLine::setFrame(bool frame)
{
    m_frame = frame;
    update();
}

void InputLine::initStyleOption(QStyleOptionFrame *option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth
        = m_frame ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this) : 0;
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_readOnly)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize InputLine::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = qMax(fm.height(), qMax(14, iconSize - 2)) + 2 * VerticalMargin
        + m_textMargins.top() + m_textMargins.bottom();
    const int w = fm.horizontalAdvance(u'x') * 17 + 2 * HorizontalMargin + m_textMargins.left()
        + m_textMargins.right();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

QSize InputLine::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const int h = fm.height() + qMax(2 * VerticalMargin, fm.leading()) + m_textMargins.top()
        + m_textMargins.bottom();
    const int w = fm.maxWidth() + m_textMargins.left() + m_textMargins.right();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

// ---- The view: a window of the text, laid out ----

QRect InputLine::lineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()
                        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                        .marginsRemoved(m_textMargins);
    const int height = fontMetrics().height();
    int top;
    switch (QStyle::visualAlignment(layoutDirection(), m_alignment) & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - height - VerticalMargin;
        break;
    case Qt::AlignTop:
        top = r.y() + VerticalMargin;
        break;
    default:
        top = r.y() + (r.height() - height + 1) / 2;
        break;
    }
    return QRect(r.x() + HorizontalMargin, top, r.width() - 2 * HorizontalMargin, height);
}

void InputLine::invalidateView()
{
    m_viewDirty = true;
}

std::pair<int, int> InputLine::laidOut() const
{
    ensureView();
    return {m_first, m_last};
}

// Lays out the text's [first, last), with the preedit at the caret when it falls in it.
void InputLine::layOut(int first, int last) const
{
    QString shown = m_text.mid(first, last - first);
    QList<QTextLayout::FormatRange> formats;
    if (composing() && m_cursor >= first && m_cursor <= last) {
        shown.insert(m_cursor - first, m_preedit);
        for (QTextLayout::FormatRange range : m_preeditFormats) {
            range.start += m_cursor - first;
            formats.append(range);
        }
    }
    showControlsAsSpaces(shown);
    m_layout.clearLayout();
    m_layout.setText(shown);
    m_layout.setFont(font());
    QTextOption option = m_layout.textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setFormats(formats);
    m_layout.beginLayout();
    m_layout.createLine();
    m_layout.endLayout();
    m_first = first;
    m_last = last;
}

qreal InputLine::xOf(int textPos) const
{
    int shown = textPos - m_first;
    if (composing() && textPos > m_cursor)
        shown += static_cast<int>(m_preedit.size());
    return m_layout.lineAt(0).cursorToX(shown);
}

int InputLine::posAt(qreal x, QTextLine::CursorPosition how) const
{
    int shown = m_layout.lineAt(0).xToCursor(x, how);
    if (composing() && m_cursor >= m_first && m_cursor <= m_last) {
        const int preeditAt = m_cursor - m_first;
        if (shown > preeditAt)
            shown = qMax(preeditAt, shown - static_cast<int>(m_preedit.size()));
    }
    return m_first + shown;
}

// Chooses the window and the scroll as a QLineEdit scrolls: the caret always shows, moved into
// view by as little as it takes, and the text's end is never left short of the right edge
// while text is hidden on the left.
void InputLine::ensureView() const
{
    if (!m_viewDirty)
        return;
    m_viewDirty = false;
    const int len = static_cast<int>(m_text.size());
    const int width = lineRect().width();
    const int c = m_cursor;
    const auto scrolled = [&](int first, int last, int hs) {
        const QTextLine line = m_layout.lineAt(0);
        const int natural = qRound(line.naturalTextWidth());
        const int used = last == len ? natural + 1 : std::numeric_limits<int>::max();
        const int cix = qRound(line.cursorToX(c - first + (composing() ? m_preeditCursor : 0)));
        if (used <= width && first == 0)
            hs = 0;
        else if (cix - hs >= width)
            hs = cix - width + 1;
        else if (cix - hs < 0 && hs < used)
            hs = cix;
        else if (used - hs < width)
            hs = used - width + 1;
        else if (first == 0)
            hs = qMax(0, hs);
        return hs;
    };

    if (len <= WholeText) {
        layOut(0, len);
        m_hscroll = qMax(0, scrolled(0, len, m_hscroll));
    } else {
        int anchor = qBound(0, m_leftChar, len);
        int offset = m_leftOffset;
        if (std::abs(c - anchor) > FarChars) {
            anchor = c;
            offset = 0;
        }
        int back = WindowReach;
        int forward = WindowReach;
        int hs = 0;
        for (;;) {
            const int low = qMin(anchor, c);
            const int high = qMax(anchor, c);
            const int first = graphemeAtOrBefore(qMax(0, low - back));
            int last = high + forward >= len ? len : graphemeAtOrBefore(high + forward);
            if (last <= high)
                last = nextCharacter(high);
            layOut(first, last);
            hs = scrolled(first, last, qRound(xOf(anchor)) + offset);
            const int natural = qRound(m_layout.lineAt(0).naturalTextWidth());
            const bool needLeft = first > 0 && hs < 0;
            const bool needRight = last < len && natural - hs < width;
            if ((!needLeft || back == MaxReach) && (!needRight || forward == MaxReach))
                break;
            if (needLeft)
                back = qMin(back * 4, MaxReach);
            if (needRight)
                forward = qMin(forward * 4, MaxReach);
        }
        m_hscroll = m_first == 0 ? qMax(0, hs) : hs;
    }
    // Where the view stays while the text changes: the character at its left edge.
    const int left = posAt(m_hscroll, QTextLine::CursorOnCharacter);
    m_leftChar = left;
    m_leftOffset = m_hscroll - qRound(xOf(left));
}

QRect InputLine::rectForPos(int textPos) const
{
    ensureView();
    const QTextLine line = m_layout.lineAt(0);
    int shown = textPos - m_first;
    if (composing() && textPos >= m_cursor)
        shown += textPos == m_cursor ? m_preeditCursor : static_cast<int>(m_preedit.size());
    const int cix = qRound(line.cursorToX(qBound(0, shown, m_layout.text().size())));
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    const QRect r = lineRect();
    const int dy = r.y() - qRound(line.ascent()) + fontMetrics().ascent();
    return QRect(cix - 5, 0, cursorWidth + 9, qRound(line.height()) + 1)
        .translated(r.x() - m_hscroll, dy);
}

QRect InputLine::cursorRect() const
{
    return rectForPos(m_cursor);
}

void InputLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);

    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(m_textMargins);
    p.setClipRect(contents);
    ensureView();
    const QRect line = lineRect();
    const QFontMetrics fm = fontMetrics();
    const QTextLine textLine = m_layout.lineAt(0);
    // The baseline stays put whatever scripts the window holds.
    const QPointF topLeft
        = line.topLeft() - QPoint(m_hscroll, qRound(textLine.ascent()) - fm.ascent());
    const QPalette pal = palette();
    p.setPen(pal.text().color());

    QList<QTextLayout::FormatRange> selections;
    const int from = qMax(m_selStart, m_first);
    const int to = qMin(m_selEnd, m_last);
    if (hasSelectedText() && to > from) {
        QTextLayout::FormatRange range;
        const int shift = composing() && from > m_cursor ? static_cast<int>(m_preedit.size()) : 0;
        range.start = from - m_first + shift;
        range.length = to - from;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    m_layout.draw(&p, topLeft, selections, contents);

    const bool cursorVisible = hasFocus()
        && ((!hasSelectedText() && !composing())
            || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this));
    if (cursorVisible && !m_readOnly && m_blinkOn && !m_hideCursor) {
        int shown = m_cursor - m_first + (composing() ? m_preeditCursor : 0);
        m_layout.drawCursor(&p, topLeft, shown,
                            style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
    }
}
