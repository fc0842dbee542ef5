// The Find window as a user drives it: Ctrl+F from a box, typing, the lines found, Enter and
// double-click to a line, F3 and Shift+F3, lines that come while it is open, Esc.

#include "app/TextBoxes.h"
#include "core/DisplayMarks.h"
#include "core/FrameClock.h"
#include "find/FindWindow.h"
#include "find/FoundLinesCopy.h"
#include "logview/LogView.h"
#include "support/WindowTestCase.h"
#include "widgets/RowTable.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

using namespace Qt::StringLiterals;

class TestFindWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void opensWithCtrlF_data();
    void opensWithCtrlF();
    void typingListsTheLines_data();
    void typingListsTheLines();
    void statusSaysWhatWasNotSearched_data();
    void statusSaysWhatWasNotSearched();
    void rowTextAroundTheMatch_data();
    void rowTextAroundTheMatch();
    void newQueryShowsItsOwnMatch_data();
    void newQueryShowsItsOwnMatch();
    void goingToALine_data();
    void goingToALine();
    void nextAndPrevious();
    void linesThatComeJoinTheList();
    void framesSleepOnceShown_data();
    void framesSleepOnceShown();
    void listShowsTheNewestAndHoldsStill();
    void escClosesAndGivesTheKeysBack();
    void openedAgainSearchesAnew_data();
    void openedAgainSearchesAnew();
    void copySelectedLines_data();
    void copySelectedLines();
    void copyHoldsTheLinesAsTheBoxDoes_data();
    void copyHoldsTheLinesAsTheBoxDoes();
    void arrivalsKeepTheSelectionAndPlace();
    void statusTellsEachChangeOnce_data();
    void statusTellsEachChangeOnce();

private:
    void fillTranscript();
    // The line `i` of the transcript fillTranscript makes, as the box holds it.
    static QString said(int i)
    {
        return u"<Bob> "_s
            + (i % 5 == 0 ? (i % 3 ? u"my résumé, %1"_s : u"MY RESUME %1"_s) : u"nothing %1"_s)
                  .arg(i);
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {});
    FindWindow *openFind(const char *boxName);
    QLineEdit *query() const { return findWindow()->findChild<QLineEdit *>(u"Query"_s); }
    RowTable *results() const { return findWindow()->findChild<RowTable *>(u"Results"_s); }
    QString status() const { return findWindow()->findChild<QLabel *>(u"Status"_s)->text(); }
    FindWindow *findWindow() const { return h->window->findWindow(); }
    // Types the query and waits until the whole history is searched and shown.
    void find(const QString &text);
};

// Talk as the transcript shows it: every fifth line says "résumé", one in three of those in
// capitals.
void TestFindWindow::fillTranscript()
{
    for (int i = 0; i < 100; ++i) {
        TextBoxes::append(h->log("Text2"), said(i) + u"\n"_s);
        TextBoxes::append(h->log("Text3"), u"1005 TALK Bob 0010 \""_s + said(i).mid(6) + u"\"\n"_s);
    }
}

FindWindow *TestFindWindow::openFind(const char *boxName)
{
    LogView *box = h->log(boxName);
    box->window()->activateWindow();
    box->setFocus();
    // Ctrl+F is the box's own key: it has to have the keys first.
    if (!QTest::qWaitFor([box] { return QApplication::focusWidget() == box; }))
        return nullptr;
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
    FindWindow *window = findWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestFindWindow::find(const QString &text)
{
    query()->clear();
    // Typed key by key; what a keyboard here has no key for, as an input method commits it.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(query(), char(c.unicode()));
        else
            query()->insert(c);
    }
    // The search's workers run below everything else: a busy machine may keep them waiting.
    QVERIFY(QTest::qWaitFor([this] { return !findWindow()->isSearching(); }, 120000));
    QVERIFY(QTest::qWaitFor([this] { return !findWindow()->found().hasPending(); }, 120000));
}

