#include "LogControl.h"

#include "LogViewAccessible.h"
#include "LogWords.h"
#include "SelectionMimeData.h"
#include "core/DisplayMarks.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTextLayout>
#include <QTimerEvent>

using namespace Qt::StringLiterals;

LogControl::LogControl(std::shared_ptr<const LineStore> lines, LogLayout &layout, QWidget *widget)
    : QObject(widget)
    , m_lines(std::move(lines))
    , m_layout(layout)
    , m_widget(widget)
{ }

LogControl::Position LogControl::endPosition() const
{
    const qsizetype last = m_lines->lineCount() - 1;
    return {last, m_lines->lineLength(last)};
}

LogControl::Position LogControl::clamped(Position p) const
{
    p.line = std::clamp<qsizetype>(p.line, 0, m_lines->lineCount() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, m_lines->lineLength(p.line));
    return p;
}

QString LogControl::selectedText() const
{
    const auto [from, to] = selection();
    return DisplayMarks::shown(m_lines->text(from.line, from.column, to.line, to.column));
}

void LogControl::setCaret(Position caret, bool keepAnchor)
{
    const Change change(this);
    moveCaretTo(clamped(caret), keepAnchor);
}

void LogControl::setLines(std::shared_ptr<const LineStore> lines, Position anchor, Position caret)
{
    const Change change(this);
    if (lines != m_lines)
        m_copies.reset(); // the copies of the store before read it still
    m_lines = std::move(lines);
    m_verticalX.reset();
    m_wordSelection.reset();
    m_lineSelection.reset();
    m_anchor = clamped(anchor);
    m_caret = clamped(caret);
}

void LogControl::setSelection(Position anchor, Position caret)
{
    const Change change(this);
    moveCaretTo(clamped(anchor), false);
    moveCaretTo(clamped(caret), true);
}

void LogControl::moveCaretToEnd()
{
    const Change change(this);
    moveCaretTo(endPosition(), false);
}

void LogControl::moveCaretTo(Position p, bool keepAnchor)
{
    m_caret = p;
    m_verticalX.reset();
    if (!keepAnchor)
        m_anchor = p;
    emit changed();
}

void LogControl::selectAll()
{
    // A selection of another length is told even when its ends are where they were.
    const bool wasAll = selection() == std::pair(Position {}, endPosition());
    const Change change(this, !wasAll);
    moveCaretTo({}, false);
    moveCaretTo(endPosition(), true);
}

// The clipboard gets the selection's range, not its text: a program that pastes makes the text,
// so that selecting or copying a million lines costs nothing until then.
QMimeData *LogControl::selectionMimeData() const
{
    const auto [from, to] = selection();
    std::shared_ptr<const LineStore> store = m_copies.lock();
    if (!store) {
        const auto holder = std::make_shared<std::shared_ptr<const LineStore>>(m_lines);
        store = std::shared_ptr<const LineStore>(holder, holder->get());
        m_copies = store;
    }
    return new SelectionMimeData(std::move(store), {from.line, from.column, to.line, to.column});
}

void LogControl::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
}

void LogControl::copyToSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
}

QMenu *LogControl::createStandardContextMenu(QWidget *parent)
{
    // Named as in Qt's own text boxes, so that the menu reads and is found the same.
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"qt_edit_menu"_s);
    const auto shortcut = [](QKeySequence::StandardKey key) {
        return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copyAction
        = menu->addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &LogControl::copy);
    copyAction->setObjectName(u"edit-copy"_s);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this,
                                   &LogControl::selectAll);
    all->setObjectName(u"select-all"_s);
    all->setEnabled(m_lines->size() > 0);
    return menu;
}

// ---- Mouse ----

void LogControl::press(Position p, QPoint point, Qt::KeyboardModifiers modifiers, qreal x)
{
    const Change change(this);
    // A third click soon after a double-click, where it was: the whole line, its end included.
    if (m_tripleClick.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        const qsizetype line = m_caret.line;
        m_lineSelection = {lineStartOf(line), lineEndOf(line)};
        m_wordSelection.reset();
        moveCaretTo(m_lineSelection->first, false);
        moveCaretTo(m_lineSelection->second, true);
        return;
    }
    if (modifiers == Qt::ShiftModifier) {
        extendSelectionTo(p, x);
        return;
    }
    m_wordSelection.reset();
    m_lineSelection.reset();
    moveCaretTo(p, false);
}

void LogControl::drag(Position p, qreal x)
{
    const Change change(this, true);
    extendSelectionTo(p, x);
}

void LogControl::release()
{
    const Change change(this, true);
    copyToSelectionClipboard();
}

