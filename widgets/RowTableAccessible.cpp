/*
 * Presents a RowTable to screen readers as a table with header cells and cells. Qt calls the
 * installed factory for a widget, and the TableAccessible it makes creates a child only when one
 * is asked for, registers it with Qt and remembers its id under its child number. That numbering
 * is shared with RowTable::accessibleIndexOf(), so the view's events and the children found here
 * mean the same cells. Since the numbers shift when rows or columns change, a model change drops
 * the remembered children. Selection requests go through the view's selection model, after checks
 * against its selection mode.
 */
#include "RowTableAccessible.h"

#include "RowTable.h"

#include <QAccessibleObject>
#include <QHeaderView>
#include <QPointer>

namespace {

QRect onScreen(const QWidget *widget, QRect rect)
{
    // A null rectangle stands for no place at all; moved to the widget's corner, it would look
    // like a position on the screen.
    if (rect.isNull())
        return rect;
    return rect.translated(widget->mapToGlobal(QPoint(0, 0)));
}

// A cell of the table, or of its header: a child without children of its own.
class TableChildAccessible : public QAccessibleInterface
{
public:
    // The view is held by a QPointer, which turns null when the view is destroyed, so a child that
    // a client still holds can find out in isValid().
    explicit TableChildAccessible(RowTable *view)
        : m_view(view)
    { }

    // Cells are not QObjects. The table recognizes its children by the object of their parent
    // instead, in indexOfChild().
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
    QPointer<RowTable> m_view;
};

// A column's header cell.
class HeaderCellAccessible : public TableChildAccessible
{
public:
    HeaderCellAccessible(RowTable *view, int column)
        : TableChildAccessible(view)
        , m_column(column)
    { }

