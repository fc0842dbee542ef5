/*
 * Gives screen readers a table interface for a RowTable and registers the factory through which Qt
 * makes it. Rows, columns, texts and selection are read from the view, its model and its selection
 * model at each call; the only thing kept here is the ids of the children already made. A child is
 * made when it is first asked for, so a long table costs only the cells that are reached. Lookups
 * by point, by row and column and by selection all end in child(), which gives the same interface
 * for the same place until the rows change.
 */
#include "RowTableAccessible.h"

#include "RowTable.h"
#include "RowTableCellAccessible.h"

#include <QAccessibleObject>

using namespace RowTableCells;

namespace {

// The table: its header cells first, then its cells a row after another.
class TableAccessible : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    explicit TableAccessible(RowTable *view)
        : QAccessibleObject(view)
    { }
    ~TableAccessible() override { forgetChildren(); }

    // The cast holds because the constructor accepts nothing but a RowTable. The other methods use
    // the result unchecked, so they may be called only while the view lives.
    RowTable *view() const { return static_cast<RowTable *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as a void pointer, so the cast to the table base must happen here:
        // with two bases that part lies at another address than the object itself.
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? view()->accessibleDescription()
                                             : view()->accessibleName();
    }
    QRect rect() const override
    {
        return view()->isVisible() ? onScreen(view(), view()->rect()) : QRect();
    }
    QAccessibleInterface *parent() const override
    {
        return view()->parentWidget() ? QAccessible::queryAccessibleInterface(view()->parent())
                                      : nullptr;
    }
    // The header counts as one more row: 3 columns and 10 rows make 33 children. Without a model
    // both counts are 0, and so is this.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        // Past this check there is at least one column, so the division and the remainder below
        // are defined.
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // Only the id is kept, and Qt's cache turns it back into the interface, so asking twice
        // for a place does not make a second object.
        const auto known = m_children.constFind(index);
        if (known != m_children.constEnd())
            return QAccessible::accessibleInterface(*known);
        QAccessibleInterface *made = nullptr;
        // The reverse of RowTable::accessibleIndexOf, and the two must change together. With 3
        // columns, 0 to 2 are header cells and child 7 is row 7 / 3 - 1 = 1, column 7 % 3 = 1; the
        // other way, (1 + 1) * 3 + 1 = 7.
        if (index < columns)
            made = new HeaderCellAccessible(view(), index);
        else
            made = new CellAccessible(
                view(),
                view()->model()->index(index / columns - 1, index % columns, view()->rootIndex()));
        // Registering hands the new interface to Qt's cache, which owns it from here on;
        // forgetChildren() gives it back by its id.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A child of some other view is turned away before its role is looked at, because the
        // casts below rely on the role alone to tell the class.
        if (!child || child->parent() == nullptr || child->parent()->object() != view())
            return -1;
        if (child->role() == QAccessible::ColumnHeader)
            return static_cast<const HeaderCellAccessible *>(child)->column();
        if (child->role() == QAccessible::Cell) {
            return view()->accessibleIndexOf(static_cast<const CellAccessible *>(child)->index());
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // indexAt() counts from the viewport's corner, not the screen's. A point beyond the last
        // row or column finds no index and gives null.
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? child(view()->accessibleIndexOf(index)) : nullptr;
    }

