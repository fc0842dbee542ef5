#include "LogView.h"

#include "LogViewAccessible.h"
#include "LogWords.h"
#include "SelectionMimeData.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

LogView::LogView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_lines(std::make_shared<LineStore>())
    , m_layout(*m_lines, viewport())
{
    m_layout.setFont(font());
    LogViewAccessible::install();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_syncTimer, &QTimer::timeout, this, &LogView::sync);
    // The user moved the scroll bar: its value is the first line on screen, and its end is the
    // end of the text.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= verticalScrollBar()->maximum()) {
            m_follow = true;
            setTop(bottomTop());
        } else {
            m_follow = false;
            m_top = {value, 0};
        }
        viewport()->update();
    });
    m_sinceSync.start();
}

LogView::~LogView() = default;

QTextOption LogView::textOption()
{
    return LogLayout::textOption();
}

int LogView::hangingIndent() const
{
    return m_layout.hangingIndent();
}

void LogView::setHangingIndent(int pixels)
{
    m_layout.setHangingIndent(pixels);
    sync();
}

void LogView::append(QStringView text)
{
    if (text.isEmpty())
        return;
    const qsizetype before = m_lines->size();
    // The last line grows; every other line stays as it was laid out.
    m_layout.forget(m_lines->lineCount() - 1);
    m_lines->append(text);
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, int(before), text.toString());
        QAccessible::updateAccessibility(&inserted);
    }
    syncSoon();
}

LogView::Position LogView::endPosition() const
{
    const qsizetype last = m_lines->lineCount() - 1;
    return {last, m_lines->lineLength(last)};
}

LogView::Position LogView::positionOf(qsizetype offset) const
{
    const auto [line, column] = m_lines->positionOf(offset);
    return {line, column};
}

void LogView::moveCaretToEnd()
{
    const Change change(this);
    m_anchor = m_caret = endPosition();
    m_follow = true;
    syncSoon();
}

LogView::Position LogView::clamped(Position p) const
{
    p.line = std::clamp<qsizetype>(p.line, 0, m_lines->lineCount() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, m_lines->lineLength(p.line));
    return p;
}

void LogView::setCaret(Position caret, bool keepAnchor)
{
    const Change change(this);
    caret = clamped(caret);
    moveCaretTo(caret, keepAnchor);
    ensureVisible(caret);
}

void LogView::setSelection(Position anchor, Position caret)
{
    const Change change(this);
    m_anchor = clamped(anchor);
    setCaret(caret, true);
}

void LogView::moveCaretTo(Position p, bool keepAnchor)
{
    m_caret = p;
    m_verticalX.reset();
    if (!keepAnchor)
        m_anchor = p;
    viewport()->update();
}

QString LogView::selectedText() const
{
    const auto [from, to] = selection();
    return m_lines->text(from.line, from.column, to.line, to.column);
}

void LogView::selectAll()
{
    // A selection of another length is told even when its ends are where they were.
    const qsizetype length = qAbs(offsetOf(m_caret) - offsetOf(m_anchor));
    const Change change(this, length != m_lines->size());
    m_anchor = {};
    m_caret = endPosition();
    viewport()->update();
}

// The clipboard gets the selection's range, not its text: a program that pastes makes the text,
// so that selecting or copying a million lines costs nothing until then.
QMimeData *LogView::selectionMimeData() const
{
    const auto [from, to] = selection();
    return new SelectionMimeData(m_lines, {from.line, from.column, to.line, to.column});
}

void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
}

void LogView::copyToSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
}

QMenu *LogView::createStandardContextMenu(QWidget *parent)
{
    // Named as in Qt's own text boxes, so that the menu reads and is found the same.
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"qt_edit_menu"_s);
    const auto shortcut = [](QKeySequence::StandardKey key) {
        return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copyAction
        = menu->addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &LogView::copy);
    copyAction->setObjectName(u"edit-copy"_s);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this,
                                   &LogView::selectAll);
    all->setObjectName(u"select-all"_s);
    all->setEnabled(m_lines->size() > 0);
    return menu;
}

// ---- Layout and scrolling ----

int LogView::wrapWidth() const
{
    return qMax(1, viewport()->width() - 2 * Margin);
}

QTextLayout *LogView::layout(qsizetype line)
{
    m_layout.setWidth(wrapWidth());
    return m_layout.line(line);
}

int LogView::lineHeight(qsizetype line)
{
    m_layout.setWidth(wrapWidth());
    return m_layout.height(line);
}

