/*
 * Searches one chosen log box and lists the lines that match. A change to the query, an option or
 * the box runs search(), which stops the old search, empties the list, builds a matcher and hands
 * LineSearch an extract of the box's rows. What it finds comes by signal into FoundLines, the
 * table's model, whose own signals refresh the status line, keep the scroll place and let a
 * waiting search go on. Rows the box gains later are fetched from m_searchedTo onwards by
 * takeNewLines(). Activating a row and stepping to the next or previous one both end in goTo(),
 * which selects the match in the box.
 */
#include "FindWindow.h"

#include "logview/LogView.h"
#include "widgets/AppIcon.h"
#include "widgets/RowTable.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>

using namespace Qt::StringLiterals;

FindWindow::FindWindow(const QList<Box> &boxes, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , Query(new QLineEdit(this))
    , SearchIn(new QComboBox(this))
    , MatchCase(new QCheckBox(u"Match &case"_s, this))
    , WholeWords(new QCheckBox(u"&Whole words"_s, this))
    , MatchDiacritics(new QCheckBox(u"Match &diacritics"_s, this))
    , RegularExpression(new QCheckBox(u"&Regular expression"_s, this))
    , Results(new RowTable(this))
    , Status(new QLabel(this))
    , m_found(this)
    , m_search(this)
    , m_newLines([this] { takeNewLines(); })
{
    setObjectName(u"Find"_s);
    setWindowTitle(u"Find"_s);
    setWindowIcon(appIcon());
    // An open find window alone does not keep the application running once its other windows are
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    Query->setObjectName(u"Query"_s);
    Query->setPlaceholderText(u"Find in the whole history"_s);
    Query->setClearButtonEnabled(true);
    // One past the longest query, so that a longer one pasted is seen to be too long.
    Query->setMaxLength(MaxQuery + 1);
    SearchIn->setObjectName(u"SearchIn"_s);
    for (const Box &box : boxes) {
        SearchIn->addItem(box.name);
        // Kept in step with the items of SearchIn: box() uses the combo box's index to look up the
        // view here.
        m_boxes.append(box.view);
        // Only the chosen box asks for a frame. Text that comes to another box needs no note,
        // since choosing that box searches it from row 0.
        connect(box.view, &LogView::textChanged, this, [this, view = box.view] {
            if (m_searchesNewLines && view == this->box())
                m_newLines.ask();
        });
    }
    MatchCase->setObjectName(u"MatchCase"_s);
    WholeWords->setObjectName(u"WholeWords"_s);
    MatchDiacritics->setObjectName(u"MatchDiacritics"_s);
    RegularExpression->setObjectName(u"RegularExpression"_s);
    Results->setObjectName(u"Results"_s);
    Results->setAccessibleName(u"Lines found"_s);
    // A table that keeps nothing a row: a million lines found cost the view no more than a
    // screenful.
    Results->setModel(&m_found);
    // The view does not take ownership of a delegate, so Results is made its parent.
    Results->setItemDelegateForColumn(FoundLines::TextColumn, new FoundLineDelegate(Results));
    Results->setTabKeyNavigation(false);
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows selected as in a list of files, and copied: the one view of the history that holds
    // still while lines come.
    Results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Results->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *copy = new QAction(u"&Copy"_s, Results);
    copy->setObjectName(u"edit-copy"_s);
    copy->setShortcut(QKeySequence::Copy);
    // Copies rows only while the list itself has the focus, so that the same keys in the query
    // still copy the query's text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    Results->addAction(copy);
    connect(copy, &QAction::triggered, this, &FindWindow::copySelected);
    Results->setRowHeight(Results->fontMetrics().height() + 4);
    Results->horizontalHeader()->setStretchLastSection(true);
    Results->horizontalHeader()->setSectionResizeMode(FoundLines::LineColumn, QHeaderView::Fixed);
    // Nine digits wide in the list's own font, and fixed, so the column stays put whatever numbers
    // scroll through it.
    Results->horizontalHeader()->resizeSection(
        FoundLines::LineColumn, Results->fontMetrics().horizontalAdvance(u"000000000"_s));
    Status->setObjectName(u"Status"_s);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *findLabel = new QLabel(u"&Find:"_s, this);
    findLabel->setBuddy(Query);
    auto *inLabel = new QLabel(u"&In:"_s, this);
    inLabel->setBuddy(SearchIn);
    auto *grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(Query, 0, 1);
    grid->addWidget(inLabel, 0, 2);
    grid->addWidget(SearchIn, 0, 3);
    auto *options = new QHBoxLayout;
    for (QCheckBox *option : {MatchCase, WholeWords, MatchDiacritics, RegularExpression})
        options->addWidget(option);
    options->addStretch();
    grid->addLayout(options, 1, 1, 1, 3);
    grid->addWidget(Results, 2, 0, 1, 4);
    grid->addWidget(Status, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    resize(720, 420);
    setTabOrder(Query, SearchIn);
    setTabOrder(SearchIn, MatchCase);
    setTabOrder(MatchCase, WholeWords);
    setTabOrder(WholeWords, MatchDiacritics);
    setTabOrder(MatchDiacritics, RegularExpression);
    setTabOrder(RegularExpression, Results);

    connect(Query, &QLineEdit::textChanged, this, &FindWindow::Query_Changed);
    // Enter steps from the selection or caret in the box, not from the list's current row.
    connect(Query, &QLineEdit::returnPressed, this, [this] { step(box(), true); });
    for (QCheckBox *option : {MatchCase, WholeWords, MatchDiacritics, RegularExpression})
        connect(option, &QCheckBox::toggled, this, &FindWindow::search);
    // Connected after the boxes were added above: the first addItem() changes the current index
    // and would otherwise run search() during construction.
    connect(SearchIn, &QComboBox::currentIndexChanged, this, &FindWindow::search);
    connect(Results, &RowTable::activated, this, &FindWindow::Results_Activated);
    connect(Results, &RowTable::customContextMenuRequested, this, &FindWindow::showResultsMenu);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(Results->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FindWindow::showStatus);
    auto *next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, [this] { step(box(), true); });
    auto *previous = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous, &QShortcut::activated, this, [this] { step(box(), false); });

    // Connected ahead of holdSearch, because slots run in the order they were connected:
    // pendingCount() must already include the new batch when holdSearch reads it.
    connect(&m_search, &LineSearch::foundOlder, &m_found, &FoundLines::addOlder);
    connect(&m_search, &LineSearch::foundNewer, &m_found, &FoundLines::addNewer);
    // The search waits while the list is far behind it: a search that finds a line in every
    // line would otherwise keep both processors busy for lines the list shows later anyway.
    const auto holdSearch = [this] {
        // Two limits, so that the search does not stop and start at every batch. With 70000 lines
        // pending it is held, at 40000 it stays held, and below 32768 it goes on.
        if (m_found.pendingCount() > FarBehind)
            m_search.hold(true);
        else if (m_found.pendingCount() < FarBehind / 2)
            m_search.hold(false);
    };
    connect(&m_search, &LineSearch::foundOlder, this, holdSearch);
    connect(&m_search, &LineSearch::foundNewer, this, holdSearch);
    // Showing rows is what lowers the pending count, so this connection is the one that lets a
    // held search go on.
    connect(&m_found, &FoundLines::rowsInserted, this, holdSearch);
    connect(&m_search, &LineSearch::historySearched, this, &FindWindow::showStatus);
    connect(&m_found, &FoundLines::rowsInserted, this, &FindWindow::showStatus);
    connect(&m_found, &FoundLines::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first) {
                // Noted before the rows go in, while the scroll bar still has its old value. An
                // empty list is to show its end, rows put in at 0 above others need the place
                // restored, and rows added at the end give -1, which keepListPlace() leaves alone.
                m_topRow = m_found.count() == 0 ? ShowEnd
                    : first == 0                ? Results->verticalScrollBar()->value()
                                                : -1;
            });
    connect(&m_found, &FoundLines::olderShown, this, &FindWindow::keepListPlace);
}