void TestFindWindow::opensWithCtrlF_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("searched");

    QTest::newRow("the transcript") << QByteArray("Text2") << u"Transcript"_s;
    QTest::newRow("the raw log") << QByteArray("Text3") << u"Raw log"_s;
}

// Ctrl+F opens the window on the box it came from, the query ready, every option off, and the
// main window still takes keys.
void TestFindWindow::opensWithCtrlF()
{
    QFETCH(QByteArray, box);
    QFETCH(QString, searched);

    FindWindow *window = openFind(box.constData());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->box(), h->log(box.constData()));
    QCOMPARE(window->findChild<QComboBox *>(u"SearchIn"_s)->currentText(), searched);
    QTRY_COMPARE(QApplication::focusWidget(), query());
    for (const char *option : {"MatchCase", "WholeWords", "MatchDiacritics", "RegularExpression"})
        QVERIFY2(!window->findChild<QCheckBox *>(QString::fromLatin1(option))->isChecked(), option);

    InputLine *input = h->input("Text1");
    input->clear();
    QTest::keyClicks(input, u"still typing"_s);
    QCOMPARE(input->text(), u"still typing"_s);
}

void TestFindWindow::typingListsTheLines_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("said");

    QTest::newRow("diacritics and case folded")
        << u"resume"_s << QByteArray() << 20 << u"20 lines"_s;
    QTest::newRow("match case") << u"RESUME"_s << QByteArray("MatchCase") << 7 << u"7 lines"_s;
    QTest::newRow("match diacritics")
        << u"résumé"_s << QByteArray("MatchDiacritics") << 13 << u"13 lines"_s;
    QTest::newRow("whole words") << u"résum"_s << QByteArray("WholeWords") << 0 << u"No match"_s;
    QTest::newRow("a regular expression")
        << u"[0-9]5\\b"_s << QByteArray("RegularExpression") << 9 << u"9 lines"_s;
    QTest::newRow("an invalid regular expression")
        << u"(resume"_s << QByteArray("RegularExpression") << 0
        << u"Invalid regular expression: missing closing parenthesis"_s;
    QTest::newRow("nothing there") << u"absent"_s << QByteArray() << 0 << u"No match"_s;
}

// Lines are listed as the query is typed, oldest first, each with its number and text; the
// status line says what was found.
void TestFindWindow::typingListsTheLines()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, option);
    QFETCH(int, lines);
    QFETCH(QString, said);

    fillTranscript();
    FindWindow *window = openFind("Text2");
    QVERIFY(window);
    if (!option.isEmpty())
        window->findChild<QCheckBox *>(QString::fromLatin1(option))->setChecked(true);
    find(typed);
    QCOMPARE(status(), said);
    QAbstractItemModel *model = results()->model();
    QCOMPARE(model->rowCount(), lines);
    QCOMPARE(model->headerData(FoundLines::LineColumn, Qt::Horizontal).toString(), u"Line"_s);
    QCOMPARE(model->headerData(FoundLines::TextColumn, Qt::Horizontal).toString(), u"Text"_s);
    qint64 lastNumber = 0;
    for (int row = 0; row < lines; ++row) {
        const QModelIndex index = model->index(row, FoundLines::TextColumn);
        QCOMPARE(model->index(row, FoundLines::LineColumn).data().toLongLong(),
                 index.data(FoundLines::LineNumberRole).toLongLong());
        const qint64 number = index.data(FoundLines::LineNumberRole).toLongLong();
        QVERIFY(number > lastNumber);
        lastNumber = number;
        // The row's text is the line's, and its match is the query's place in it.
        const QString text = index.data().toString();
        QCOMPARE(text, h->log("Text2")->lines().line(number - 1));
        const QString match = text.mid(index.data(FoundLines::MatchStartRole).toInt(),
                                       index.data(FoundLines::MatchLengthRole).toInt());
        QVERIFY2(match.compare(u"résumé"_s, Qt::CaseInsensitive) == 0
                     || match.compare(u"resume"_s, Qt::CaseInsensitive) == 0
                     || match.endsWith(u'5'),
                 qPrintable(match));
    }
}