// Where the view starts when it shows the end: the last line's foot at the bottom margin.
// Where the top line starts on screen. As in a text box, the margin above the text shows only
// above the first line; scrolled on, the top row starts at the view's top.
int LogView::topY() const
{
    return (m_top.line == 0 ? Margin : 0) - m_top.offset;
}

// As in a text box, the top row is whole: when the rows do not fill the view exactly, the
// room left over is at the foot.
LogView::Top LogView::bottomTop()
{
    int y = viewport()->height() - Margin;
    for (qsizetype line = m_lines->lineCount() - 1; line >= 0; --line) {
        y -= lineHeight(line);
        if (y < (line == 0 ? Margin : 0)) {
            const QTextLayout *l = layout(line);
            for (int row = 0; row < l->lineCount(); ++row) {
                const int top = qFloor(l->lineAt(row).y());
                if (top >= -y)
                    return {line, top};
            }
            return {line + 1, 0};
        }
    }
    return {};
}

// Moves the view by whole rows, its top at the start of a row.
void LogView::scrollByRows(int rows)
{
    syncIfPending();
    qsizetype line = m_top.line;
    const QTextLayout *l = layout(line);
    int row = 0;
    while (row + 1 < l->lineCount() && l->lineAt(row + 1).y() <= m_top.offset)
        ++row;
    for (; rows > 0; --rows) {
        if (row + 1 < l->lineCount()) {
            ++row;
        } else if (line + 1 < m_lines->lineCount()) {
            l = layout(++line);
            row = 0;
        }
    }
    for (; rows < 0; ++rows) {
        if (row > 0) {
            --row;
        } else if (line > 0) {
            l = layout(--line);
            row = l->lineCount() - 1;
        }
    }
    const Top to {line, qFloor(l->lineAt(row).y())};
    const Top bottom = bottomTop();
    m_follow = to.line > bottom.line || (to.line == bottom.line && to.offset >= bottom.offset);
    setTop(m_follow ? bottom : to);
    viewport()->update();
}

// How many rows show whole, from the top.
int LogView::wholeRowsOnScreen()
{
    syncIfPending();
    int rows = 0;
    int y = topY();
    const int height = viewport()->height();
    for (qsizetype line = m_top.line; line < m_lines->lineCount(); ++line) {
        const QTextLayout *l = layout(line);
        for (int row = 0; row < l->lineCount(); ++row) {
            const QTextLine r = l->lineAt(row);
            const int top = y + qFloor(r.y());
            if (top < 0)
                continue;
            if (top + qCeil(r.height()) > height)
                return qMax(1, rows);
            ++rows;
        }
        y += lineHeight(line);
    }
    return qMax(1, rows);
}

void LogView::setTop(Top top)
{
    m_top = top;
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(int(top.line));
}

void LogView::syncSoon()
{
    if (!m_syncTimer.isActive())
        m_syncTimer.start(qMax<qint64>(0, FrameMs - m_sinceSync.elapsed()));
}

// Brings the scroll bar and the view up to date with the text, once for any number of appends.
void LogView::sync()
{
    m_syncTimer.stop();
    m_sinceSync.restart();
    const Top bottom = bottomTop();
    if (m_follow || m_top.line > bottom.line
        || (m_top.line == bottom.line && m_top.offset > bottom.offset)) {
        m_follow = true;
        m_top = bottom;
    }
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setRange(0, int(bottom.line));
    bar->setSingleStep(1);
    bar->setPageStep(qMax(1, viewport()->height() / fontMetrics().lineSpacing()));
    bar->setValue(int(m_top.line));
    viewport()->update();
}

// Whatever asks where things are on screen sees the text that came since the last frame.
void LogView::syncIfPending()
{
    if (m_syncTimer.isActive())
        sync();
}

void LogView::keepOnlyLayoutsOnScreen()
{
    m_layout.keepOnly(m_top.line, m_top.line + viewport()->height() / 2 + 1);
}

std::optional<int> LogView::lineY(qsizetype line)
{
    if (line < m_top.line)
        return std::nullopt;
    int y = topY();
    const int height = viewport()->height();
    for (qsizetype i = m_top.line; i < line; ++i) {
        y += lineHeight(i);
        if (y >= height)
            return std::nullopt;
    }
    return y;
}

