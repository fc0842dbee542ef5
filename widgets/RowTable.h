#pragma once

#include <QAbstractItemView>

class QHeaderView;

// A table view whose rows are all one height, for lists that grow to millions of rows: it keeps
// nothing a row (a QTableView's row header keeps a section for each, grown and moved as rows
// come), so rows added cost it no more than a screenful. Otherwise it is a QTableView set up as
// a list: whole rows selected, a header over the columns, the last column stretched, no grid, no
// row header, scrolled a row at a step. Keys, mouse, selection, Ctrl+C and screen readers go
// through QAbstractItemView as in any Qt view; the rows are drawn by the view's delegates.
class RowTable : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit RowTable(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *horizontalHeader() const { return m_header; }
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // The first row shown, and how many rows fit whole.
    int topRow() const;
    int rowsShown() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // Which of the table's accessible children a cell is (the header cells come first).
    int accessibleIndexOf(const QModelIndex &index) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    int rowCount() const;
    int columnCount() const;
    qint64 offset() const;
    int topOf(int row) const;
    int firstRowShown() const;
    int rowAt(int y) const;
    void rowsCame(const QModelIndex &parent, int first, int last);
    void placeRows();

    QHeaderView *m_header;
    int m_rowHeight;
    bool m_placing = false;
    bool m_placeSoon = false; // rows came: the scroll range is set on the next turn
    QPersistentModelIndex m_hover;
};
