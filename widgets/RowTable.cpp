#include "RowTable.h"

#include "RowTableAccessible.h"
#include "SteadyScrollBar.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <limits>

RowTable::RowTable(QWidget *parent)
    : QAbstractItemView(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
    , m_rowHeight(fontMetrics().height() + 4)
{
    installRowTableAccessible();
    // As a QTableView's column header.
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(true);
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row that comes below what shows then paints nothing, once the slider moves by less than
    // a pixel. The view's own connections to its bar, which a new bar does not get, made again.
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &RowTable::verticalScrollbarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &RowTable::verticalScrollbarValueChanged);
    connect(m_header, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionCountChanged, this, &RowTable::updateGeometries);
}

void RowTable::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    m_header->setSelectionModel(selectionModel());
    if (model) {
        // Rows that come or go change only the scroll range and what shows.
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowTable::rowsCame);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &RowTable::scheduleDelayedItemsLayout);
        connect(model, &QAbstractItemModel::modelReset, this,
                &RowTable::scheduleDelayedItemsLayout);
        connect(model, &QAbstractItemModel::layoutChanged, this,
                &RowTable::scheduleDelayedItemsLayout);
    }
}

void RowTable::setRowHeight(int height)
{
    // At least 1, because the height is a divisor in rowsShown(), rowAt(), firstRowShown() and the
    // painting.
    m_rowHeight = std::max(1, height);
    scheduleDelayedItemsLayout();
}

int RowTable::rowCount() const
{
    // 0 without a model, so that moveCursor(), indexAt() and the layout stop at an empty table
    // before they reach for the model.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int RowTable::columnCount() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

int RowTable::topRow() const
{
    return verticalScrollBar()->value();
}

// As a QTableView counts them: rows from the last up while they fit whole.
int RowTable::rowsShown() const
{
    // With rows of 20 pixels and a viewport of 210, 10 of 100 rows fit whole; a table of 3 rows
    // gives 3, which leaves updateGeometries() an empty scroll range.
    return std::min(rowCount(), viewport()->height() / m_rowHeight);
}

// How far the rows are scrolled, in pixels: a row a scroll step, and at the end of the range the
// last row at the bottom of the viewport (as a QTableView shows its end, the top row cut).
// In 64 bits: a hundred million rows are more pixels than an int counts.
qint64 RowTable::offset() const
{
    const QScrollBar *bar = verticalScrollBar();
    // For 100 rows of 20 pixels in a viewport of 210 the bar runs from 0 to 90. At 90 the offset
    // is 2000 - 210 = 1790, not 1800, so the last row ends at the viewport's bottom edge. A range
    // of 0 to 0 is left out here, since its only value is its maximum too and would not mean the
    // end.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return std::max<qint64>(0, qint64(rowCount()) * m_rowHeight - viewport()->height());
    return qint64(bar->value()) * m_rowHeight;
}

// Where a row's top is in the viewport, kept within what a QRect holds.
int RowTable::topOf(int row) const
{
    // Half of what an int holds leaves room to add a row's height to a clamped top without
    // overflow.
    constexpr qint64 Far = std::numeric_limits<int>::max() / 2;
    return int(std::clamp(qint64(row) * m_rowHeight - offset(), -Far, Far));
}

int RowTable::firstRowShown() const
{
    // Taken from the pixels, not from topRow(), as the two differ at the end of the range: with
    // the bar at 90 and an offset of 1790, rows of 20 pixels give row 89, whose last 10 pixels
    // show, while topRow() is 90.
    return int(offset() / m_rowHeight);
}

// The row at a height in the viewport, also above or below what shows; -1 past either end.
int RowTable::rowAt(int y) const
{
    const qint64 at = qint64(y) + offset();
    // Tested before the division, which rounds toward zero: -5 / 20 would come out as row 0.
    if (at < 0)
        return -1;
    const qint64 row = at / m_rowHeight;
    return row < rowCount() ? int(row) : -1;
}

QRect RowTable::visualRect(const QModelIndex &index) const
{
    // An index of another model may have a row and column that fit this table, so it gets an empty
    // rectangle instead of another cell's.
    if (!index.isValid() || index.model() != model())
        return {};
    return QRect(m_header->sectionViewportPosition(index.column()), topOf(index.row()),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

QModelIndex RowTable::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    // An empty table has no row at any height, so this also returns before a missing model would
    // be used.
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

void RowTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int rows = std::max(1, rowsShown());
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        // Moves as little as shows the row whole. With 10 rows shown from row 5, row 20 gives 20 -
        // 10 + 1 = 11, and rows 11 to 20 show; row 3 simply becomes the top.
        if (row < top)
            top = row;
        else if (row >= top + rows)
            top = row - rows + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - rows + 1;
        break;
    case PositionAtCenter:
        // Counts the whole rows that fit above a centered one: (210 - 20) / 2 / 20 = 4, so row 50
        // is shown with row 46 at the top.
        top = row - (viewport()->height() - m_rowHeight) / 2 / m_rowHeight;
        break;
    }
    // The bar keeps the value within its range, so a top computed before the first row or past the
    // last full screen needs no check here.
    verticalScrollBar()->setValue(top);
}

QModelIndex RowTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    int column = current.column();
    const int lastRow = rows - 1;
    const int lastColumn = columns - 1;
    switch (action) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(lastRow, row + 1);
        break;
    case MoveLeft:
        column = std::max(0, column - 1);
        break;
    case MoveRight:
        column = std::min(lastColumn, column + 1);
        break;
    case MovePrevious:
        // Stepping back from the first column goes to the last column of the row before, and from
        // the very first cell to the very last; MoveNext wraps the other way.
        if (--column < 0) {
            column = lastColumn;
            row = row > 0 ? row - 1 : lastRow;
        }
        break;
    case MoveNext:
        if (++column > lastColumn) {
            column = 0;
            row = row < lastRow ? row + 1 : 0;
        }
        break;
    case MoveHome:
        column = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        column = lastColumn;
        if (modifiers & Qt::ControlModifier)
            row = lastRow;
        break;
    case MovePageUp: {
        // One viewport height up from the row's bottom edge. Row 15 of 20-pixel rows, unscrolled,
        // ends at 319, and 319 - 210 = 109 lies in row 5. A -1 here means above the first row, so
        // the move stops at row 0.
        const int to = rowAt(visualRect(current).bottom() - viewport()->height());
        row = to < 0 ? 0 : to;
        break;
    }
    case MovePageDown: {
        // Measured from the row's top edge, as the mirror of the page up: row 5 starts at 100, and
        // 100 + 210 = 310 lies in row 15. Here -1 means past the end, so the move stops at the
        // last row.
        const int to = rowAt(visualRect(current).top() + viewport()->height());
        row = to < 0 ? lastRow : to;
        break;
    }
    }
    return model()->index(row, column, rootIndex());
}

