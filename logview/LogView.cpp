#include "LogView.h"

#include "LogViewAccessible.h"
#include "core/Utf8.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

LogView::LogView(QWidget *parent, LineStore::Packing packing)
    : QAbstractScrollArea(parent)
    , m_lines(std::make_shared<LineStore>(LineStore::ChunkSize, packing))
    , m_layout(*m_lines, viewport())
    , m_control(m_lines, m_layout, this)
    , m_frame([this] { sync(); })
{
    m_layout.setFont(font());
    m_layout.setWidth(wrapWidth());
    // A caret or selection that moved shows at once, unless text came since the last frame:
    // the next frame then shows both, however many lines came with their caret moves.
    connect(&m_control, &LogControl::changed, this, [this] {
        if (!m_frame.isWaiting())
            viewport()->update();
    });
    connect(&m_control, &LogControl::cursorPositionChanged, this, &LogView::cursorPositionChanged);
    connect(&m_control, &LogControl::selectionChanged, this, &LogView::selectionChanged);
    LogViewAccessible::install();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    followScrollBar();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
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
    QByteArray utf8;
    Utf8::encodeInto(utf8, text);
    appendUtf8(utf8);
}

void LogView::appendUtf8(QByteArrayView text, qsizetype longestLine)
{
    if (text.isEmpty())
        return;
    const qsizetype before = m_lines->size();
    const qsizetype startBefore
        = QAccessible::isActive() ? LogViewAccessible::windowStart(*m_lines) : 0;
    // The last line grows; every other line stays as it was laid out.
    m_layout.forget(m_lines->lineCount() - 1);
    m_lines->appendUtf8(text, longestLine);
    if (QAccessible::isActive())
        LogViewAccessible::notifyAppended(this, before, startBefore, Utf8::decode(text));
    syncSoon();
    emit textChanged();
}

void LogView::replaceUtf8(QByteArrayView text, qsizetype anchor, qsizetype caret)
{
    const QString before
        = QAccessible::isActive() ? LogViewAccessible::windowText(*m_lines) : QString();
    // A copy must keep reading what was copied: the new text then goes into a store of its own.
    if (m_control.isCopied())
        m_lines = std::make_shared<LineStore>(LineStore::ChunkSize, m_lines->packing());
    else
        m_lines->clear();
    m_lines->appendUtf8(text);
    m_layout.setLines(*m_lines);
    m_control.setLines(m_lines, positionOf(anchor), positionOf(caret));
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent updated(this, 0, before,
                                           LogViewAccessible::windowText(*m_lines));
        QAccessible::updateAccessibility(&updated);
    }
    syncSoon();
    emit textChanged();
}

void LogView::setKeepsShowingEnd(bool keeps)
{
    m_keepsShowingEnd = keeps;
    m_follow = m_follow && keeps;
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

// The layout's width follows the viewport's, set as the view is resized.
QTextLayout *LogView::layout(qsizetype line)
{
    return m_layout.line(line);
}

int LogView::lineHeight(qsizetype line)
{
    return m_layout.height(line);
}

QRect LogView::characterRect(Position p)
{
    syncIfPending();
    return m_layout.characterRect(m_top, p, viewport()->height());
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
    return m_layout.positionAt(m_top, point, viewport()->height());
}

int LogView::wholeRowsOnScreen()
{
    syncIfPending();
    return m_layout.wholeRows(m_top, viewport()->height());
}

// ---- Painting ----

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect clip = event->rect();
    const int height = viewport()->height();
    const std::optional<qsizetype> caretColumn
        = hasFocus() ? std::optional(m_control.caret().column) : std::nullopt;
    int y = LogLayout::topY(m_top);
    for (qsizetype line = m_top.line; line < m_lines->lineCount() && y < height; ++line) {
        const int h = lineHeight(line);
        if (y + h > clip.top()) {
            m_layout.draw(&painter, line, QPoint(Margin, y), clip, selection(), palette(),
                          line == m_control.caret().line ? caretColumn : std::nullopt);
        }
        y += h;
    }
    keepOnlyLayoutsOnScreen();
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layout.setWidth(wrapWidth());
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
    if (event->modifiers() & Qt::ShiftModifier) {
        // A page as the stock box's scroll bar counts it: the rows of the text's end that fit
        // in the box less a margin at the top and the foot and a pixel, whatever the view shows
        // now.
        syncIfPending();
        const qsizetype last = m_lines->lineCount() - 1;
        const int page
            = m_layout.rowsAbove({last, m_lines->lineLength(last)}, viewport()->height() - 5) + 1;
        scrollByRows(notches > 0 ? -page : page);
    } else {
        scrollByRows(-notches * QApplication::wheelScrollLines());
    }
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
    // The box's own actions (find) after the standard ones.
    if (!actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(actions());
    }
    menu->exec(event->globalPos());
}