void TestFindWindow::statusSaysWhatWasNotSearched_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("said");

    QTest::newRow("a line too complex for the expression")
        << u"<Bob> "_s + QString(24, u'a') + u'!' << u"(a+)+$|9$"_s << false
        << QByteArray("RegularExpression") << 10
        << u"10 lines; 1 line too complex for this expression"_s;
    QTest::newRow("a query of the longest")
        << u"<Bob> "_s + QString(35000, u'x') << QString(32767, u'x') << true << QByteArray() << 1
        << u"1 line"_s;
    QTest::newRow("a query past the longest")
        << u"<Bob> "_s + QString(35000, u'x') << QString(40000, u'x') << true << QByteArray() << 0
        << u"The query is too long: it may hold 32,767 characters"_s;
}

// The status line says what the search could not do: lines it gave up on, a query too long to
// search for; a line it did not search is never taken for one without a match.
void TestFindWindow::statusSaysWhatWasNotSearched()
{
    QFETCH(QString, extra);
    QFETCH(QString, query);
    QFETCH(bool, pasted);
    QFETCH(QByteArray, option);
    QFETCH(int, lines);
    QFETCH(QString, said);

    fillTranscript();
    TextBoxes::append(h->log("Text2"), extra + u"\n"_s);
    FindWindow *window = openFind("Text2");
    QVERIFY(window);
    if (!option.isEmpty())
        window->findChild<QCheckBox *>(QString::fromLatin1(option))->setChecked(true);
    if (pasted) {
        QApplication::clipboard()->setText(query);
        QTest::keyClick(this->query(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([this] { return !findWindow()->isSearching(); }, 120000));
        QVERIFY(QTest::qWaitFor([this] { return !findWindow()->found().hasPending(); }, 120000));
    } else {
        find(query);
    }
    QCOMPARE(status(), said);
    QCOMPARE(results()->model()->rowCount(), lines);
}

void TestFindWindow::rowTextAroundTheMatch_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column"); // -1: three characters before the first row's end
    QTest::addColumn<int>("length");
    // What the row shows of the line: this many characters before the match's start and from
    // it on, an ellipsis standing for the rest at either end.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QString words;
    for (int i = 0; words.size() < 5000; ++i)
        words += u"word%1 "_s.arg(i);
    // No two neighbours alike, and no place to break a row but anywhere: a piece one character
    // off shows.
    QString letters;
    for (int i = 0; letters.size() < 3000; ++i)
        letters += QChar(u'a' + i % 26);
    QTest::newRow("a short line") << u"hello résumé world"_s << 6 << 6 << 6 << 12;
    QTest::newRow("a long line, the match near its start") << words << 10 << 5 << 10 << 460;
    QTest::newRow("a long line, the match in a later row") << words << 3000 << 8 << 60 << 460;
    QTest::newRow("a long line, the match at its end")
        << words << int(words.size() - 6) << 6 << 60 << 6;
    QTest::newRow("a long match") << words << 100 << 500 << 60 << 900;
    QTest::newRow("the match across a row's end") << letters << -1 << 10 << 60 << 460;
}

// A row shows the piece of its line around the match, the match marked, with an ellipsis where
// the line goes on; a line longer than a row is read from its rows, the piece across them.
void TestFindWindow::rowTextAroundTheMatch()
{
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(int, before);
    QFETCH(int, after);
    LogView box;
    box.append(line);
    const LineStore &store = box.lines();
    QCOMPARE(store.text(), line);
    if (column < 0)
        column = int(store.lineLength(0)) - 3;
    QVERIFY(line.size() < 1024 || store.rowsOf(0).second > 0); // long lines are kept in rows
    FoundLines model;
    model.reset(&box);
    model.addOlder({FoundLine {0, quint32(column), quint32(length)}});
    model.showPending();
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex index = model.index(0, FoundLines::TextColumn);
    const qsizetype from = column - before;
    const qsizetype to = column + after;
    const QString ellipsis(u'\u2026');
    const QString expected = (from > 0 ? ellipsis : QString()) + line.mid(from, to - from)
        + (to < line.size() ? ellipsis : QString());
    QCOMPARE(index.data().toString(), expected);
    const QString match
        = index.data().toString().mid(index.data(FoundLines::MatchStartRole).toInt(),
                                      index.data(FoundLines::MatchLengthRole).toInt());
    QCOMPARE(match, line.mid(column, length));
}