int RowTable::horizontalOffset() const
{
    return m_header->offset();
}

int RowTable::verticalOffset() const
{
    // The base class wants an int, so an offset beyond its range is capped, not wrapped to a
    // negative one.
    return int(std::min<qint64>(offset(), std::numeric_limits<int>::max()));
}

bool RowTable::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void RowTable::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const QModelIndex first = indexAt(area.topLeft());
    const QModelIndex last = indexAt(area.bottomRight());
    // Both corners must lie on cells; otherwise the selection stays as it is.
    if (!selectionModel() || !first.isValid() || !last.isValid())
        return;
    const bool rows = selectionBehavior() == SelectRows;
    // When whole rows are selected, the columns under the rectangle don't matter: the selection
    // runs from the first column to the last.
    const QItemSelection selection(
        model()->index(first.row(), rows ? 0 : first.column(), rootIndex()),
        model()->index(last.row(), rows ? columnCount() - 1 : last.column(), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion RowTable::visualRegionForSelection(const QItemSelection &selection) const
{
    const int top = firstRowShown();
    // Ranges are cut to about the rows on screen, so a selection of a million rows still gives one
    // rectangle hardly taller than the viewport.
    const int bottom = top + viewport()->height() / m_rowHeight + 1;
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.bottom() < top || range.top() > bottom)
            continue;
        const int left = m_header->sectionViewportPosition(range.left());
        const int right = m_header->sectionViewportPosition(range.right())
            + m_header->sectionSize(range.right());
        const int y = topOf(std::max(range.top(), top));
        // The last row's top plus a row's height, so that the rectangle takes in that row as well.
        const int end = topOf(std::min(range.bottom(), bottom)) + m_rowHeight;
        region += QRect(left, y, right - left, end - y);
    }
    return region;
}

void RowTable::updateGeometries()
{
    if (m_placing) // setting the margins lays out again
        return;
    m_placing = true;
    const int headerHeight = m_header->isHidden()
        ? 0
        : std::clamp(m_header->sizeHint().height(), m_header->minimumHeight(),
                     m_header->maximumHeight());
    // The margin makes room for the header above the viewport. It has to be set before the
    // viewport's geometry is read and before rowsShown() measures its height, or the header and
    // the scroll range would come from the old size.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    const int rows = rowsShown();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(std::max(1, rows));
    // The largest value is the top row of the last full screen: 100 rows with 10 shown give 0 to
    // 90. offset() treats that value as the end.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - rows));
    horizontalScrollBar()->setRange(0, 0);
    m_placing = false;
    QAbstractItemView::updateGeometries();
}

// A screen reader's children of the table, as for a QTableView without its row header: the
// column headers, then the cells a row after another.
int RowTable::accessibleIndexOf(const QModelIndex &index) const
{
    // The header cells take up the first columnCount() numbers, hence the row + 1. With 3 columns,
    // row 2, column 1 is child (2 + 1) * 3 + 1 = 10. The table's accessible child() reverses this,
    // so the two must change together.
    return (index.row() + 1) * columnCount() + index.column();
}

void RowTable::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // Screen readers hear of a new current cell only while the view has the focus; otherwise the
    // event would draw them away from the widget in use.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(accessibleIndexOf(current));
        QAccessible::updateAccessibility(&event);
    }
}

void RowTable::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (QAccessible::isActive()) {
        // The first cell of each, as a QTableView tells; not from indexes(), which would make an
        // index of every cell of a million rows selected.
        const QModelIndex in
            = selected.isEmpty() ? QModelIndex() : QModelIndex(selected.first().topLeft());
        if (in.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(accessibleIndexOf(in));
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex out
            = deselected.isEmpty() ? QModelIndex() : QModelIndex(deselected.first().topLeft());
        if (out.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(accessibleIndexOf(out));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}
