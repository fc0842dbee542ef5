#pragma once

#include "FoundLines.h"
#include "LineSearch.h"
#include "core/FrameClock.h"

#include <QPointer>
#include <QWidget>

class LogView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class RowTable;

// Finds text in a log box: every line that matches, in a list that holds still while the box
// follows its end. A window of its own, beside the main window, which keeps taking keys. The
// search runs as the query is typed, over the whole history and the lines that come while the
// window is open; going to a line selects its match in the box. Its rows are selected and copied
// as in a list of files (Ctrl+C, the context menu's Copy), the lines as the box holds them.
class FindWindow : public QWidget
{
    Q_OBJECT

public:
    struct Box
    {
        QString name;
        LogView *view;
    };
    explicit FindWindow(const QList<Box> &boxes, QWidget *parent = nullptr);
    ~FindWindow() override;

    // Shows the window searching `box`, the query ready to be typed.
    void findIn(LogView *box);
    // The next line found after the box's caret (or selection), and the one before it.
    void findNext(LogView *box);
    void findPrevious(LogView *box);

    LogView *box() const;
    const FoundLines &found() const { return m_found; }
    bool isSearching() const { return m_search.isSearchingHistory(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Query_Changed();
    void Results_Activated(const QModelIndex &index);
    void copySelected();
    void showResultsMenu(QPoint at);
    void search();
    void takeNewLines();
    void goTo(qsizetype row);
    void giveKeysToBox();
    void step(LogView *box, bool forward);
    void showStatus();
    void keepListPlace(int rowsAbove);

    QLineEdit *Query;
    QComboBox *SearchIn;
    QCheckBox *MatchCase;
    QCheckBox *WholeWords;
    QCheckBox *MatchDiacritics;
    QCheckBox *RegularExpression;
    RowTable *Results;
    QLabel *Status;

    QList<QPointer<LogView>> m_boxes;
    FoundLines m_found;
    LineSearch m_search;
    std::shared_ptr<const TextMatcher> m_matcher;
    qsizetype m_searchedTo = 0; // the first row not yet searched
    // A search is on: the lines that come are searched too, in the frame after they came.
    bool m_searchesNewLines = false;
    FrameClock::Frame m_newLines;
    QString m_note; // said once in the status line: the search went round
    static constexpr int ShowEnd = -2;
    static constexpr int MaxQuery = 32767; // characters
    // Lines found and not yet shown past which the search waits.
    static constexpr qsizetype FarBehind = 65536;
    int m_topRow = -1; // the list's top row before rows were added above it, or ShowEnd
};