void TestFindWindow::newQueryShowsItsOwnMatch_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    // In the rows, as the second query finds them (the lines say it in capitals now and then).
    QTest::addColumn<QStringList>("marked");

    QTest::newRow("another word of the same lines")
        << u"my"_s << u"resume"_s << QStringList {u"résumé"_s, u"RESUME"_s};
    QTest::newRow("a longer query") << u"r"_s << u"sume"_s << QStringList {u"sumé"_s, u"SUME"_s};
    QTest::newRow("a shorter query") << u"my résumé"_s << u"my"_s << QStringList {u"my"_s, u"MY"_s};
}

// Rows already drawn for one query show the next query's text and match, not the last one's.
void TestFindWindow::newQueryShowsItsOwnMatch()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QStringList, marked);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    const auto markedText = [this](int row) {
        const QModelIndex index = results()->model()->index(row, FoundLines::TextColumn);
        return index.data().toString().mid(index.data(FoundLines::MatchStartRole).toInt(),
                                           index.data(FoundLines::MatchLengthRole).toInt());
    };
    find(first);
    QVERIFY(results()->model()->rowCount() > 3);
    results()->repaint();
    for (int row = 0; row < 3; ++row)
        QVERIFY(!markedText(row).isEmpty());
    find(then);
    QVERIFY(results()->model()->rowCount() > 3);
    results()->repaint();
    for (int row = 0; row < 3; ++row)
        QVERIFY2(marked.contains(markedText(row)), qPrintable(markedText(row)));
}

void TestFindWindow::goingToALine_data()
{
    QTest::addColumn<bool>("byDoubleClick");

    QTest::newRow("Enter") << false;
    QTest::newRow("double-click") << true;
}

// Going to a line selects its match in the box, which shows it and has the keys; Ctrl+C copies
// the match. The next line that comes moves the box back to its end; the list stays.
void TestFindWindow::goingToALine()
{
    QFETCH(bool, byDoubleClick);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    find(u"resume"_s);
    LogView *box = h->log("Text2");
    const QModelIndex third = results()->model()->index(2, 0);
    results()->setCurrentIndex(third);
    if (byDoubleClick) {
        const QPoint at = results()->visualRect(third).center();
        QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(results()->viewport(), Qt::LeftButton, {}, at);
    } else {
        results()->setFocus();
        QTest::keyClick(results(), Qt::Key_Return);
    }
    QCOMPARE(box->selectedText(), u"résumé"_s);
    QCOMPARE(box->selection().first.line, 10);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
    QVERIFY(box->characterRect(box->caret()).isValid()); // on screen
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"résumé"_s);
    QCOMPARE(status(), u"3 of 20 lines"_s);

    TextBoxes::append(box, u"<Ann> a new line\n"_s);
    QVERIFY(h->caretAtEnd("Text2"));
    QCOMPARE(results()->currentIndex().row(), 2);
}

