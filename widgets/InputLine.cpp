// The box's text, its caret and its selection, and its properties: what the other files of
// InputLine edit (InputLineEditing), move by characters and words (InputLineMoves), take from keys
// (InputLineKeys), from the mouse, focus, the menu and the clipboard (InputLineMouse) and from
// input methods (InputLineInputMethod), lay out (InputLineView) and paint (InputLinePaint).

#include "InputLine.h"

#include "InputLineAccessible.h"
#include "InputLineLimits.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>
#include <QStyleHints>

namespace {

using InputLineLimits::MaxLength;

bool isLineBreak(char16_t c)
{
    // The characters that end a line (Unicode's mandatory breaks): LF, VT, FF, CR, NEL, LS, PS.
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

InputLine::InputLine(QWidget *parent)
    : QWidget(parent)
{
    // Without the factory this registers, Qt would describe the box to a screen reader as a plain
    // widget.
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
    // QTextLayout otherwise drops most of its shaping once a layout ends, and would have to shape
    // again to draw.
    m_layout.setCacheEnabled(true);
    // As QLineEdit does: a new flash time takes effect at once, 0 holding the caret drawn.
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, [this] {
        if (hasFocus())
            resetBlink();
    });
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
    // Enough for the whole result: a break becomes one space or, for CR LF, less than it was.
    one.reserve(text.size());
    one.append(QStringView(text).first(i));
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) {
            one.append(QChar(c));
            continue;
        }
        one.append(u' ');
        // Skips the LF of a CR LF pair: "a\r\nb" becomes "a b" with one space, while LF followed
        // by CR gives two.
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

// Selects everything and removes it as a selection instead of calling internalSetText, which would
// throw the undo history away.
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
    // Shares the old buffer instead of copying it; the comparison and the accessibility events
    // below need the old text.
    const QString oldText = m_text;
    internalDeselect();
    QGuiApplication::inputMethod()->reset();
    m_preedit.clear();
    m_text = text.size() > MaxLength ? text.left(MaxLength) : text;
    // The records hold positions in the old text, so none of them may be applied to the new one.
    m_history.clear();
    m_undoState = 0;
    m_separator = false;
    m_modified = false;
    m_cursor = m_text.size();
    // Equal size and the same buffer mean the same shared string, so setting the text it already
    // has costs no comparison of the characters.
    m_textDirty = oldText.size() != m_text.size() || oldText.constData() != m_text.constData()
        ? oldText != m_text
        : false;
    // Kept apart from the flag, so that the events below depend on this change and not on what
    // finishChange leaves behind.
    const bool changed = m_textDirty;
    finishChange(false);
    if (changed) {
        // The two texts differ here, so at most one of them is empty: an empty old text is an
        // insertion, an empty new one a removal, anything else an update.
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
    // A position out of range is ignored, not clamped. The end itself counts as a place: a text of
    // 5 characters takes 0 to 5.
    if (position < 0 || position > m_text.size())
        return;
    moveCursor(position, false);
}

QString InputLine::selectedText() const
{
    return hasSelectedText() ? m_text.mid(m_selStart, m_selEnd - m_selStart) : QString();
}

// The sign of the length gives the direction: the caret ends up at the right end for a positive
// length and at the left end for a negative one.
void InputLine::setSelection(int start, int length)
{
    commitPreedit();
    if (start < 0 || start > m_text.size())
        return;
    if (length > 0) {
        if (start == m_selStart && start + length == m_selEnd && m_cursor == m_selEnd)
            return;
        m_selStart = start;
        // Cut at the end of the text: start 3 and length 10 in a text of 8 characters select 3 to
        // 8.
        m_selEnd = static_cast<int>(qMin<qsizetype>(qsizetype(start) + length, m_text.size()));
        m_cursor = m_selEnd;
    } else if (length < 0) {
        if (start == m_selEnd && start + length == m_selStart && m_cursor == m_selStart)
            return;
        // Cut at the beginning: start 4 and length -10 select 0 to 4, with the caret at 0.
        m_selStart = qMax(start + length, 0);
        m_selEnd = start;
        m_cursor = m_selStart;
    } else if (m_selStart != m_selEnd) {
        // Length 0 drops the existing selection, which is a change of selection and so goes on to
        // the signals below.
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
    // With the caret at 0 and nothing selected, moveCursor takes 0 for its anchor and selects up
    // to the end.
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
    // Emits nothing itself: the flag remembers that a selection was dropped until a caller reports
    // it. The |= keeps a change that is still waiting to be reported.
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
        // The anchor is the end of the selection away from the caret. With 2 to 6 selected and the
        // caret at 6, a marked move to 9 selects 2 to 9, and one to 1 selects 1 to 2.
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
        // Cleared before the signal, so that a slot which moves the caret again does not report
        // the same dropped selection twice.
        m_selDirty = false;
        emit selectionChanged();
    }
    emitCursorPositionChanged();
}

void InputLine::emitCursorPositionChanged()
{
    // m_lastCursor starts at -1, so the first call reports even a caret at 0.
    if (m_cursor == m_lastCursor)
        return;
    const int old = m_lastCursor;
    // Updated before the signal, so that a slot which moves the caret sees its own move reported
    // from the right old position.
    m_lastCursor = m_cursor;
    emit cursorPositionChanged(old, m_cursor);
    updateMicroFocus();
    if (!hasSelectedText()) {
        QAccessibleTextCursorEvent event(this, m_cursor);
        QAccessible::updateAccessibility(&event);
    }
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
        // The event says which states changed, not their new values, so this is true for turning
        // read-only off as well.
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