    bool isValid() const override
    {
        // The column is a plain number, so it is checked against the model each time: columns may
        // have gone since this child was made.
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
        // Section positions are in the header's own coordinates, so the header is the widget to
        // map from, not the viewport below it.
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

// A cell.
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
        // The casts matter: each interface is a separate base within the object, and a void
        // pointer to the whole object would not point at the right one.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    // The persistent index turns invalid when its row or column is removed, and the cell with it.
    bool isValid() const override { return m_view && m_index.isValid(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            // A model can give a text meant for screen readers; without one, the name is the text
            // that the cell shows.
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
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
        // visualRect() counts from the viewport's corner, which lies below the header, so the
        // viewport is mapped and not the view.
        return onScreen(m_view->viewport(), m_view->visualRect(m_index));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        // A cell that is scrolled away still has a rectangle, only outside the view's, and that is
        // how it is told apart.
        if (!onScreen(m_view, m_view->rect()).intersects(rect()))
            state.invisible = true;
        const QItemSelectionModel *selection = m_view->selectionModel();
        if (selection->isSelected(m_index))
            state.selected = true;
        if (selection->currentIndex() == m_index)
            state.focused = true;
        const Qt::ItemFlags flags = m_index.flags();
        // A cell without a check state gives an invalid value, which reads as 0 and so as
        // unchecked.
        if (m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            state.checked = true;
        if ((flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsSelectable))
            state.checkable = true;
        // What can be selected can also be made current, so both states come from the one flag;
        // the view's mode then tells whether more cells can be selected with it.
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

    // The cell's place in the table.
    bool isSelected() const override
    {
        // isValid() comes first, as it also checks that the view still exists.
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
        // The present state picks the direction, so doing the action twice brings the cell back to
        // where it was.
        const auto how = isSelected() ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
        // In a view that selects whole rows, toggling a cell takes its whole row along. NoUpdate
        // is 0, so otherwise nothing is added to the command below.
        const auto rows = m_view->selectionBehavior() == QAbstractItemView::SelectRows
            ? QItemSelectionModel::Rows
            : QItemSelectionModel::NoUpdate;
        // The selection model knows nothing of the view's mode and would keep the old selection
        // beside the new one, so it is cleared here first.
        if (how == QItemSelectionModel::Select
            && m_view->selectionMode() == QAbstractItemView::SingleSelection)
            m_view->clearSelection();
        m_view->selectionModel()->select(m_index, how | rows);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex index() const { return m_index; }

private:
    QPersistentModelIndex m_index;
};

// The table: its header cells first, then its cells a row after another.
class TableAccessible : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    explicit TableAccessible(RowTable *view)
        : QAccessibleObject(view)
    { }
    // The registered children belong to Qt's accessibility cache and would otherwise stay there
    // after the table is gone.
    ~TableAccessible() override { forgetChildren(); }

    // The cast holds because makeAccessible() creates this class only for a RowTable.
    RowTable *view() const { return static_cast<RowTable *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override
    {
        // Kinds of text other than the description get the view's name.
        return t == QAccessible::Description ? view()->accessibleDescription()
                                             : view()->accessibleName();
    }
    QRect rect() const override
    {
        // A hidden view has no place on the screen and gives a null rectangle.
        return view()->isVisible() ? onScreen(view(), view()->rect()) : QRect();
    }
    QAccessibleInterface *parent() const override
    {
        return view()->parentWidget() ? QAccessible::queryAccessibleInterface(view()->parent())
                                      : nullptr;
    }
    // The header counts as one more row: 10 rows of 3 columns make 33 children.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        // This also returns before the divisions below when there are no columns.
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // A child already made is handed out again, so that a client gets the same interface, with
        // the same id, for the same number.
        const auto known = m_children.constFind(index);
        if (known != m_children.constEnd())
            return QAccessible::accessibleInterface(*known);
        QAccessibleInterface *made = nullptr;
        // Undoes accessibleIndexOf(): with 3 columns, numbers 0 to 2 are header cells, and number
        // 10 is row 10 / 3 - 1 = 2, column 10 % 3 = 1.
        if (index < columns)
            made = new HeaderCellAccessible(view(), index);
        else
            made = new CellAccessible(
                view(),
                view()->model()->index(index / columns - 1, index % columns, view()->rootIndex()));
        // Registering hands the child over to Qt, which keeps it until forgetChildren() deletes it
        // by this id.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Parents are compared by the widget they stand for, and a child of another widget is
        // turned away before the casts below.
        if (!child || child->parent() == nullptr || child->parent()->object() != view())
            return -1;
        // The role tells which class the child is: in this table only header cells have
        // ColumnHeader and only cells have Cell. The casts rest on that.
        if (child->role() == QAccessible::ColumnHeader)
            return static_cast<const HeaderCellAccessible *>(child)->column();
        if (child->role() == QAccessible::Cell) {
            // A cell whose row was removed has row and column -1, which gives (-1 + 1) * columns -
            // 1 = -1, the answer for no child.
            return view()->accessibleIndexOf(static_cast<const CellAccessible *>(child)->index());
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // indexAt() takes viewport coordinates, while screen readers ask in those of the screen.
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
        // Checked before the number is computed, since a column past the last would come out as a
        // cell of the next row.
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return child(view()->accessibleIndexOf(model()->index(row, column, view()->rootIndex())));
    }
    int selectedCellCount() const override
    {
        // Counts cells, not rows: 4 selected rows of 3 columns give 12.
        return int(view()->selectionModel()->selectedIndexes().size());
    }
    int selectedColumnCount() const override
    {
        return int(view()->selectionModel()->selectedColumns().size());
    }
    int selectedRowCount() const override
    {
        // Only rows selected in all their columns count, as selectedRows() returns no others;
        // selectedColumns() does the same for columns.
        return int(view()->selectionModel()->selectedRows().size());
    }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        // Goes through cellAt(), so the cells come from the same remembered children as anywhere
        // else, and those not yet asked for are made now.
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
        // One cell of the row or column is enough: the Rows or Columns flag below widens the
        // selection to all of it. A number out of range gives an invalid index and is refused.
        const QModelIndex index = row ? model()->index(at, 0, view()->rootIndex())
                                      : model()->index(0, at, view()->rootIndex());
        const auto behavior = view()->selectionBehavior();
        // A view that selects only rows refuses a column, and one that selects only columns
        // refuses a row. RowTable starts out selecting rows, so selectColumn() returns false
        // unless that is changed.
        if (!index.isValid()
            || behavior == (row ? QAbstractItemView::SelectColumns : QAbstractItemView::SelectRows))
            return false;
        const int across = row ? columnCount() : rowCount();
        switch (view()->selectionMode()) {
        case QAbstractItemView::NoSelection:
            return false;
        case QAbstractItemView::SingleSelection:
            // Where single cells are selected, a row of several cells would be more than the one
            // item allowed; a row of one cell passes.
            if (behavior != (row ? QAbstractItemView::SelectRows : QAbstractItemView::SelectColumns)
                && across > 1)
                return false;
            view()->clearSelection();
            break;
        case QAbstractItemView::ContiguousSelection:
            // The old selection stays only if the new row touches it. With rows 3 to 5 selected,
            // row 6 finds row 5 beside it and extends them; row 8 finds neither 7 nor 9 and starts
            // over. Row 0 has no row before it to ask about.
            if ((at == 0 || !(row ? isRowSelected(at - 1) : isColumnSelected(at - 1)))
                && !(row ? isRowSelected(at + 1) : isColumnSelected(at + 1)))
                view()->clearSelection();
            break;
        // The other modes allow separate pieces, so the row or column is added to what is
        // selected.
        default:
            break;
        }
        view()->selectionModel()->select(
            index,
            QItemSelectionModel::Select
                | (row ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    bool unselect(int at, bool row)
    {
        const QModelIndex index = row ? model()->index(at, 0, view()->rootIndex())
                                      : model()->index(0, at, view()->rootIndex());
        if (!index.isValid())
            return false;
        // Counted before anything changes, for the test of the last one below.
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

    void forgetChildren()
    {
        // Deleting by id destroys the child as well, so pointers handed out earlier no longer hold
        // after this. The ids are then cleared, so that child() makes new children instead of
        // looking up dead ones.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Child number to Qt's id for it. Mutable because child() is const but fills it as children
    // are asked for.
    mutable QHash<int, QAccessible::Id> m_children;
};

QList<QAccessibleInterface *> CellAccessible::columnHeaderCells() const
{
    if (!isValid() || m_view->horizontalHeader()->isHidden())
        return {};
    // The header cells are the table's first children, in column order, so a column's number is
    // also its header's child number. A hidden header has no cells to report.
    return {parent()->child(m_index.column())};
}

QAccessibleInterface *makeAccessible(const QString &className, QObject *object)
{
    // Qt asks with the class name of the object and then with those of its base classes, so
    // classes derived from RowTable come here too. For other names a null answer lets Qt go on
    // looking.
    if (className == QLatin1String("RowTable") && object && object->isWidgetType())
        return new TableAccessible(static_cast<RowTable *>(object));
    return nullptr;
}

} // namespace

void installRowTableAccessible()
{
    // A local static is initialized once, so the factory is installed by the first table, and the
    // constructors of later ones change nothing.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