void LogView::scrollByPixels(int dy)
{
    syncIfPending();
    qsizetype line = m_top.line;
    int offset = m_top.offset + dy;
    while (offset < 0 && line > 0)
        offset += lineHeight(--line);
    offset = qMax(offset, 0);
    while (line + 1 < m_lines->lineCount() && offset >= lineHeight(line))
        offset -= lineHeight(line++);
    const Top bottom = bottomTop();
    m_follow = line > bottom.line || (line == bottom.line && offset >= bottom.offset);
    setTop(m_follow ? bottom : Top {line, offset});
    viewport()->update();
}

qsizetype LogView::topLine()
{
    syncIfPending();
    return m_top.line;
}

void LogView::ensureVisible(Position p)
{
    syncIfPending();
    const QTextLine row = layout(p.line)->lineForTextPosition(int(p.column));
    const int rowTop = qFloor(row.y());
    const int rowHeight = qCeil(row.height());
    const int height = viewport()->height();
    const std::optional<int> y = lineY(p.line);
    if (y && *y + rowTop >= 0 && *y + rowTop + rowHeight <= height)
        return;
    const bool above = p.line < m_top.line || (p.line == m_top.line && rowTop < m_top.offset);
    m_follow = false;
    setTop({p.line, rowTop});
    if (above) {
        viewport()->update();
        return;
    }
    // Brought from below, the row is the last that shows whole.
    int rows = 0;
    int used = rowHeight;
    qsizetype line = p.line;
    const QTextLayout *l = layout(line);
    for (int r = row.lineNumber();;) {
        if (r > 0) {
            --r;
        } else if (line > 0) {
            l = layout(--line);
            r = l->lineCount() - 1;
        } else {
            break;
        }
        used += qCeil(l->lineAt(r).height());
        if (used > height - Margin)
            break;
        ++rows;
    }
    scrollByRows(-rows);
}

QRect LogView::characterRect(Position p)
{
    syncIfPending();
    const std::optional<int> y = lineY(p.line);
    if (!y)
        return {};
    QTextLayout *l = layout(p.line);
    const int column = int(p.column);
    const QTextLine row = l->lineForTextPosition(column);
    const qreal x = row.cursorToX(column);
    const qreal next = column < l->text().size() ? row.cursorToX(column + 1) : x + 1;
    return QRect(QPoint(qFloor(Margin + qMin(x, next)), *y + qFloor(row.y())),
                 QSize(qMax(1, qCeil(qAbs(next - x))), qCeil(row.height())));
}

QRect LogView::caretRect()
{
    QRect r = characterRect(m_caret);
    if (!r.isNull())
        r.setWidth(1);
    return r;
}

LogView::Position LogView::positionAt(QPoint point)
{
    syncIfPending();
    const int height = viewport()->height();
    point.setY(qBound(0, point.y(), qMax(0, height - 1)));
    int y = topY();
    for (qsizetype line = m_top.line; line < m_lines->lineCount(); ++line) {
        const int h = lineHeight(line);
        if (point.y() < y + h || line + 1 == m_lines->lineCount()) {
            QTextLayout *l = layout(line);
            const qreal within = point.y() - y;
            QTextLine row = l->lineAt(0);
            for (int r = 1; r < l->lineCount() && within >= l->lineAt(r).y(); ++r)
                row = l->lineAt(r);
            return {line, row.xToCursor(point.x() - Margin)};
        }
        y += h;
    }
    return endPosition();
}

// ---- Painting ----

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::HighlightedText));
    const auto [from, to] = selection();
    const QRect clip = event->rect();
    const int height = viewport()->height();
    int y = topY();
    for (qsizetype line = m_top.line; line < m_lines->lineCount() && y < height; ++line) {
        QTextLayout *l = layout(line);
        const int h = lineHeight(line);
        if (y + h > clip.top()) {
            QList<QTextLayout::FormatRange> selection;
            if (from != to && from.line <= line && line <= to.line) {
                const qsizetype start = line == from.line ? from.column : 0;
                const qsizetype end = line == to.line ? to.column : l->text().size();
                selection.append({int(start), int(end - start), selected});
            }
            l->draw(&painter, QPointF(Margin, y), selection, clip);
            // A selected line end shows as a space's width of selection after the line's text.
            if (from != to && from.line <= line && line < to.line) {
                const int length = int(l->text().size());
                const QTextLine last = l->lineAt(l->lineCount() - 1);
                const qreal end = last.cursorToX(length);
                const bool rightToLeft = last.cursorToX(last.textStart()) > end;
                const int width = fontMetrics().horizontalAdvance(u' ');
                const QRectF mark(Margin + end - (rightToLeft ? width : 0), y + last.y(), width,
                                  last.height());
                painter.fillRect(mark, pal.brush(QPalette::Highlight));
            }
            if (line == m_caret.line && hasFocus())
                l->drawCursor(&painter, QPointF(Margin, y), int(m_caret.column));
        }
        y += h;
    }
    keepOnlyLayoutsOnScreen();
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    sync();
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout.setFont(font());
        sync();
    }
}