// F3 and Shift+F3 go to the next and the previous line found from the box's caret, and round
// at either end, from the box and from the window alike.
void TestFindWindow::nextAndPrevious()
{
    fillTranscript();
    QVERIFY(openFind("Text2"));
    find(u"résumé"_s);
    LogView *box = h->log("Text2");
    box->setFocus();
    // The caret at the end: the next is the first.
    QTest::keyClick(box, Qt::Key_F3);
    QCOMPARE(results()->currentIndex().row(), 0);
    QCOMPARE(box->selection().first.line, 0);
    QCOMPARE(status(), u"Reached the end, continued from the top. 1 of 20 lines"_s);
    QTest::keyClick(box, Qt::Key_F3);
    QCOMPARE(box->selection().first.line, 5);
    QCOMPARE(status(), u"2 of 20 lines"_s);
    QTest::keyClick(box, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(box->selection().first.line, 0);
    QTest::keyClick(box, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(box->selection().first.line, 95);
    QCOMPARE(status(), u"Reached the top, continued from the end. 20 of 20 lines"_s);
    // From the window: from where the box's selection is.
    QTest::keyClick(query(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(box->selection().first.line, 90);
    // The caret moved by hand: the next is the first after it.
    box->setCaret({42, 0});
    QTest::keyClick(box, Qt::Key_F3);
    QCOMPARE(box->selection().first.line, 45);
}

// Lines that come while the window is open are searched and join the end of the list, which
// stays where it was.
void TestFindWindow::linesThatComeJoinTheList()
{
    fillTranscript();
    QVERIFY(openFind("Text2"));
    find(u"resume"_s);
    results()->setCurrentIndex(results()->model()->index(4, 0));
    for (int i = 0; i < 10; ++i)
        TextBoxes::append(h->log("Text2"), u"<Ann> new résumé %1\n<Ann> not this\n"_s.arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(results()->model()->rowCount(), 30, 120000);
    QCOMPARE(results()->model()->index(29, FoundLines::TextColumn).data().toString(),
             u"<Ann> new résumé 9"_s);
    QCOMPARE(results()->model()->index(29, FoundLines::LineColumn).data().toInt(), 119);
    QCOMPARE(results()->currentIndex().row(), 4);
    QTRY_COMPARE(status(), u"5 of 30 lines"_s);
}

// The window's frames come only while something waits to be shown: once what a search found is
// listed, with nothing arriving, the frame clock sleeps, as it does with the window closed; a line
// that comes meanwhile is listed all the same.
void TestFindWindow::framesSleepOnceShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lineAsItRuns"); // a line comes as the search starts
    QTest::addColumn<bool>("lineAfter"); // once the history is searched
    QTest::addColumn<bool>("closed"); // then, and another line comes
    QTest::addColumn<int>("found");

    QTest::newRow("lines found") << u"resume"_s << false << false << false << 20;
    QTest::newRow("no match") << u"nowhere"_s << false << false << false << 0;
    QTest::newRow("nothing typed") << QString() << false << false << false << 0;
    QTest::newRow("a line comes as the search runs") << u"resume"_s << true << false << false << 21;
    QTest::newRow("a line comes after the search") << u"resume"_s << false << true << false << 21;
    QTest::newRow("closed, and a line comes") << u"resume"_s << true << true << true << 22;
}

void TestFindWindow::framesSleepOnceShown()
{
    QFETCH(QString, text);
    QFETCH(bool, lineAsItRuns);
    QFETCH(bool, lineAfter);
    QFETCH(bool, closed);
    QFETCH(int, found);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    query()->setText(text);
    if (lineAsItRuns)
        TextBoxes::append(h->log("Text2"), u"<Ann> a new résumé\n"_s);
    QVERIFY(QTest::qWaitFor([this] { return !findWindow()->isSearching(); }, 120000));
    if (lineAfter) {
        QTRY_VERIFY(!FrameClock::instance().isActive());
        TextBoxes::append(h->log("Text2"), u"<Ann> a later résumé\n"_s);
    }
    QTRY_COMPARE_WITH_TIMEOUT(results()->model()->rowCount(), found, 120000);
    if (closed) {
        QTest::keyClick(query(), Qt::Key_Escape);
        TextBoxes::append(h->log("Text2"), u"<Ann> one more résumé\n"_s);
    }
    FrameClock &clock = FrameClock::instance();
    QTRY_VERIFY(!clock.isActive());
    QVERIFY(!findWindow()->found().hasPending());
    QCoreApplication::processEvents();
    QVERIFY(!clock.isActive());
    QCOMPARE(results()->model()->rowCount(), found);
}

// The list starts at the newest lines found, and stays on them as older ones come in above,
// chunk by chunk of the history.
void TestFindWindow::listShowsTheNewestAndHoldsStill()
{
    for (int i = 0; i < 30000; ++i)
        TextBoxes::append(h->log("Text2"), u"<Bob> line %1 of a long history\n"_s.arg(i));
    QVERIFY(h->log("Text2")->lines().extract(0).pieces.size() > 2);
    QVERIFY(openFind("Text2"));
    find(u"history"_s);
    QAbstractItemModel *model = results()->model();
    QCOMPARE(model->rowCount(), 30000);
    const QRect newest = results()->visualRect(model->index(29999, 0));
    QCOMPARE(results()->verticalScrollBar()->value(), results()->verticalScrollBar()->maximum());
    QVERIFY(results()->viewport()->rect().intersects(newest));
}

// Esc closes the window and hands the keys back to the box it searched.
void TestFindWindow::escClosesAndGivesTheKeysBack()
{
    QVERIFY(openFind("Text3"));
    QTRY_COMPARE(QApplication::focusWidget(), query());
    QTest::keyClick(query(), Qt::Key_Escape);
    QVERIFY(!findWindow()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h->log("Text3")));
    // A screen reader no longer finds the list among what shows.
    QVERIFY(QAccessible::queryAccessibleInterface(results())->state().invisible);
    // Open again: the query ready for typing.
    QVERIFY(openFind("Text3"));
    QTRY_COMPARE(QApplication::focusWidget(), query());
}

// Closed with a query, opened again from either box: it searches that box anew.
void TestFindWindow::openedAgainSearchesAnew_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("lines");

    QTest::newRow("the same box") << QByteArray("Text2") << 21;
    QTest::newRow("the other box") << QByteArray("Text3") << 20;
}

void TestFindWindow::openedAgainSearchesAnew()
{
    QFETCH(QByteArray, box);
    QFETCH(int, lines);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    find(u"resume"_s);
    QTest::keyClick(query(), Qt::Key_Escape);
    TextBoxes::append(h->log("Text2"), u"<Ann> résumé again\n"_s);
    QVERIFY(openFind(box.constData()));
    QCOMPARE(findWindow()->box(), h->log(box.constData()));
    QVERIFY(QTest::qWaitFor([this] { return !findWindow()->isSearching(); }, 120000));
    QVERIFY(QTest::qWaitFor([this] { return !findWindow()->found().hasPending(); }, 120000));
    QCOMPARE(results()->model()->rowCount(), lines);
}

// A click on a row of the list, scrolled to first.
void TestFindWindow::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = results()->model()->index(row, FoundLines::TextColumn);
    results()->scrollTo(index);
    QTest::mouseClick(results()->viewport(), Qt::LeftButton, modifiers,
                      results()->visualRect(index).center());
}

void TestFindWindow::copySelectedLines_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("lines"); // of the transcript, in the copy

    // The list holds the lines 0, 5, 10 … 95: the row r is the line 5r.
    QTest::newRow("a click") << u"click"_s << QList {15};
    QTest::newRow("a click, a shift+click") << u"shift+click"_s << QList {5, 10, 15};
    QTest::newRow("a click, a ctrl+click") << u"ctrl+click"_s << QList {5, 20};
    QTest::newRow("shift+down twice") << u"shift+down"_s << QList {10, 15, 20};
    QTest::newRow("ctrl+a") << u"ctrl+a"_s << QList {0,  5,  10, 15, 20, 25, 30, 35, 40, 45,
                                                     50, 55, 60, 65, 70, 75, 80, 85, 90, 95};
    QTest::newRow("the menu's Copy") << u"menu"_s << QList {5, 10};
    QTest::newRow("Enter in a range keeps it") << u"enter"_s << QList {5, 10, 15};
}