FindWindow::~FindWindow() = default;

// Null when no box is chosen or when the chosen view has been destroyed, which the QPointer
// notices. Callers check for it each time rather than keep the pointer.
LogView *FindWindow::box() const
{
    const int at = SearchIn->currentIndex();
    return at >= 0 && at < m_boxes.size() ? m_boxes[at].data() : nullptr;
}

void FindWindow::findIn(LogView *view)
{
    // Asked before show(), which changes the answer. The window has to be visible before search()
    // runs, as search() starts nothing for a hidden one.
    const bool wasHidden = !isVisible();
    show();
    raise();
    activateWindow();
    Query->setFocus(Qt::ShortcutFocusReason);
    Query->selectAll();
    // Another box searches anew; so does a window opened again, whose search stopped.
    const int at = m_boxes.indexOf(view);
    // Changing the index runs search() through currentIndexChanged, so calling it here as well
    // would search twice. A view that is not in the list gives -1 and leaves the chosen box as it
    // was.
    if (at >= 0 && at != SearchIn->currentIndex())
        SearchIn->setCurrentIndex(at);
    else if (wasHidden)
        search();
}

void FindWindow::findNext(LogView *view)
{
    step(view, true);
}

void FindWindow::findPrevious(LogView *view)
{
    step(view, false);
}

