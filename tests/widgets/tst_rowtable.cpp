// The row table against the view it replaces: a QTableView set up the same way (whole rows
// selected, single selection or, in the rows that ask for it, extended; no grid, no row header,
// a row a scroll step, the same row height and columns) over the same model. One table of
// actions (keys, mouse, wheel, rows coming above and below, the mouse over a row and away, the
// focus taken, the view hidden) runs on both, and what a user and a screen reader get from each
// must be the same: the current cell, the selection, the first row on screen and the scroll
// range, what Enter, a double-click and Ctrl+C do, what the viewport shows on screen (as its
// paints left it, so that a row not drawn anew shows), and what a screen reader is told of the
// table (its states among it) and its cells.
// The offscreen platform has no accessibility bridge, so the notices themselves are not sent
// here; the cell a notice names is checked to be the one the table gives for that place.

#include "support/QuietOffscreen.h"
#include "widgets/RowTable.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Lines numbered from `first`, two columns; rows can come above and below.
class Lines : public QAbstractTableModel
{
public:
    explicit Lines(int count)
        : m_count(count)
    { }

    void addAbove(int rows)
    {
        beginInsertRows({}, 0, rows - 1);
        m_first -= rows;
        m_count += rows;
        endInsertRows();
    }
    void addBelow(int rows)
    {
        beginInsertRows({}, m_count, m_count + rows - 1);
        m_count += rows;
        endInsertRows();
    }
    void clear()
    {
        beginResetModel();
        m_count = 0;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_count;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const int line = m_first + index.row();
        return index.column() == 0 ? QString::number(line) : u"text of line %1"_s.arg(line);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? u"Line"_s : u"Text"_s;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    int m_first = 1000;
    int m_count;
};

struct Step
{
    // Extended: several rows selected as in a list of files (click, Shift+click, Ctrl+click);
    // Unfocus: the focus taken away; Hide: the view hidden.
    enum Kind {
        Key,
        Click,
        DoubleClick,
        Wheel,
        AddAbove,
        AddBelow,
        Clear,
        Hover,
        Leave,
        Extended,
        Unfocus,
        Hide
    };
    Kind kind = Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    // A click's place: the row on screen (from the top, a row's height each) and the column.
    int screenRow = 0;
    int column = 0;
    int amount = 0; // rows added, or the wheel's angle
    int y = -1; // a click's height in the viewport, when not in the middle of a row
};

Step key(int k, Qt::KeyboardModifiers m = {})
{
    Step s;
    s.key = k;
    s.modifiers = m;
    return s;
}

Step click(int screenRow, int column, Qt::KeyboardModifiers m = {})
{
    Step s;
    s.kind = Step::Click;
    s.screenRow = screenRow;
    s.column = column;
    s.modifiers = m;
    return s;
}

// A click at a height in the viewport: on the part of a row that the viewport's top or foot cuts.
Step clickAt(int y, int column, Qt::KeyboardModifiers m = {})
{
    Step s = click(0, column, m);
    s.y = y;
    return s;
}

Step doubleClick(int screenRow, int column)
{
    Step s = click(screenRow, column);
    s.kind = Step::DoubleClick;
    return s;
}

// The mouse over a place, as a click's, without a button.
Step hover(int screenRow, int column)
{
    Step s = click(screenRow, column);
    s.kind = Step::Hover;
    return s;
}

Step by(Step::Kind kind, int amount = 0)
{
    Step s;
    s.kind = kind;
    s.amount = amount;
    return s;
}

constexpr int RowHeight = 20;
constexpr int LineColumnWidth = 80;
const QSize ViewSize(400, 230); // 10 rows and half of one under the header

// The two views, configured alike, each over its own copy of the model.
struct Pair
{
    explicit Pair(int rows)
        : stockLines(rows)
        , ownLines(rows)
    {
        stock.setModel(&stockLines);
        stock.setShowGrid(false);
        stock.setWordWrap(false);
        stock.setTabKeyNavigation(false);
        stock.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        stock.setSelectionBehavior(QAbstractItemView::SelectRows);
        stock.verticalHeader()->hide();
        stock.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        stock.verticalHeader()->setDefaultSectionSize(RowHeight);
        own.setModel(&ownLines);
        own.setRowHeight(RowHeight);
        for (QAbstractItemView *view : views()) {
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            QHeaderView *header = headerOf(view);
            header->setStretchLastSection(true);
            header->setSectionResizeMode(0, QHeaderView::Fixed);
            header->resizeSection(0, LineColumnWidth);
            view->resize(ViewSize);
            // The style draws nothing for the cell under the mouse: a colour of its own shows
            // it here.
            view->setStyleSheet(u"QAbstractItemView::item:hover { background: #fc6; }"_s);
            view->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&stock));
        QVERIFY(QTest::qWaitForWindowExposed(&own));
    }