void LogControl::doubleClick(Position p, QPoint point)
{
    const Change change(this);
    m_lineSelection.reset();
    moveCaretTo(p, false);
    const QTextLayout *l = m_layout.line(p.line);
    if (l->lineForTextPosition(int(p.column)).textLength() > 0) {
        // A text box tells of the caret after a word is selected, even where it stays.
        m_caretTold = false;
        const auto [start, end] = LogWords::wordAt(*l, p.column);
        m_wordSelection = {{p.line, start}, {p.line, end}};
        moveCaretTo(m_wordSelection->first, false);
        moveCaretTo(m_wordSelection->second, true);
    }
    m_tripleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    copyToSelectionClipboard();
}

void LogControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_tripleClick.timerId())
        m_tripleClick.stop();
    else
        QObject::timerEvent(event);
}

// Where the line that the row `line` is part of starts, and ends with its line end: a long line is
// kept in rows, and selected whole.
LogControl::Position LogControl::lineStartOf(qsizetype line) const
{
    return {m_lines->rowsOf(line).first, 0};
}

LogControl::Position LogControl::lineEndOf(qsizetype line) const
{
    const qsizetype last = m_lines->rowsOf(line).second;
    return last + 1 < m_lines->lineCount() ? Position {last + 1, 0} : endPosition();
}

// A drag, or a Shift+click, after a double-click goes word by word, after a triple-click line
// by line: the first word or line stays selected whichever way the selection grows.
void LogControl::extendSelectionTo(Position p, std::optional<qreal> x)
{
    if (m_lineSelection) {
        const auto [first, last] = *m_lineSelection;
        if (p < first) {
            moveCaretTo(last, false);
            moveCaretTo(lineStartOf(p.line), true);
        } else {
            moveCaretTo(first, false);
            moveCaretTo(std::max(last, lineEndOf(p.line)), true);
        }
    } else if (m_wordSelection) {
        extendByWords(p, x);
    } else if (p != m_caret) {
        moveCaretTo(p, true);
    }
}

// As a text box does it: inside the word first selected, that word; over another word of the
// row, the selection runs from the first word to that word's start or end, whichever the
// pointer is nearer; anywhere else, it stays as it was.
void LogControl::extendByWords(Position p, std::optional<qreal> x)
{
    const auto [first, last] = *m_wordSelection;
    if (first <= p && p <= last) {
        moveCaretTo(first, false);
        moveCaretTo(last, true);
        return;
    }
    const QTextLayout *l = m_layout.line(p.line);
    const qsizetype start = LogWords::startOfWord(*l, p.column);
    const qsizetype end = LogWords::endOfWord(l->text(), start);
    if ((start == p.column && (p.column == 0 || p.column == l->text().size())) || end == start)
        return;
    const QTextLine row = l->lineForTextPosition(int(start));
    if (l->lineForTextPosition(int(end)).lineNumber() != row.lineNumber())
        return;
    const qreal startX = row.cursorToX(int(start));
    const qreal endX = row.cursorToX(int(end));
    const qreal at = x.value_or(p.column - start < end - p.column ? startX : endX);
    if (at < startX || at > endX)
        return;
    moveCaretTo(p < last ? last : first, false);
    moveCaretTo({p.line, at - startX < endX - at ? start : end}, true);
    // A text box tells of such a selection twice, once as it moves and once as it extends.
    m_selectionTold = false;
}

// ---- Notices ----

LogControl::Change::Change(LogControl *control, bool forceSelection)
    : m_control(control)
    , m_caret(control->m_caret)
    , m_anchor(control->m_anchor)
    , m_forceSelection(forceSelection)
{
    ++control->m_changes;
}

LogControl::Change::~Change()
{
    if (--m_control->m_changes == 0)
        m_control->announce(m_caret, m_anchor, m_forceSelection);
}

// Tells what changed, as a text box does: the caret when it moved; the selection when it came,
// went or changed (or always, while the mouse drags it). Screen readers hear the same through
// accessibility.
void LogControl::announce(Position caret, Position anchor, bool forceSelection)
{
    // As the screen reader's text counts: the newest part of a long text.
    const auto offset = [this](Position p) {
        return LogViewAccessible::windowOffset(*m_lines, m_lines->offsetOf(p.line, p.column));
    };
    const bool tellCaret = !std::exchange(m_caretTold, true);
    if (m_caret != caret || tellCaret) {
        emit cursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent moved(m_widget, offset(m_caret));
            QAccessible::updateAccessibility(&moved);
        }
    }
    const bool had = caret != anchor;
    int tellings = std::exchange(m_selectionTold, true) ? 0 : 1;
    if (forceSelection || had != hasSelection()
        || (hasSelection() && (m_caret != caret || m_anchor != anchor)))
        ++tellings;
    for (; tellings > 0; --tellings) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent changed(m_widget, offset(m_anchor), offset(m_caret));
            QAccessible::updateAccessibility(&changed);
        }
    }
}