void FindWindow::Query_Changed()
{
    search();
}

// Searches anew: the search before stops at once, and the list starts empty.
void FindWindow::search()
{
    // Stopped before the list is emptied, since lines of the old query arriving after the reset
    // would mix with the new ones.
    m_search.stop();
    m_searchesNewLines = false;
    m_newLines.cancel();
    m_note.clear();
    LogView *view = box();
    m_found.reset(view);
    // Made even when nothing will be searched, because showStatus() reads its error and whether it
    // is empty. It is a new object each time, so a holder of the last matcher never sees it
    // change.
    m_matcher = std::make_shared<TextMatcher>(
        Query->text(),
        FindOptions {MatchCase->isChecked(), WholeWords->isChecked(), MatchDiacritics->isChecked(),
                     RegularExpression->isChecked()});
    if (view && isVisible() && m_matcher->error().isEmpty() && !m_matcher->isEmpty()
        && Query->text().size() <= MaxQuery) {
        LineStore::Extract history = view->lines().extract(0);
        // Read before the extract is moved away. takeNewLines() goes on from this row.
        m_searchedTo = history.endLine;
        m_search.start(m_matcher, std::move(history));
        m_searchesNewLines = true;
        m_newLines.ask(); // the status line's progress, a frame at a time
    }
    showStatus();
}

// Runs in the frame m_newLines asked for, either because text came to the box or because the
// history is still being searched. In the second case it asks again, which keeps the percentage
// moving, and it stops asking once the history is done.
void FindWindow::takeNewLines()
{
    LogView *view = box();
    if (!view)
        return;
    LineStore::Extract lines = view->lines().extract(m_searchedTo);
    // Often nothing new has come and the frame is for the progress alone.
    if (lines.endLine > m_searchedTo) {
        m_searchedTo = lines.endLine;
        m_search.addNewer(std::move(lines));
    }
    if (m_search.isSearchingHistory()) {
        showStatus();
        m_newLines.ask();
    }
}

// Unlike step(), which leaves the user at the query to press Enter again, activating a row moves
// on to the box.
void FindWindow::Results_Activated(const QModelIndex &index)
{
    goTo(index.row());
    giveKeysToBox();
}

void FindWindow::giveKeysToBox()
{
    if (LogView *view = box()) {
        view->window()->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    }
}

// Selects the line's match in the box, which scrolls to it, as a text box's find does.
void FindWindow::goTo(qsizetype row)
{
    LogView *view = box();
    if (!view || row < 0 || row >= m_found.count())
        return;
    const FoundLine &found = m_found.at(row);
    const LineStore &store = view->lines();
    // The list keeps row numbers, not text, so the row is checked against what the box holds now.
    if (found.line >= store.lineCount())
        return;
    // The column counts from the start of the whole text line, which may span several rows, so the
    // sum is made in offsets and turned back into positions. A line starting at offset 1000 with a
    // match at column 12, 5 long, selects 1012 to 1017.
    const qsizetype start = store.offsetOf(found.line, 0) + found.column;
    view->setSelection(view->positionOf(start), view->positionOf(start + found.length));
    // The row gone to becomes the selection; going to the current row (Enter) keeps the rows
    // selected with it.
    if (Results->currentIndex().row() != row)
        Results->setCurrentIndex(m_found.index(int(row), 0));
    // Scrolls even when the row was current already, as the user may have scrolled away from it.
    Results->scrollTo(Results->currentIndex());
    // currentChanged does not come when the row was already current, yet m_note may be new, so the
    // status is refreshed here too.
    showStatus();
}

void FindWindow::copySelected()
{
    const QItemSelection selection = Results->selectionModel()->selection();
    // With no row selected the clipboard keeps what it had. Otherwise it takes ownership of the
    // new data.
    if (!selection.isEmpty())
        QGuiApplication::clipboard()->setMimeData(m_found.copyOf(selection));
}