    QList<QAbstractItemView *> views() { return {&stock, &own}; }
    static QHeaderView *headerOf(QAbstractItemView *view)
    {
        if (auto *table = qobject_cast<QTableView *>(view))
            return table->horizontalHeader();
        return static_cast<RowTable *>(view)->horizontalHeader();
    }
    Lines &linesOf(QAbstractItemView *view) { return view == &stock ? stockLines : ownLines; }

    Lines stockLines;
    Lines ownLines;
    QTableView stock;
    RowTable own;
};

void run(Pair &pair, QAbstractItemView *view, const Step &s)
{
    QWidget *port = view->viewport();
    const QHeaderView *header = Pair::headerOf(view);
    const QPoint at(header->sectionViewportPosition(s.column) + 10,
                    s.y >= 0 ? s.y : s.screenRow * RowHeight + RowHeight / 2);
    switch (s.kind) {
    case Step::Key:
        QTest::keyClick(view, Qt::Key(s.key), s.modifiers);
        break;
    case Step::Click:
        QTest::mouseClick(port, Qt::LeftButton, s.modifiers, at);
        break;
    case Step::DoubleClick:
        QTest::mouseClick(port, Qt::LeftButton, {}, at);
        QTest::mouseDClick(port, Qt::LeftButton, {}, at);
        break;
    case Step::Wheel: {
        const QPointF centre = port->rect().center();
        QWheelEvent event(centre, port->mapToGlobal(centre), QPoint(), QPoint(0, s.amount),
                          Qt::NoButton, s.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &event);
        break;
    }
    case Step::AddAbove:
        pair.linesOf(view).addAbove(s.amount);
        break;
    case Step::AddBelow:
        pair.linesOf(view).addBelow(s.amount);
        break;
    case Step::Clear:
        pair.linesOf(view).clear();
        break;
    case Step::Hover: {
        // As the application tells a view's viewport of the mouse over it.
        QHoverEvent event(QEvent::HoverMove, at, port->mapToGlobal(QPointF(at)), at);
        QApplication::sendEvent(port, &event);
        break;
    }
    case Step::Extended:
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case Step::Unfocus:
        view->clearFocus();
        break;
    case Step::Hide:
        view->hide();
        break;
    case Step::Leave: {
        const QPointF away(-1, -1);
        QHoverEvent hoverLeave(QEvent::HoverLeave, away, port->mapToGlobal(away), away);
        QApplication::sendEvent(port, &hoverLeave);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(port, &leave);
        break;
    }
    }
    QCoreApplication::processEvents();
}

// What a person sees and a screen reader hears after the steps.
struct Outcome
{
    QString current;
    QList<int> selectedRows;
    int topRow = -1;
    int scrollMaximum = -1;
    int pageStep = -1;
    QRect currentRect;
    QString clipboard;
    int activated = 0;
    QStringList answers;
    // What the viewport shows on screen: what its paints left in the window, not painted anew.
    QImage screen;
    // The same of the vertical scroll bar, shown or not.
    QImage bar;