// The rows selected as in a stock table, copied with Ctrl+C or the menu: each line whole as the
// box holds it, without its number, a line end after each, as text and as UTF-8; and nothing
// made into text until a program asks.
void TestFindWindow::copySelectedLines()
{
    QFETCH(QString, gesture);
    QFETCH(QList<int>, lines);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    find(u"resume"_s);
    QCOMPARE(results()->model()->rowCount(), 20);
    results()->setFocus();
    QGuiApplication::clipboard()->clear();
    bool copied = false;
    if (gesture == u"click") {
        clickRow(3);
    } else if (gesture == u"shift+click") {
        clickRow(1);
        clickRow(3, Qt::ShiftModifier);
    } else if (gesture == u"ctrl+click") {
        clickRow(1);
        clickRow(4, Qt::ControlModifier);
    } else if (gesture == u"shift+down") {
        clickRow(2);
        QTest::keyClick(results(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(results(), Qt::Key_Down, Qt::ShiftModifier);
    } else if (gesture == u"ctrl+a") {
        QTest::keyClick(results(), Qt::Key_A, Qt::ControlModifier);
    } else if (gesture == u"menu") {
        clickRow(1);
        clickRow(2, Qt::ShiftModifier);
        QWidget *port = results()->viewport();
        const QPoint at
            = results()->visualRect(results()->model()->index(2, FoundLines::TextColumn)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
        QApplication::sendEvent(port, &event);
        auto *menu = results()->findChild<QMenu *>(u"ResultsMenu"_s);
        QVERIFY(menu);
        auto *copy = menu->findChild<QAction *>(u"edit-copy"_s);
        QVERIFY(copy && copy->isEnabled());
        QVERIFY(menu->findChild<QAction *>(u"select-all"_s)->isEnabled());
        copy->trigger();
        menu->close();
        copied = true;
    } else if (gesture == u"enter") {
        clickRow(1);
        clickRow(3, Qt::ShiftModifier);
        QTest::keyClick(results(), Qt::Key_Return);
        // It went to the current line's match, in the box.
        QCOMPARE(h->log("Text2")->selection().first.line, 15);
        QCOMPARE(h->log("Text2")->selectedText(), u"RESUME"_s);
        results()->setFocus();
    }
    if (!copied)
        QTest::keyClick(results(), Qt::Key_C, Qt::ControlModifier);

    QString text;
    for (int line : lines)
        text += said(line) + u"\n"_s;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(qobject_cast<const FoundLinesMimeData *>(data));
    QCOMPARE(data->text(), text);
    QCOMPARE(data->data(u"text/plain;charset=utf-8"_s), text.toUtf8());
}

void TestFindWindow::copyHoldsTheLinesAsTheBoxDoes_data()
{
    QTest::addColumn<QString>("line"); // as the box is given it
    QTest::addColumn<QString>("copied");

    const QString isolate(1, QChar(DisplayMarks::Isolate));
    const QString pop(1, QChar(DisplayMarks::PopIsolate));
    const QString long1(3000, u'x');
    QTest::newRow("a line kept in rows")
        << long1 + u" needle "_s + long1 << long1 + u" needle "_s + long1 + u"\n"_s;
    QTest::newRow("the marks added for display")
        << u"<"_s + isolate + u"Bob"_s + pop + u"> needle"_s << u"<Bob> needle\n"_s;
    QTest::newRow("text from afar") << u"<Ann> needle 𝐀 ف €"_s << u"<Ann> needle 𝐀 ف €\n"_s;
}

// A row's copy is the whole line as a copy from the box gives it, however long, and without the
// marks the box adds for display; a copy of rows reads the same after the list is searched anew.
void TestFindWindow::copyHoldsTheLinesAsTheBoxDoes()
{
    QFETCH(QString, line);
    QFETCH(QString, copied);

    LogView *box = h->log("Text2");
    TextBoxes::append(box, u"<Bob> before\n"_s);
    box->append(line + u"\n"_s);
    TextBoxes::append(box, u"<Bob> after\n"_s);
    // What the box's own copy of the line, its end included, gives.
    box->setSelection({1, 0}, {box->lines().rowsOf(1).second + 1, 0});
    box->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);

    QVERIFY(openFind("Text2"));
    find(u"needle"_s);
    QCOMPARE(results()->model()->rowCount(), 1);
    results()->setFocus();
    clickRow(0);
    QTest::keyClick(results(), Qt::Key_C, Qt::ControlModifier);
    find(u"before"_s);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), copied);
    QCOMPARE(data->data(u"text/plain;charset=utf-8"_s), copied.toUtf8());
}

