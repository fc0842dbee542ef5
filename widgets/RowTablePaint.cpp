// What a row table shows: painting its rows, and what repaints when rows come, scroll or the
// mouse moves over them.

#include "RowTable.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <utility>

// Rows that came move only the rows from the first of them down: those that show repaint, and
// the scroll range follows on the next turn of the event loop, once for every row that came by
// then. At the end of the range the rows show from the last up, so all of them move.
void RowTable::rowsCame(const QModelIndex &parent, int first, int)
{
    if (parent != rootIndex())
        return;
    const QScrollBar *bar = verticalScrollBar();
    const int top = topOf(first);
    if (first < firstRowShown() || (bar->maximum() > 0 && bar->value() == bar->maximum())) {
        scheduleDelayedItemsLayout();
        return;
    }
    const int bottom = std::min<qint64>(viewport()->height(), topOf(rowCount()));
    if (top < bottom)
        viewport()->update(0, top, viewport()->width(), bottom - top);
    if (!m_placeSoon) {
        m_placeSoon = true;
        QMetaObject::invokeMethod(this, &RowTable::placeRows, Qt::QueuedConnection);
    }
}

void RowTable::placeRows()
{
    if (!std::exchange(m_placeSoon, false))
        return;
    updateGeometries();
}

void RowTable::scrollContentsBy(int, int)
{
    viewport()->update();
}

// The cell under the mouse, as the view's hover events tell it (the view updates the cells it
// leaves and enters); asked of the system at each paint, it would be a round trip to the display
// server a frame.
bool RowTable::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void RowTable::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const int first = firstRowShown();
    const int end = std::min(rowCount(), first + viewport()->height() / m_rowHeight + 2);
    for (int row = first; row < end; ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem option = base;
            option.rect = visualRect(index);
            if (!event->rect().intersects(option.rect))
                continue;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (index == m_hover)
                option.state |= QStyle::State_MouseOver;
            if (option.state & QStyle::State_Enabled) {
                if (model()->flags(index) & Qt::ItemIsEnabled) {
                    option.palette.setCurrentColorGroup(QPalette::Normal);
                } else {
                    option.state &= ~QStyle::State_Enabled;
                    option.palette.setCurrentColorGroup(QPalette::Disabled);
                }
            }
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
}