    friend bool operator==(const Outcome &, const Outcome &) = default;
};

QString describe(const Outcome &o)
{
    QStringList rows;
    for (int row : o.selectedRows)
        rows.append(QString::number(row));
    QString s = u"current %1 at %2,%3 %4x%5, selected [%6], top %7 of %8 (page %9), clipboard "
                "\"%10\", activated %11"_s.arg(o.current)
                    .arg(o.currentRect.x())
                    .arg(o.currentRect.y())
                    .arg(o.currentRect.width())
                    .arg(o.currentRect.height())
                    .arg(rows.join(u','))
                    .arg(o.topRow)
                    .arg(o.scrollMaximum)
                    .arg(o.pageStep)
                    .arg(o.clipboard)
                    .arg(o.activated);
    for (const QString &a : o.answers)
        s += u"\n    "_s + a;
    return s;
}

// The rows on screen (a row's height each, from the viewport's top) where two screens differ.
QString screenDifference(const QImage &stock, const QImage &own)
{
    if (stock.size() != own.size())
        return u"screens of different sizes"_s;
    QStringList rows;
    for (int y = 0; y < stock.height(); ++y) {
        const QString row = QString::number(y / RowHeight);
        if (std::memcmp(stock.constScanLine(y), own.constScanLine(y), stock.bytesPerLine()) != 0
            && !rows.contains(row))
            rows.append(row);
    }
    return rows.isEmpty() ? u"same screen"_s : u"screens differ in rows "_s + rows.join(u',');
}

// The states a screen reader is told of, by name.
QString stateOf(const QAccessible::State &state)
{
    QStringList names;
    const auto add = [&](bool on, const char *name) {
        if (on)
            names.append(QString::fromLatin1(name));
    };
    add(state.disabled, "disabled");
    add(state.focusable, "focusable");
    add(state.focused, "focused");
    add(state.invisible, "invisible");
    add(state.offscreen, "offscreen");
    add(state.active, "active");
    add(state.movable, "movable");
    add(state.sizeable, "sizeable");
    add(state.selectable, "selectable");
    add(state.multiSelectable, "multi-selectable");
    add(state.extSelectable, "extended-selectable");
    add(state.selected, "selected");
    return names.join(u' ');
}