void LogView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- Keyboard ----

LogView::Position LogView::verticalMove(Position from, int rows)
{
    // Up and Down in a row keep to the place across where the first of them started, as in
    // a text box, however short or indented the rows between.
    if (!m_verticalX) {
        const QTextLine start = layout(from.line)->lineForTextPosition(int(from.column));
        m_verticalX = start.cursorToX(int(from.column));
    }
    m_layout.setWidth(wrapWidth());
    return m_layout.rowsFrom(from, rows, *m_verticalX);
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    const Change change(this);
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        copyToSelectionClipboard();
        return;
    }
    bool handled = false;
    bool vertical = false;
    const Position to = movedByKey(event, &handled, &vertical);
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const std::optional<qreal> verticalX = vertical ? m_verticalX : std::nullopt;
    setCaret(to, extend);
    m_verticalX = verticalX;
    if (extend)
        copyToSelectionClipboard();
}

LogView::Position LogView::movedByKey(QKeyEvent *event, bool *handled, bool *vertical)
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
        QTextLayout *l = layout(at.line);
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
            if (forward)
                return at.line + 1 < m_lines->lineCount() ? Position {at.line + 1, 0} : at;
            return at.line > 0 ? Position {at.line - 1, m_lines->lineLength(at.line - 1)} : at;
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
            const int rows = wholeRowsOnScreen();
            scrollByRows(key.direction * rows);
            *vertical = true;
            return verticalMove(at, key.direction * rows);
        }
        case Step::Text:
            return forward ? endPosition() : Position {};
        }
    }
    return at;
}

// ---- Mouse ----

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Change change(this);
    const QPoint point = event->position().toPoint();
    m_dragging = true;
    // A third click soon after a double-click, where it was: the whole line, its end included.
    if (m_tripleClick.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        const qsizetype line = m_caret.line;
        m_lineSelection = {{line, 0}, lineEndOf(line)};
        m_wordSelection.reset();
        moveCaretTo(m_lineSelection->first, false);
        moveCaretTo(m_lineSelection->second, true);
        return;
    }
    const Position p = positionAt(point);
    if (event->modifiers() == Qt::ShiftModifier) {
        extendSelectionTo(p, point.x());
        return;
    }
    m_wordSelection.reset();
    m_lineSelection.reset();
    moveCaretTo(p, false);
}

LogView::Position LogView::lineEndOf(qsizetype line) const
{
    return line + 1 < m_lines->lineCount() ? Position {line + 1, 0} : endPosition();
}