    // As a table.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QString columnDescription(int column) const override
    {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int columnCount() const override
    {
        return model() ? model()->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        // Through child(), so that a cell reached by row and column is the same object as the one
        // reached by its child number.
        return child(view()->accessibleIndexOf(model()->index(row, column, view()->rootIndex())));
    }
    int selectedCellCount() const override
    {
        return int(view()->selectionModel()->selectedIndexes().size());
    }
    int selectedColumnCount() const override
    {
        return int(view()->selectionModel()->selectedColumns().size());
    }
    int selectedRowCount() const override
    {
        // Counts only rows selected in all their columns; a row with a single cell selected adds
        // to selectedCellCount() but not here. The columns are counted likewise.
        return int(view()->selectionModel()->selectedRows().size());
    }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        // Each selected cell gets an interface that stays in m_children until the children are
        // forgotten.
        for (const QModelIndex &index : view()->selectionModel()->selectedIndexes())
            cells.append(cellAt(index.row(), index.column()));
        return cells;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        for (const QModelIndex &index : view()->selectionModel()->selectedColumns())
            columns.append(index.column());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QModelIndex &index : view()->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return view()->selectionModel()->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override { return select(row, true); }
    bool selectColumn(int column) override { return select(column, false); }
    bool unselectRow(int row) override { return unselect(row, true); }
    bool unselectColumn(int column) override { return unselect(column, false); }
    // Rows came or went: the cells' places changed, so every child is made anew when asked.
    void modelChange(QAccessibleTableModelChangeEvent *) override { forgetChildren(); }

private:
    const QAbstractItemModel *model() const { return view()->model(); }

    // As Qt's own table: a row (or column) selected as a whole, within what the view's
    // selection mode allows.
    bool select(int at, bool row)
    {
        // `row` sets the direction for the whole method: true takes `at` as a row, false as a
        // column. One index at the edge is enough, as the Rows or Columns flag below widens it to
        // the full line.
        const QModelIndex index = row ? model()->index(at, 0, view()->rootIndex())
                                      : model()->index(0, at, view()->rootIndex());
        const auto behavior = view()->selectionBehavior();
        // A view that selects whole columns cannot select a row, nor one that selects whole rows a
        // column.
        if (!index.isValid()
            || behavior == (row ? QAbstractItemView::SelectColumns : QAbstractItemView::SelectRows))
            return false;
        const int across = row ? columnCount() : rowCount();
        switch (view()->selectionMode()) {
        case QAbstractItemView::NoSelection:
            return false;
        case QAbstractItemView::SingleSelection:
            // Where single cells are selected, a row is more than one item unless the table has
            // just one column, so with 3 columns it is refused.
            if (behavior != (row ? QAbstractItemView::SelectRows : QAbstractItemView::SelectColumns)
                && across > 1)
                return false;
            // The select() below adds to the selection, so the old one must go first to leave a
            // single row or column.
            view()->clearSelection();
            break;
        case QAbstractItemView::ContiguousSelection:
            // The selection is kept only if a neighbour is in it, so that it stays in one piece:
            // with rows 4 to 6 selected, row 7 extends them, while row 9 starts anew. Row 0 has no
            // neighbour before it to ask about.
            if ((at == 0 || !(row ? isRowSelected(at - 1) : isColumnSelected(at - 1)))
                && !(row ? isRowSelected(at + 1) : isColumnSelected(at + 1)))
                view()->clearSelection();
            break;
        default:
            break;
        }
        view()->selectionModel()->select(
            index,
            QItemSelectionModel::Select
                | (row ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    // Mirrors select(), but takes out only the row or column named and leaves the others selected.
    bool unselect(int at, bool row)
    {
        const QModelIndex index = row ? model()->index(at, 0, view()->rootIndex())
                                      : model()->index(0, at, view()->rootIndex());
        if (!index.isValid())
            return false;
        const int selected = row ? selectedRowCount() : selectedColumnCount();
        const auto mode = view()->selectionMode();
        // In single and contiguous selection the last selected row stays.
        if ((mode == QAbstractItemView::SingleSelection
             || mode == QAbstractItemView::ContiguousSelection)
            && selected == 1)
            return false;
        view()->selectionModel()->select(
            index,
            QItemSelectionModel::Deselect
                | (row ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    // The interfaces belong to Qt's cache and would outlive this table, so they are deleted there
    // one by one. The map is emptied too, or child() would look up ids that no longer stand for
    // anything.
    void forgetChildren()
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // From child number to the id in Qt's cache. Mutable because child() is const and fills it.
    mutable QHash<int, QAccessible::Id> m_children;
};

// As Qt's own table: focusable and focused as the view is, and hidden while the view is.
QAccessible::State TableAccessible::state() const
{
    const RowTable *table = view();
    QAccessible::State state;
    state.invisible = !table->testAttribute(Qt::WA_WState_Visible);
    state.focusable = table->focusPolicy() != Qt::NoFocus;
    state.focused = table->hasFocus();
    state.disabled = !table->isEnabled();
    // Moving, resizing and being active apply only to a view that is a window itself; one whose
    // smallest and largest sizes are equal cannot be resized.
    if (table->isWindow()) {
        state.movable = bool(table->windowFlags() & Qt::WindowSystemMenuHint);
        state.sizeable = table->minimumSize() != table->maximumSize();
        state.active = table->isActiveWindow();
    }
    return state;
}

// Qt calls this with the class name from the object's meta-object, so the text must match the name
// of RowTable exactly. Null leaves the object to other factories.
QAccessibleInterface *makeAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("RowTable") && object && object->isWidgetType())
        return new TableAccessible(static_cast<RowTable *>(object));
    return nullptr;
}

} // namespace

void installRowTableAccessible()
{
    // The initialiser of a local static runs once, so the first RowTable built installs the
    // factory and later ones find it done.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