Outcome outcomeOf(QAbstractItemView *view)
{
    Outcome o;
    const QModelIndex current = view->currentIndex();
    o.current = current.isValid() ? current.data().toString() : u"none"_s;
    o.currentRect = view->visualRect(current);
    for (const QModelIndex &row : view->selectionModel()->selectedRows())
        o.selectedRows.append(row.row());
    std::sort(o.selectedRows.begin(), o.selectedRows.end());
    // The first row on screen, as the view says which row is at its top.
    o.topRow = view->indexAt(QPoint(LineColumnWidth + 5, 1)).row();
    o.scrollMaximum = view->verticalScrollBar()->maximum();
    o.pageStep = view->verticalScrollBar()->pageStep();
    o.clipboard = QGuiApplication::clipboard()->text();
    const QRect port(view->viewport()->mapTo(view->window(), QPoint()), view->viewport()->size());
    o.screen
        = view->screen()
              ->grabWindow(view->window()->winId(), port.x(), port.y(), port.width(), port.height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    if (const QScrollBar *bar = view->verticalScrollBar(); bar->isVisible()) {
        const QRect at(bar->mapTo(view->window(), QPoint()), bar->size());
        o.bar = view->screen()
                    ->grabWindow(view->window()->winId(), at.x(), at.y(), at.width(), at.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
    }
    // A screen reader's questions: what the view is, its size, cells by row and column, the
    // column names, and a cell's place on screen.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = iface->tableInterface();
    o.answers.append(
        u"role %1, name %2"_s.arg(int(iface->role())).arg(iface->text(QAccessible::Name)));
    o.answers.append(u"table: "_s + stateOf(iface->state()));
    o.answers.append(
        u"%1 rows, %2 columns, described %3 | %4, %5 rows selected"_s.arg(table->rowCount())
            .arg(table->columnCount())
            .arg(table->columnDescription(0), table->columnDescription(1))
            .arg(table->selectedRowCount()));
    const int rows = view->model()->rowCount();
    for (int row : {0, 1, rows / 2, rows - 1}) {
        if (row < 0 || row >= rows)
            continue;
        for (int column = 0; column < 2; ++column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            QRect place = cell->rect();
            if (!place.isNull())
                place.translate(-view->viewport()->mapToGlobal(QPoint()));
            const QAccessible::State state = cell->state();
            o.answers.append(u"cell %1,%2: \"%3\" role %4 at %5,%6 %7x%8 %9%10%11"_s.arg(row)
                                 .arg(column)
                                 .arg(cell->text(QAccessible::Name))
                                 .arg(int(cell->role()))
                                 .arg(place.x())
                                 .arg(place.y())
                                 .arg(place.width())
                                 .arg(place.height())
                                 .arg(state.selected ? u"selected "_s : u""_s)
                                 .arg(state.focused ? u"focused "_s : u""_s)
                                 .arg(state.invisible ? u"invisible"_s : u""_s));
        }
    }
    // The current cell as a screen reader reaches it: by row and column, by its place on
    // screen, through its column header and as the child the table says it is.
    if (current.isValid()) {
        QAccessibleInterface *cell = table->cellAt(current.row(), current.column());
        QAccessibleTableCellInterface *place = cell->tableCellInterface();
        QStringList headers;
        for (QAccessibleInterface *header : place->columnHeaderCells()) {
            headers.append(header->text(QAccessible::Name));
            // Qt's table cell makes its header cells anew on every call and leaves them to the
            // caller: given to the cache, as a screen reader's bridge does, they are not lost.
            QAccessible::uniqueId(header);
        }
        QAccessibleInterface *pointed
            = iface->childAt(cell->rect().center().x(), cell->rect().center().y());
        o.answers.append(
            u"current cell %1,%2 under \"%3\", pointed at: \"%4\", as a child: \"%5\""_s
                .arg(place->rowIndex())
                .arg(place->columnIndex())
                .arg(headers.join(u','))
                .arg(pointed ? pointed->text(QAccessible::Name) : u"nothing"_s)
                .arg(iface->child(iface->indexOfChild(cell))->text(QAccessible::Name)));
    }
    return o;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestRowTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheStockTable_data();
    void sameAsTheStockTable();
    void aMillionRows();
};

void TestRowTable::initTestCase()
{
    QuietOffscreen::install();
}

void TestRowTable::sameAsTheStockTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<Step>>("steps");
    using S = Step;
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;

    QTest::newRow("focus alone") << 200 << QList<Step> {};
    QTest::newRow("down from no current") << 200 << QList {key(Qt::Key_Down)};
    QTest::newRow("down, down, up")
        << 200 << QList {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up)};
    QTest::newRow("up at the top") << 200 << QList {key(Qt::Key_Down), key(Qt::Key_Up)};
    QTest::newRow("down past the screen") << 200 << QList<Step>(12, key(Qt::Key_Down));
    QTest::newRow("page down") << 200 << QList {key(Qt::Key_Down), key(Qt::Key_PageDown)};
    QTest::newRow("page down twice, page up") << 200
                                              << QList {key(Qt::Key_Down), key(Qt::Key_PageDown),
                                                        key(Qt::Key_PageDown), key(Qt::Key_PageUp)};
    QTest::newRow("page up from the middle of the screen")
        << 200
        << QList {key(Qt::Key_End, ctrl), key(Qt::Key_Up), key(Qt::Key_Up), key(Qt::Key_PageUp),
                  key(Qt::Key_PageUp)};
    QTest::newRow("page down near the end")
        << 200 << QList {key(Qt::Key_End, ctrl), key(Qt::Key_PageUp), key(Qt::Key_PageDown)};
    QTest::newRow("ctrl+end, ctrl+home")
        << 200 << QList {key(Qt::Key_End, ctrl), key(Qt::Key_Home, ctrl)};
    QTest::newRow("end, home: the column")
        << 200 << QList {key(Qt::Key_Down), key(Qt::Key_End), key(Qt::Key_Down), key(Qt::Key_Home)};
    QTest::newRow("right, left") << 200
                                 << QList {key(Qt::Key_Down), key(Qt::Key_Right),
                                           key(Qt::Key_Right), key(Qt::Key_Left)};
    QTest::newRow("click a line's text") << 200 << QList {click(3, 1)};
    QTest::newRow("click a line's number, then down")
        << 200 << QList {click(4, 0), key(Qt::Key_Down)};
    QTest::newRow("click the part-shown last row") << 200 << QList {click(9, 1)};
    QTest::newRow("click below the last line") << 5 << QList {click(2, 1), click(7, 1)};
    QTest::newRow("ctrl+click the selected line") << 200 << QList {click(2, 1), click(2, 1, ctrl)};
    QTest::newRow("shift+down in single selection")
        << 200 << QList {click(2, 1), key(Qt::Key_Down, shift)};
    QTest::newRow("double-click") << 200 << QList {doubleClick(5, 1)};
    QTest::newRow("enter") << 200 << QList {key(Qt::Key_Down), key(Qt::Key_Return)};
    QTest::newRow("ctrl+c of the current cell") << 200 << QList {click(3, 1), key(Qt::Key_C, ctrl)};
    QTest::newRow("ctrl+c after moving to the number")
        << 200 << QList {click(3, 1), key(Qt::Key_Left), key(Qt::Key_C, ctrl)};
    QTest::newRow("wheel down") << 200 << QList {by(S::Wheel, -120)};
    QTest::newRow("wheel down past the end, up")
        << 20 << QList {by(S::Wheel, -360), by(S::Wheel, -360), by(S::Wheel, 120)};
    QTest::newRow("wheel, then click") << 200 << QList {by(S::Wheel, -240), click(1, 1)};
    QTest::newRow("rows above while scrolled")
        << 200 << QList {by(S::Wheel, -360), click(2, 1), by(S::AddAbove, 50)};
    QTest::newRow("rows below at the end")
        << 200 << QList {key(Qt::Key_End, ctrl), by(S::AddBelow, 30), key(Qt::Key_Down)};
    QTest::newRow("rows into an empty table, then down")
        << 0 << QList {by(S::AddBelow, 3), key(Qt::Key_Down), key(Qt::Key_Down)};
    // Rows that come below the top of the range: in view they show, below it only the scroll
    // bar changes, a row at a time or many.
    QTest::newRow("rows below what shows") << 200 << QList {by(S::AddBelow, 30)};
    QTest::newRow("rows below, the list at its end")
        << 200 << QList {key(Qt::Key_End, ctrl), by(S::AddBelow, 3)};
    QTest::newRow("rows below, scrolled") << 200 << QList {by(S::Wheel, -240), by(S::AddBelow, 5)};
    QTest::newRow("rows into view, then past it")
        << 5 << QList {by(S::AddBelow, 2), by(S::AddBelow, 20)};
    QTest::newRow("rows a row at a time past the foot") << 8 << QList<Step>(6, by(S::AddBelow, 1));
    QTest::newRow("rows into view with one selected")
        << 3 << QList {click(1, 1), by(S::AddBelow, 2), key(Qt::Key_Down)};
    QTest::newRow("fewer rows than fit") << 4 << QList {key(Qt::Key_PageDown)};
    QTest::newRow("emptied") << 200 << QList {click(3, 1), by(S::Clear, 0)};
    QTest::newRow("the mouse over a line") << 200 << QList {hover(3, 1)};
    QTest::newRow("the mouse over a line, then away") << 200 << QList {hover(3, 1), by(S::Leave)};
    QTest::newRow("the mouse from line to line") << 200 << QList {hover(3, 1), hover(5, 0)};
    // The highlight of a line that the viewport's foot or top cuts goes when the line is no
    // longer selected (a wheel's step of 40 is a row; at the end of the range the top row is
    // cut). Ctrl+click leaves the current line as it was, so only the selection repaints it.
    const int foot = ViewSize.height() - 25; // in the half of the last row that shows
    QTest::newRow("a line cut at the foot, deselected")
        << 200 << QList {clickAt(foot, 1), by(S::Wheel, 40), clickAt(foot, 1, ctrl)};
    QTest::newRow("a line cut at the top, deselected")
        << 200
        << QList {key(Qt::Key_End, ctrl), by(S::Wheel, 40), click(0, 1), by(S::Wheel, -40),
                  clickAt(4, 1, ctrl)};
    // What a screen reader is told of the table itself: focused while it has the keys, and
    // neither focused nor shown once it is hidden.
    QTest::newRow("the focus taken away") << 200 << QList {click(3, 1), by(S::Unfocus)};
    QTest::newRow("hidden") << 200 << QList {click(3, 1), by(S::Hide)};
    QTest::newRow("hidden without the focus") << 200 << QList {by(S::Unfocus), by(S::Hide)};
    // Several lines selected, as in a list of files.
    const auto extended = by(S::Extended);
    QTest::newRow("extended: click") << 200 << QList {extended, click(3, 1)};
    QTest::newRow("extended: click, shift+click below")
        << 200 << QList {extended, click(2, 1), click(6, 0, shift)};
    QTest::newRow("extended: click, shift+click above")
        << 200 << QList {extended, click(6, 1), click(2, 1, shift)};
    QTest::newRow("extended: ctrl+click adds and takes away")
        << 200
        << QList {extended, click(1, 1), click(4, 1, ctrl), click(7, 0, ctrl), click(4, 1, ctrl)};
    QTest::newRow("extended: ctrl+click, then shift+click")
        << 200 << QList {extended, click(1, 1), click(4, 1, ctrl), click(8, 1, shift)};
    QTest::newRow("extended: shift+down, shift+up") << 200
                                                    << QList {extended,
                                                              click(3, 1),
                                                              key(Qt::Key_Down, shift),
                                                              key(Qt::Key_Down, shift),
                                                              key(Qt::Key_Down, shift),
                                                              key(Qt::Key_Up, shift)};
    QTest::newRow("extended: shift+page down past the screen")
        << 200 << QList {extended, click(3, 1), key(Qt::Key_PageDown, shift)};
    QTest::newRow("extended: shift+ctrl+end")
        << 200 << QList {extended, click(7, 1), key(Qt::Key_End, shift | ctrl)};
    QTest::newRow("extended: ctrl+a") << 200 << QList {extended, click(3, 1), key(Qt::Key_A, ctrl)};
    QTest::newRow("extended: ctrl+a, then a click")
        << 200 << QList {extended, key(Qt::Key_A, ctrl), click(5, 1)};
    QTest::newRow("extended: a plain down after a range")
        << 200 << QList {extended, click(2, 1), click(5, 1, shift), key(Qt::Key_Down)};
    QTest::newRow("extended: ctrl+c of a range")
        << 200 << QList {extended, click(2, 1), click(4, 1, shift), key(Qt::Key_C, ctrl)};
    // Rows that come leave a selection and the first row on screen as they were.
    QTest::newRow("extended: rows below with a range held")
        << 200
        << QList {extended, by(S::Wheel, -240), click(2, 1), click(5, 1, shift),
                  by(S::AddBelow, 40)};
    QTest::newRow("extended: rows above with lines held")
        << 200
        << QList {extended, by(S::Wheel, -240), click(2, 1), click(5, 1, ctrl),
                  by(S::AddAbove, 40)};
    QTest::newRow("extended: rows above and below with all selected")
        << 200 << QList {extended, key(Qt::Key_A, ctrl), by(S::AddAbove, 10), by(S::AddBelow, 10)};
}