// As a text box's menu: Copy with the rows selected, and Select All.
void FindWindow::showResultsMenu(QPoint at)
{
    auto *menu = new QMenu(Results);
    menu->setObjectName(u"ResultsMenu"_s);
    // popup() returns at once and each request makes a new menu, so the menu has to delete itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto shortcut = [](QKeySequence::StandardKey key) {
        // Text after a tab is shown in the shortcut column without registering a shortcut. A
        // second real one for Copy would clash with the action already on the list.
        return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copy = menu->addAction(u"&Copy"_s + shortcut(QKeySequence::Copy), this,
                                    &FindWindow::copySelected);
    copy->setObjectName(u"edit-copy"_s);
    copy->setEnabled(Results->selectionModel()->hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(u"Select All"_s + shortcut(QKeySequence::SelectAll), Results,
                                   &RowTable::selectAll);
    all->setObjectName(u"select-all"_s);
    all->setEnabled(m_found.count() > 0);
    // A scroll area gives the requested point in its viewport's coordinates, not in its own.
    menu->popup(Results->viewport()->mapToGlobal(at));
}

void FindWindow::step(LogView *view, bool forward)
{
    if (!view)
        return;
    // For another box, or a hidden window, this only opens the window on that box. Its search is
    // just starting, so there is no row to step to yet.
    if (view != box() || !isVisible()) {
        findIn(view);
        return;
    }
    // Brings waiting lines into the list first, as far as its time allows, so that the step can
    // land on them.
    m_found.showPending();
    m_note.clear();
    if (m_found.count() == 0) {
        showStatus();
        return;
    }
    // From where the selection starts, or the caret.
    const LogView::Position from = view->hasSelection() ? view->selection().first : view->caret();
    const LineStore &store = view->lines();
    // Lines found are kept by the first row of their text line, with the column counted from
    // there, so the caret is put in the same terms. If a line fills rows 10 to 12, row 10 starts
    // at offset 5000 and the caret is at 5210, this gives row 10 and column 210.
    const qsizetype first = store.rowsOf(from.line).first;
    const auto column = quint32(view->offsetOf(from) - store.offsetOf(first, 0));
    // Both look strictly past the given place. After goTo() the selection starts at the match
    // itself, and counting an equal place would keep the step where it is.
    std::optional<qsizetype> row
        = forward ? m_found.after(first, column) : m_found.before(first, column);
    if (!row) {
        // The list is known not to be empty here, so both ends exist. With a single line found,
        // the step comes back to it.
        row = forward ? 0 : m_found.count() - 1;
        m_note = forward ? u"Reached the end, continued from the top"_s
                         : u"Reached the top, continued from the end"_s;
    }
    goTo(*row);
}

// The first case that holds wins: a query too long, then a bad expression, then the counts. An
// empty query leaves the line blank. A full text reads "3 of 120 lines; 2 lines too complex for
// this search, 45% of the history searched".
void FindWindow::showStatus()
{
    QString text;
    if (Query->text().size() > MaxQuery) {
        text = u"The query is too long: it may hold %1 characters"_s.arg(
            QLocale(QLocale::English).toString(MaxQuery));
    } else if (m_matcher && !m_matcher->error().isEmpty()) {
        text = u"Invalid regular expression: %1"_s.arg(m_matcher->error());
    } else if (m_matcher && !m_matcher->isEmpty()) {
        const qsizetype count = m_found.count();
        const int current = Results->currentIndex().row();
        const bool searching = m_search.isSearchingHistory();
        if (count == 0)
            text = searching ? u"Searching"_s : u"No match"_s;
        else if (current >= 0)
            text = u"%1 of %2 lines"_s.arg(current + 1).arg(count);
        else
            text = count == 1 ? u"1 line"_s : u"%1 lines"_s.arg(count);
        if (const qsizetype givenUp = m_search.givenUp()) {
            text += (givenUp == 1 ? u"; 1 line"_s : u"; %1 lines"_s.arg(givenUp))
                + (m_matcher->options().regularExpression ? u" too complex for this expression"_s
                                                          : u" too complex for this search"_s);
        }
        // The fraction is cut, not rounded: 0.999 shows as 99%.
        if (searching)
            text += u", %1% of the history searched"_s.arg(int(m_search.progress() * 100));
        if (!m_note.isEmpty())
            text = m_note + u". "_s + text;
    }
    // The label tells a screen reader of its new text itself, once.
    if (text != Status->text())
        Status->setText(text);
}

// The list starts at its end, with the newest lines found; lines added above those shown
// leave it showing what it showed.
void FindWindow::keepListPlace(int rowsAbove)
{
    Results->doItemsLayout(); // its scroll range, for the rows just added
    QScrollBar *bar = Results->verticalScrollBar(); // a row a step
    // With row 40 at the top and 100 rows added above, the bar goes to 140, which is the same
    // line. This runs on olderShown, after the rows are in, when the bar's range can hold the new
    // value.
    if (m_topRow == ShowEnd)
        bar->setValue(bar->maximum());
    else if (m_topRow >= 0)
        bar->setValue(m_topRow + rowsAbove);
}

void FindWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier is passed on. close() leads to closeEvent(), so the search is stopped
    // this way too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closing stops the search, and gives the keys back to the box.
void FindWindow::closeEvent(QCloseEvent *event)
{
    m_search.stop();
    // The rows already found stay in the list. findIn() sees that the window was hidden and
    // searches anew.
    m_searchesNewLines = false;
    m_newLines.cancel();
    QWidget::closeEvent(event);
    giveKeysToBox();
}