// Lines that come while rows are selected change neither the selection nor the first row shown.
void TestFindWindow::arrivalsKeepTheSelectionAndPlace()
{
    LogView *box = h->log("Text2");
    for (int i = 0; i < 200; ++i)
        TextBoxes::append(box, u"<Bob> needle %1\n"_s.arg(i));
    QVERIFY(openFind("Text2"));
    find(u"needle"_s);
    results()->setFocus();
    results()->verticalScrollBar()->setValue(50);
    clickRow(52);
    clickRow(55, Qt::ShiftModifier);
    clickRow(58, Qt::ControlModifier);
    const QModelIndexList selected = results()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 5);
    const int top = results()->topRow();
    for (int i = 0; i < 30; ++i)
        TextBoxes::append(box, u"<Ann> needle again %1\n<Ann> not this\n"_s.arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(results()->model()->rowCount(), 230, 120000);
    QCOMPARE(results()->selectionModel()->selectedRows(), selected);
    QCOMPARE(results()->topRow(), top);
    QCOMPARE(results()->currentIndex().row(), 58);
}

namespace {

// The name changes a screen reader is told of, with the text the label held at each.
struct NameNotices
{
    static NameNotices *&current()
    {
        static NameNotices *notices = nullptr;
        return notices;
    }
    static void take(QAccessibleEvent *event)
    {
        if (event->type() != QAccessible::NameChanged || !current())
            return;
        if (auto *label = qobject_cast<QLabel *>(event->object()))
            current()->told[label].append(label->text());
    }