void TestRowTable::sameAsTheStockTable()
{
    QFETCH(int, rows);
    QFETCH(QList<Step>, steps);
    Outcome outcomes[2];
    for (int which = 0; which < 2; ++which) {
        Pair pair(rows);
        QAbstractItemView *view = pair.views()[which];
        QSignalSpy activated(view, &QAbstractItemView::activated);
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QGuiApplication::clipboard()->clear();
        for (const Step &s : steps)
            run(pair, view, s);
        // What the steps asked to be drawn, drawn: the view lays out on a timer of no delay,
        // whose turn of the event loop posts the repaint.
        for (int turn = 0; turn < 2; ++turn)
            QCoreApplication::processEvents();
        outcomes[which] = outcomeOf(view);
        QVERIFY2(!outcomes[which].screen.isNull(), "the platform gave no screen to compare");
        outcomes[which].activated = int(activated.size());
        // The cell the view's focus and selection notices name is the table's child there.
        if (view == &pair.own && view->currentIndex().isValid()) {
            const QModelIndex current = view->currentIndex();
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
            QCOMPARE(pair.own.accessibleIndexOf(current),
                     iface->indexOfChild(
                         iface->tableInterface()->cellAt(current.row(), current.column())));
        }
    }
    QVERIFY2(outcomes[1] == outcomes[0],
             qPrintable(screenDifference(outcomes[0].screen, outcomes[1].screen)
                        + (outcomes[1].bar == outcomes[0].bar ? u", same scroll bar"_s
                                                              : u", scroll bars differ"_s)
                        + u"\nstock:     "_s + describe(outcomes[0]) + u"\nrow table: "_s
                        + describe(outcomes[1])));
}