// A drag, or a Shift+click, after a double-click goes word by word, after a triple-click line
// by line: the first word or line stays selected whichever way the selection grows.
void LogView::extendSelectionTo(Position p, std::optional<int> x)
{
    if (m_lineSelection) {
        const auto [first, last] = *m_lineSelection;
        if (p < first) {
            moveCaretTo(last, false);
            moveCaretTo({p.line, 0}, true);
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

void LogView::dragTo(QPoint viewportPoint)
{
    extendSelectionTo(positionAt(viewportPoint), viewportPoint.x());
}

// As a text box does it: inside the word first selected, that word; over another word of the
// row, the selection runs from the first word to that word's start or end, whichever the
// pointer is nearer; anywhere else, it stays as it was.
void LogView::extendByWords(Position p, std::optional<int> x)
{
    const auto [first, last] = *m_wordSelection;
    if (first <= p && p <= last) {
        moveCaretTo(first, false);
        moveCaretTo(last, true);
        return;
    }
    const QTextLayout *l = layout(p.line);
    const qsizetype start = LogWords::startOfWord(*l, p.column);
    const qsizetype end = LogWords::endOfWord(l->text(), start);
    if ((start == p.column && (p.column == 0 || p.column == l->text().size())) || end == start)
        return;
    const QTextLine row = l->lineForTextPosition(int(start));
    if (l->lineForTextPosition(int(end)).lineNumber() != row.lineNumber())
        return;
    const qreal startX = Margin + row.cursorToX(int(start));
    const qreal endX = Margin + row.cursorToX(int(end));
    const qreal at = x.value_or(p.column - start < end - p.column ? startX : endX);
    if (at < startX || at > endX)
        return;
    moveCaretTo(p < last ? last : first, false);
    moveCaretTo({p.line, at - startX < endX - at ? start : end}, true);
    // A text box tells of such a selection twice, once as it moves and once as it extends.
    m_selectionTold = false;
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const Change change(this, true);
    m_dragPoint = event->position().toPoint();
    dragTo(m_dragPoint);
    // Held beyond the top or the foot, the view scrolls on while the button is down.
    if (m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height())
        dragScrollSoon();
    else
        m_dragScroll.stop();
}

// As in a text box: a row at a time, sooner the farther beyond the edge the pointer is held.
void LogView::dragScrollSoon()
{
    const int beyond
        = m_dragPoint.y() < 0 ? -m_dragPoint.y() : m_dragPoint.y() - viewport()->height() + 1;
    const int distance = qMax(beyond, 7);
    m_dragScroll.start(4900 / (distance * distance), this);
}

void LogView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_dragScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const Change change(this, true);
    scrollByRows(m_dragPoint.y() < 0 ? -1 : 1);
    dragTo(m_dragPoint);
    dragScrollSoon();
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const Change change(this, true);
    m_dragging = false;
    m_dragScroll.stop();
    copyToSelectionClipboard();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const Change change(this);
    const QPoint point = event->position().toPoint();
    const Position p = positionAt(point);
    m_lineSelection.reset();
    moveCaretTo(p, false);
    const QTextLayout *l = layout(p.line);
    if (l->lineForTextPosition(int(p.column)).textLength() > 0) {
        // A text box tells of the caret after a word is selected, even where it stays.
        m_caretTold = false;
        const auto [start, end] = LogWords::wordAt(*l, p.column);
        m_wordSelection = {{p.line, start}, {p.line, end}};
        moveCaretTo(m_wordSelection->first, false);
        moveCaretTo(m_wordSelection->second, true);
    }
    m_dragging = true;
    m_tripleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    copyToSelectionClipboard();
}

// As in a read-only text box: the wheel scrolls rows, with Shift a page a notch; with Ctrl it
// would zoom, which a font sized in pixels does not.
void LogView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (event->modifiers() & Qt::ControlModifier)
        return;
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches == 0)
        return;
    if (event->modifiers() & Qt::ShiftModifier)
        scrollByRows(notches > 0 ? -wholeRowsOnScreen() : wholeRowsOnScreen());
    else
        scrollByRows(-notches * QApplication::wheelScrollLines());
}

// Where the caret is, in the box's own coordinates: a menu asked for from the keyboard (the
// Menu key, Shift+F10) opens there, as in a text box.
QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query != Qt::ImCursorRectangle)
        return QAbstractScrollArea::inputMethodQuery(query);
    const QRect caret = const_cast<LogView *>(this)->caretRect();
    if (caret.isNull())
        return QRectF();
    return QRectF(caret.translated(viewport()->geometry().topLeft()));
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(this));
    menu->exec(event->globalPos());
}

LogView::Change::Change(LogView *view, bool forceSelection)
    : m_view(view)
    , m_caret(view->m_caret)
    , m_anchor(view->m_anchor)
    , m_forceSelection(forceSelection)
{
    ++view->m_changes;
}

LogView::Change::~Change()
{
    if (--m_view->m_changes == 0)
        m_view->announce(m_caret, m_anchor, m_forceSelection);
}

// Tells what changed, as a text box does: the caret when it moved; the selection when it came,
// went or changed (or always, while the mouse drags it). Screen readers hear the same through
// accessibility.
void LogView::announce(Position caret, Position anchor, bool forceSelection)
{
    const bool tellCaret = !std::exchange(m_caretTold, true);
    if (m_caret != caret || tellCaret) {
        emit cursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent moved(this, int(offsetOf(m_caret)));
            QAccessible::updateAccessibility(&moved);
        }
    }
    const bool had = caret != anchor;
    const bool tellSelection = !std::exchange(m_selectionTold, true);
    if (tellSelection) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent changed(this, int(offsetOf(m_anchor)),
                                                  int(offsetOf(m_caret)));
            QAccessible::updateAccessibility(&changed);
        }
    }
    if (forceSelection || had != hasSelection()
        || (hasSelection() && (m_caret != caret || m_anchor != anchor))) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent changed(this, int(offsetOf(m_anchor)),
                                                  int(offsetOf(m_caret)));
            QAccessible::updateAccessibility(&changed);
        }
    }
}