    NameNotices()
    {
        current() = this;
        QAccessible::installUpdateHandler(take);
    }
    ~NameNotices()
    {
        QAccessible::installUpdateHandler(nullptr);
        current() = nullptr;
    }

    QHash<const QLabel *, QStringList> told;
};

} // namespace

void TestFindWindow::statusTellsEachChangeOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("goTo"); // a row made current after the search, or -1

    QTest::newRow("lines found") << u"resume"_s << -1;
    QTest::newRow("no match") << u"zebra"_s << -1;
    QTest::newRow("an invalid expression") << u"(["_s << -1;
    QTest::newRow("a line made current") << u"resume"_s << 2;
}

// Each change of the status line is told to a screen reader once, as a label tells of its new
// text; a stock label given the same texts in turn is told of as often. Only a platform with a
// screen reader's bridge sends the notices (the suite runs this under one when the system has
// it); on any other, there is nothing to count.
void TestFindWindow::statusTellsEachChangeOnce()
{
    QFETCH(QString, typed);
    QFETCH(int, goTo);

    fillTranscript();
    QVERIFY(openFind("Text2"));
    // A bridge asked for comes up with the application, talking to the accessibility bus.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }));
    if (!QAccessible::isActive())
        QSKIP("no screen reader's bridge: the platform sends no accessibility notices");
    const NameNotices notices;
    if (typed == u"(["_s)
        findWindow()->findChild<QCheckBox *>(u"RegularExpression"_s)->setChecked(true);
    find(typed);
    if (goTo >= 0)
        results()->setCurrentIndex(results()->model()->index(goTo, 0));
    const auto *label = findWindow()->findChild<QLabel *>(u"Status"_s);
    const QStringList told = notices.told.value(label);
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.last(), status());
    // No text told twice in a row: one notice a change.
    QStringList changes;
    for (const QString &text : told) {
        if (changes.isEmpty() || changes.last() != text)
            changes.append(text);
    }
    QCOMPARE(told, changes);

    QLabel stock;
    stock.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (const QString &text : changes)
        stock.setText(text);
    QCOMPARE(told.size(), notices.told.value(&stock).size());
}

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