// What the view is for: a million rows added a few thousand at a time, above and below; its
// scroll range and the rows it shows at the end are right.
void TestRowTable::aMillionRows()
{
    Lines lines(0);
    RowTable view;
    view.setModel(&lines);
    view.resize(ViewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int part = 0; part < 250; ++part) {
        lines.addAbove(2000);
        lines.addBelow(2000);
        view.doItemsLayout();
    }
    QCOMPARE(view.verticalScrollBar()->maximum(), 1000 * 1000 - view.rowsShown());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // The lines run from 1000 - 500,000 to 1000 + 499,999; the last at the viewport's bottom.
    const QModelIndex last = lines.index(1000 * 1000 - 1, 0);
    QCOMPARE(last.data().toString(), u"500999"_s);
    QCOMPARE(view.visualRect(last).bottom(), view.viewport()->height() - 1);
    QCOMPARE(view.indexAt(QPoint(5, view.viewport()->height() - 1)), last);
    view.verticalScrollBar()->setValue(250 * 1000);
    QCOMPARE(view.indexAt(QPoint(5, 0)).data().toString(), u"-249000"_s);
    // A hundred and fifty million rows: more pixels than an int holds, and still the last row
    // at the bottom and the rows in their places.
    lines.addBelow(149 * 1000 * 1000);
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const QModelIndex end = lines.index(lines.rowCount() - 1, 0);
    QCOMPARE(view.visualRect(end).bottom(), view.viewport()->height() - 1);
    QCOMPARE(view.indexAt(QPoint(5, view.viewport()->height() - 1)), end);
    view.verticalScrollBar()->setValue(120 * 1000 * 1000);
    QCOMPARE(view.indexAt(QPoint(5, 0)).row(), 120 * 1000 * 1000);
    QCOMPARE(view.visualRect(lines.index(120 * 1000 * 1000 + 2, 1)).top(), 2 * view.rowHeight());
}

QTEST_MAIN(TestRowTable)
#include "tst_rowtable.moc"
