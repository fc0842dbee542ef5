/*
 * Answers an assistive client's questions about one header cell or one body cell by reading the
 * view, its model and its selection model at the moment of the call. Neither kind copies text,
 * position or state: a header cell keeps a column number, a body cell a persistent index, and both
 * share a guarded pointer to the view. Calls that read the view or model go through isValid()
 * first, since a client may hold a cell after its row, column or view is gone. Rectangles are
 * worked out in widget coordinates and moved to the screen last. The one path that changes
 * anything is a body cell's action, which edits the view's selection.
 */
#pragma once

#include "RowTable.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPointer>

// The children a screen reader reaches in a RowTable's accessible table: its column headers'
// cells and its cells, as Qt gives them for a QTableView.
namespace RowTableCells {

inline QRect onScreen(const QWidget *widget, QRect rect)
{
    // A null rectangle keeps its zero size and origin instead of gaining a screen position. Others
    // are shifted: with the widget at (100, 200), a rectangle at (0, 20) moves to (100, 220).
    if (rect.isNull())
        return rect;
    return rect.translated(widget->mapToGlobal(QPoint(0, 0)));
}

// A cell of the table, or of its header: a child without children of its own.
class TableChildAccessible : public QAccessibleInterface
{
public:
    explicit TableChildAccessible(RowTable *view)
        : m_view(view)
    { }

    // The cells have no QObject behind them, so a client reaches the view through parent().
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override { }

protected:
    // Turns null when the view is destroyed, which the isValid() overrides test before anything is
    // read through it.
    QPointer<RowTable> m_view;
};

class HeaderCellAccessible : public TableChildAccessible
{
public:
    HeaderCellAccessible(RowTable *view, int column)
        : TableChildAccessible(view)
        , m_column(column)
    { }

    bool isValid() const override
    {
        // Checked against the model's present column count: once a model shrinks to 3 columns, the
        // cell for column 3 is no longer valid.
        return m_view && m_view->model() && m_column < m_view->model()->columnCount();
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
        if (t == QAccessible::Description)
            return m_view->model()
                ->headerData(m_column, Qt::Horizontal, Qt::AccessibleDescriptionRole)
                .toString();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView *header = m_view->horizontalHeader();
        // The section's viewport position already takes off horizontal scrolling: a section
        // starting at 300 in a header scrolled by 100 gives x = 200.
        return onScreen(header,
                        QRect(header->sectionViewportPosition(m_column), 0,
                              header->sectionSize(m_column), header->height()));
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return {}; }

    int column() const { return m_column; }

private:
    int m_column;
};

class CellAccessible : public TableChildAccessible,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface
{
public:
    CellAccessible(RowTable *view, const QModelIndex &index)
        : TableChildAccessible(view)
        , m_index(index)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The casts matter: with several base classes, each interface lies at its own address
        // inside the object, and the void pointer returned carries no type to correct it later.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    bool isValid() const override { return m_view && m_index.isValid(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            // The model's accessible text wins; a missing or empty one falls back to what the cell
            // displays.
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() counts from the viewport, not from the view's outer corner, so the viewport
        // is the widget to map from.
        return onScreen(m_view->viewport(), m_view->visualRect(m_index));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        // Both rectangles are in screen coordinates here. A cell scrolled outside the view, or one
        // with a null rectangle, intersects nothing and is reported invisible.
        if (!onScreen(m_view, m_view->rect()).intersects(rect()))
            state.invisible = true;
        const QItemSelectionModel *selection = m_view->selectionModel();
        if (selection->isSelected(m_index))
            state.selected = true;
        if (selection->currentIndex() == m_index)
            state.focused = true;
        const Qt::ItemFlags flags = m_index.flags();
        // A model without a check state gives an empty value, read as 0 (unchecked). A partially
        // checked cell gives 1, so only 2 counts as checked.
        if (m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            state.checked = true;
        if ((flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsSelectable))
            state.checkable = true;
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            if (m_view->selectionMode() == QAbstractItemView::MultiSelection)
                state.multiSelectable = true;
            if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection)
                state.extSelectable = true;
        }
        return state;
    }

    // As a table cell: whether it is selected, its column's header, its place in the table.
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // Toggling a cell selects or unselects it, as a click with Ctrl does.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid())
            return;
        const auto how = isSelected() ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
        // NoUpdate is 0, so or-ing it in leaves the single cell's select or deselect as it is;
        // Rows widens the same command to the cell's whole row.
        const auto rows = m_view->selectionBehavior() == QAbstractItemView::SelectRows
            ? QItemSelectionModel::Rows
            : QItemSelectionModel::NoUpdate;
        // The selection model does not enforce the view's selection mode, and Select adds to what
        // is there. Without clearing first, a single-selection view would end up with two
        // selections. Deselecting needs no such step.
        if (how == QItemSelectionModel::Select
            && m_view->selectionMode() == QAbstractItemView::SingleSelection)
            m_view->clearSelection();
        m_view->selectionModel()->select(m_index, how | rows);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex index() const { return m_index; }

private:
    // Persistent, so it follows its item: a cell at row 5 reports row 7 after two rows are
    // inserted above it, and becomes invalid when its row is removed.
    QPersistentModelIndex m_index;
};

inline QList<QAccessibleInterface *> CellAccessible::columnHeaderCells() const
{
    if (!isValid() || m_view->horizontalHeader()->isHidden())
        return {};
    // Uses the column as the child number, which relies on the table numbering its column header
    // cells first, from 0, while the header is shown. A change to that order must be matched here.
    return {parent()->child(m_index.column())};
}

} // namespace RowTableCells
