#include "LogView.h"

#include "LogViewAccessible.h"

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
    , m_control(m_lines, m_layout, this)
{
    m_layout.setFont(font());
    connect(&m_control, &LogControl::changed, viewport(), qOverload<>(&QWidget::update));
    connect(&m_control, &LogControl::cursorPositionChanged, this, &LogView::cursorPositionChanged);
    connect(&m_control, &LogControl::selectionChanged, this, &LogView::selectionChanged);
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

LogView::Position LogView::positionOf(qsizetype offset) const
{
    const auto [line, column] = m_lines->positionOf(offset);
    return {line, column};
}

void LogView::moveCaretToEnd()
{
    m_control.moveCaretToEnd();
    m_follow = true;
    syncSoon();
}

void LogView::setCaret(Position caret, bool keepAnchor)
{
    m_control.setCaret(caret, keepAnchor);
    ensureVisible(m_control.caret());
}

void LogView::setSelection(Position anchor, Position caret)
{
    m_control.setSelection(anchor, caret);
    ensureVisible(m_control.caret());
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
    QRect r = characterRect(m_control.caret());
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
            if (line == m_control.caret().line && hasFocus())
                l->drawCursor(&painter, QPointF(Margin, y), int(m_control.caret().column));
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

void LogView::keyPressEvent(QKeyEvent *event)
{
    // A page key moves the view by the rows that show whole (the first row that did not
    // becomes the top), and the caret with it.
    const auto page = [this](int direction) {
        const int rows = wholeRowsOnScreen();
        scrollByRows(direction * rows);
        return rows;
    };
    const Position before = m_control.caret();
    if (!m_control.keyPress(event, page)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Select All leaves the view where it is, as in a text box.
    if (m_control.caret() != before && event != QKeySequence::SelectAll)
        ensureVisible(m_control.caret());
}

// ---- Mouse ----

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_dragging = true;
    m_control.press(positionAt(point), point, event->modifiers(), point.x() - Margin);
}

void LogView::dragTo(QPoint viewportPoint)
{
    m_control.drag(positionAt(viewportPoint), viewportPoint.x() - Margin);
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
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
    if (event->timerId() != m_dragScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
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
    m_dragging = false;
    m_dragScroll.stop();
    m_control.release();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_dragging = true;
    m_control.doubleClick(positionAt(point), point);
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
