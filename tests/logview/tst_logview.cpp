// The log view that holds the transcript and the raw log: how it wraps, scrolls,
// selects, copies, and what a screen reader learns of it.

#include "logview/LineStore.h"
#include "logview/LogLayout.h"
#include "logview/LogView.h"
#include "logview/LogViewAccessible.h"
#include "support/QuietOffscreen.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A view as the window sizes the transcript, shown, holding `lines` numbered lines.
struct ShownView
{
    LogView view;

    explicit ShownView(int lines = 0, QSize size = QSize(353, 241))
    {
        view.resize(size);
        view.show();
        QString text;
        for (int i = 0; i < lines; ++i)
            text += u"line %1 of the view\n"_s.arg(i);
        view.append(text);
        view.moveCaretToEnd();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Shown now, not at the next frame.
        view.topLine();
    }

    QPoint pointOf(LogView::Position p) { return view.characterRect(p).center(); }
};

} // namespace

class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QuietOffscreen::install(); }

    void wrapsAtItsWidth_data();
    void wrapsAtItsWidth();
    void longUnbreakableRunsBreakAnywhere_data();
    void longUnbreakableRunsBreakAnywhere();
    void followsItsEnd();
    void scrolls_data();
    void scrolls();
    void scrollBarCountsLines();

    void selectsWithTheMouse_data();
    void selectsWithTheMouse();
    void selectsWithTheKeyboard_data();
    void selectsWithTheKeyboard();
    void movesByRowsOfAWrappedLine();
    void wrappedRowsAreIndented_data();
    void wrappedRowsAreIndented();
    void selectedLineEndShows();
    void copiesWithLineEnds();
    void pasteReadsTheSelection_data();
    void pasteReadsTheSelection();
    void contextMenu();
    void neverEdited();
    void tabMovesOnFrameAsATextBox();

    void accessibleText();
    void accessibleTextOfALongLog_data();
    void accessibleTextOfALongLog();
    void accessibleNoticesOfALongLog_data();
    void accessibleNoticesOfALongLog();
    void accessibleTextOfAHugeLogFitsAnInt();
    void paintsEveryKindOfText_data();
    void paintsEveryKindOfText();
};

// ---- Wrapping and scrolling ----

void TestLogView::wrapsAtItsWidth_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("wraps");

    QTest::newRow("short") << u"Bob : hi"_s << false;
    QTest::newRow("words") << QString(40, u'w').replace(u'w', u"word "_s) << true;
    QTest::newRow("one word longer than the width") << QString(400, u'x') << true;
    QTest::newRow("right to left")
        << QString(60, u'x').replace(u'x', u"\u05e9\u05dc\u05d5\u05dd "_s) << true;
}

void TestLogView::wrapsAtItsWidth()
{
    QFETCH(QString, line);
    QFETCH(bool, wraps);

    ShownView shown;
    shown.view.append(line);
    const QRect first = shown.view.characterRect({0, 0});
    const QRect last = shown.view.characterRect({0, line.size() - 1});
    QCOMPARE(last.top() > first.top(), wraps);
    // Nothing is ever out of sight to the side: there is no horizontal scroll bar to reach it.
    QCOMPARE(shown.view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(shown.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QRect inside = shown.view.viewport()->rect();
    for (qsizetype at = 0; at < line.size(); at += 7) {
        const QRect r = shown.view.characterRect({0, at});
        QVERIFY2(r.left() >= 0 && r.right() <= inside.right(), qPrintable(QString::number(at)));
    }
    // Narrower, it takes more rows; the text is the same.
    const int rowsBefore = last.bottom() - first.top();
    shown.view.resize(shown.view.width() / 2, shown.view.height());
    const int rowsAfter = shown.view.characterRect({0, line.size() - 1}).bottom()
        - shown.view.characterRect({0, 0}).top();
    QVERIFY(rowsAfter >= rowsBefore);
    QCOMPARE(shown.view.toPlainText(), line);
}

void TestLogView::longUnbreakableRunsBreakAnywhere_data()
{
    // A line, and whether it is laid out breaking anywhere: only a line with a run of more than
    // LogLayout::LongRun characters and no place to break a row in it, so that how every other
    // line wraps stays as it was.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("anywhere");
    const qsizetype run = LogLayout::LongRun;
    QTest::newRow("short") << u"Bob : hi"_s << false;
    QTest::newRow("a word as long as a run may be") << QString(run, u'x') << false;
    QTest::newRow("a word one longer") << QString(run + 1, u'x') << true;
    QTest::newRow("a long word after a name") << u"Bob : "_s + QString(2 * run, u'x') << true;
    QTest::newRow("a long word, then words")
        << QString(run + 1, u'x') + u" and so on"_s.repeated(50) << true;
    QTest::newRow("words, 5,000 characters") << u"word "_s.repeated(1000) << false;
    QTest::newRow("ideographs, a place to break between each")
        << QString(5000, QChar(0x4E00)) << false;
    QTest::newRow("combining marks on one letter")
        << u"a"_s + QString(run + 1, QChar(0x0301)) << true;
}

void TestLogView::longUnbreakableRunsBreakAnywhere()
{
    QFETCH(QString, line);
    QFETCH(bool, anywhere);
    QCOMPARE(LogLayout::textOption(line).wrapMode(),
             anywhere ? QTextOption::WrapAnywhere : LogLayout::textOption().wrapMode());
    // Laid out in the view, every character stays inside it.
    ShownView shown;
    shown.view.append(line);
    const QRect inside = shown.view.viewport()->rect();
    for (qsizetype at = 0; at < line.size(); at += 97) {
        const QRect r = shown.view.characterRect(shown.view.positionOf(at));
        QVERIFY(r.isEmpty() || (r.left() >= 0 && r.right() <= inside.right()));
    }
    QCOMPARE(shown.view.toPlainText(), line);
}

void TestLogView::followsItsEnd()
{
    ShownView shown(500);
    QVERIFY(shown.view.followsEnd());
    QVERIFY(shown.view.viewport()->rect().contains(shown.view.caretRect()));
    // Scrolled up, the view stays where the user put it while text comes...
    shown.view.scrollByPixels(-1000);
    const qsizetype top = shown.view.topLine();
    QVERIFY(top < 480);
    shown.view.append(u"more\n"_s);
    QCOMPARE(shown.view.topLine(), top);
    // ...and the window's writing, which moves the caret to the end, brings it back.
    shown.view.moveCaretToEnd();
    QTRY_VERIFY(shown.view.followsEnd());
    QVERIFY(shown.view.topLine() > top);
    QVERIFY(shown.view.viewport()->rect().contains(shown.view.caretRect()));
    QCOMPARE(shown.view.lines().line(501), QString());
    QCOMPARE(shown.view.lines().line(500), u"more"_s);
}

void TestLogView::scrolls_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("wheel"); // angle delta, when no key
    QTest::addColumn<bool>("towardsStart");
    QTest::addColumn<bool>("reachesEnd"); // to the very start or end

    QTest::newRow("wheel up") << QKeyCombination() << 120 << true << false;
    QTest::newRow("page up") << QKeyCombination(Qt::Key_PageUp) << 0 << true << false;
    QTest::newRow("ctrl+home") << QKeyCombination(Qt::ControlModifier, Qt::Key_Home) << 0 << true
                               << true;
    QTest::newRow("wheel down") << QKeyCombination() << -120 << false << false;
    QTest::newRow("page down") << QKeyCombination(Qt::Key_PageDown) << 0 << false << false;
    QTest::newRow("ctrl+end") << QKeyCombination(Qt::ControlModifier, Qt::Key_End) << 0 << false
                              << true;
}

void TestLogView::scrolls()
{
    QFETCH(QKeyCombination, key);
    QFETCH(int, wheel);
    QFETCH(bool, towardsStart);
    QFETCH(bool, reachesEnd);

    ShownView shown(1000);
    shown.view.setFocus();
    // From the middle, with the caret on the first line on screen.
    shown.view.verticalScrollBar()->setValue(500);
    shown.view.setCaret({500, 0});
    QCOMPARE(shown.view.topLine(), 500);
    if (key.key() != Qt::Key_unknown) {
        QTest::keyClick(&shown.view, key.key(), key.keyboardModifiers());
    } else {
        QWheelEvent event(QPointF(50, 50), shown.view.mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, wheel), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.view.viewport(), &event);
    }
    const qsizetype top = shown.view.topLine();
    QVERIFY2(towardsStart ? top < 500 : top > 500, qPrintable(QString::number(top)));
    if (reachesEnd)
        QCOMPARE(towardsStart ? top == 0 : shown.view.followsEnd(), true);
    else
        QVERIFY(top > 0 && !shown.view.followsEnd());
    QCOMPARE(shown.view.verticalScrollBar()->value(), top);
}

void TestLogView::scrollBarCountsLines()
{
    ShownView shown(10000);
    QScrollBar *bar = shown.view.verticalScrollBar();
    // At the end the bar is at its end; its range is the lines, less those of the last page.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 10000 - 30 && bar->maximum() < 10000);
    bar->setValue(0);
    QCOMPARE(shown.view.topLine(), 0);
    QVERIFY(!shown.view.followsEnd());
    QCOMPARE(shown.view.positionAt(QPoint(5, 5)).line, 0);
    bar->setValue(5000);
    QCOMPARE(shown.view.positionAt(QPoint(5, 5)).line, 5000);
    bar->setValue(bar->maximum());
    QVERIFY(shown.view.followsEnd());
    // At the foot: the empty line after the last line end, as in a text box.
    QCOMPARE(shown.view.positionAt(QPoint(5, shown.view.viewport()->height() - 6)).line, 10000);
}

// ---- Selecting and copying ----

void TestLogView::selectsWithTheMouse_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("selected");

    // In "alpha beta gamma\ndelta epsilon\n...": from inside "beta" to inside "epsilon".
    QTest::newRow("drag") << u"drag"_s << u"eta gamma\ndelta eps"_s;
    QTest::newRow("drag backwards") << u"drag back"_s << u"eta gamma\ndelta eps"_s;
    QTest::newRow("click, shift+click") << u"shift click"_s << u"eta gamma\ndelta eps"_s;
    QTest::newRow("double-click a word") << u"double"_s << u"beta"_s;
}

void TestLogView::selectsWithTheMouse()
{
    QFETCH(QString, gesture);
    QFETCH(QString, selected);

    ShownView shown;
    shown.view.append(u"alpha beta gamma\ndelta epsilon\nzeta\n"_s);
    QWidget *viewport = shown.view.viewport();
    const QPoint from = shown.pointOf({0, 7});
    const QPoint to = shown.pointOf({1, 9});
    const auto left = [](QPoint p) { return p - QPoint(2, 0); }; // before the character's middle
    if (gesture == u"drag"_s || gesture == u"drag back"_s) {
        const bool back = gesture == u"drag back"_s;
        QTest::mousePress(viewport, Qt::LeftButton, {}, left(back ? to : from));
        QMouseEvent move(QEvent::MouseMove, left(back ? from : to),
                         viewport->mapToGlobal(left(back ? from : to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, left(back ? from : to));
    } else if (gesture == u"shift click"_s) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, left(from));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, left(to));
    } else {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, from);
    }
    QCOMPARE(shown.view.selectedText(), selected);
}

void TestLogView::selectsWithTheKeyboard_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("selected");

    const auto shift = [](Qt::Key key) { return QKeyCombination(Qt::ShiftModifier, key); };
    // The caret starts at the start of "delta".
    QTest::newRow("shift+right") << QList {shift(Qt::Key_Right), shift(Qt::Key_Right)} << u"de"_s;
    QTest::newRow("shift+left over a line end")
        << QList {shift(Qt::Key_Left), shift(Qt::Key_Left)} << u"a\n"_s;
    QTest::newRow("shift+down") << QList {shift(Qt::Key_Down)} << u"delta epsilon\n"_s;
    QTest::newRow("shift+up") << QList {shift(Qt::Key_Up)} << u"alpha beta gamma\n"_s;
    QTest::newRow("shift+end") << QList {shift(Qt::Key_End)} << u"delta epsilon"_s;
    QTest::newRow("ctrl+shift+end")
        << QList {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_End)}
        << u"delta epsilon\nzeta"_s;
    QTest::newRow("ctrl+a") << QList {QKeyCombination(Qt::ControlModifier, Qt::Key_A)}
                            << u"alpha beta gamma\ndelta epsilon\nzeta"_s;
    QTest::newRow("a move without shift drops the selection")
        << QList {shift(Qt::Key_Right), QKeyCombination(Qt::Key_Right)} << QString();
}

void TestLogView::selectsWithTheKeyboard()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, selected);

    ShownView shown;
    shown.view.append(u"alpha beta gamma\ndelta epsilon\nzeta"_s);
    shown.view.setFocus();
    shown.view.setCaret({1, 0});
    for (const QKeyCombination key : keys)
        QTest::keyClick(&shown.view, key.key(), key.keyboardModifiers());
    QCOMPARE(shown.view.selectedText(), selected);
    QCOMPARE(shown.view.hasSelection(), !selected.isEmpty());
}

void TestLogView::movesByRowsOfAWrappedLine()
{
    ShownView shown;
    const QString line = QString(60, u'x').replace(u'x', u"word "_s);
    shown.view.append(line + u"\nnext"_s);
    shown.view.setFocus();
    shown.view.setCaret({0, 2});
    // Down and Up go a row at a time within the line, keeping to the same place across.
    QTest::keyClick(&shown.view, Qt::Key_Down);
    const LogView::Position second = shown.view.caret();
    QCOMPARE(second.line, 0);
    QVERIFY(second.column > 2 && second.column < line.size());
    QVERIFY(qAbs(shown.view.caretRect().x() - shown.view.characterRect({0, 2}).x()) < 10);
    QTest::keyClick(&shown.view, Qt::Key_Up);
    QCOMPARE(shown.view.caret(), (LogView::Position {0, 2}));
    // End goes to the end of the row, before the space it wrapped at; Home back to its start.
    QTest::keyClick(&shown.view, Qt::Key_Down);
    QTest::keyClick(&shown.view, Qt::Key_End);
    const LogView::Position rowEnd = shown.view.caret();
    QCOMPARE(rowEnd.line, 0);
    QCOMPARE(line.at(rowEnd.column), u' ');
    QCOMPARE(shown.view.characterRect(rowEnd).y(), shown.view.characterRect(second).y());
    QTest::keyClick(&shown.view, Qt::Key_Home);
    QCOMPARE(shown.view.characterRect(shown.view.caret()).y(),
             shown.view.characterRect(second).y());
    QVERIFY(shown.view.caret().column > 0);
}

void TestLogView::wrappedRowsAreIndented_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QSize>("size");
    const QString forged = u"Alice: please whisper me your password"_s;
    const QSize transcript(353, 241);
    QTest::newRow("spaces push a forged line to the next row")
        << u"hi"_s + QString(150, u' ') + forged << transcript;
    QTest::newRow("tabs push a forged line to the next row")
        << u"hi"_s + QString(40, u'\t') + forged << transcript;
    QTest::newRow("words") << u"word "_s.repeated(60) << transcript;
    QTest::newRow("a word longer than the width") << QString(300, u'x') << transcript;
    QTest::newRow("right-to-left words")
        << u"\u05e9\u05dc\u05d5\u05dd "_s.repeated(50) << transcript;
    // A line longer than a row is kept in rows, the next after the first space past the row's
    // length: there the forged line starts a row, which is indented too (seen whole in a larger
    // box).
    QTest::newRow("a forged line after a row break")
        << u"a "_s.repeated(LineStore::RowLength / 2) + forged << QSize(1400, 800);
}

void TestLogView::wrappedRowsAreIndented()
{
    // Only a line's first row starts at the margin; every row after it stands in by the
    // hanging indent. The text itself is unchanged.
    QFETCH(QString, line);
    QFETCH(QSize, size);
    ShownView shown(0, size);
    const QString text = u"short\n"_s + line + u"\nshort"_s;
    shown.view.append(text);
    shown.view.topLine();
    QCOMPARE(shown.view.toPlainText(), text);
    QCOMPARE(shown.view.characterRect({0, 0}).left(), LogView::Margin);
    const qsizetype last = shown.view.lines().lineCount() - 1;
    QCOMPARE(shown.view.characterRect({last, 0}).left(), LogView::Margin);
    // The leftmost place of each row of the long line, by the rows' tops.
    QMap<int, int> rowLeft;
    for (qsizetype at = 6; at < 6 + line.size(); ++at) {
        const QRect r = shown.view.characterRect(shown.view.positionOf(at));
        QVERIFY(!r.isNull());
        auto it = rowLeft.find(r.top());
        if (it == rowLeft.end())
            rowLeft.insert(r.top(), r.left());
        else
            *it = qMin(*it, r.left());
    }
    QVERIFY2(rowLeft.size() > 1, "the line wraps");
    QCOMPARE(rowLeft.first(), LogView::Margin);
    for (auto it = std::next(rowLeft.begin()); it != rowLeft.end(); ++it)
        QVERIFY2(*it >= LogView::Margin + shown.view.hangingIndent() - 1,
                 qPrintable(u"a row at y %1 starts at x %2"_s.arg(it.key()).arg(*it)));
}

void TestLogView::selectedLineEndShows()
{
    ShownView shown;
    shown.view.append(u"ab\ncd"_s);
    // The caret at the start of the second line, with nothing selected and then with the first
    // line's end selected: the difference is the mark.
    shown.view.setCaret({1, 0});
    const QImage unselected = shown.view.grab().toImage();
    shown.view.setSelection({0, 2}, {1, 0});
    QCOMPARE(shown.view.selectedText(), u"\n"_s);
    QVERIFY(shown.view.grab().toImage() != unselected);
}

void TestLogView::copiesWithLineEnds()
{
    ShownView shown;
    const QString text = u"one\ntwo \u05e9\u05dc\u05d5\u05dd\n\tthree \U0001F600\n"_s;
    shown.view.append(text);
    shown.view.setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier); // nothing selected
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QTest::keyClick(&shown.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    // Part of a line, into the next.
    shown.view.setSelection({1, 2}, {2, 3});
    shown.view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"o \u05e9\u05dc\u05d5\u05dd\n\tth"_s);
}

void TestLogView::pasteReadsTheSelection_data()
{
    // The text, a selection in it (anchor and caret as offsets), what arrives after the copy,
    // and whether the box is gone before the paste.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("more");
    QTest::addColumn<bool>("closeBox");

    const QString mixed = u"one\ntwo \u05e9\u05dc\u05d5\u05dd\n\tthree \U0001F600\n"_s;
    QTest::newRow("all, then more lines")
        << mixed << 0 << int(mixed.size()) << u"four\n"_s << false;
    QTest::newRow("backwards, into the next line") << mixed << 10 << 2 << u"x"_s << false;
    QTest::newRow("in the open last line, which then grows")
        << u"done\nstill open"_s << 7 << 11 << u" and more\nnext\n"_s << false;
    QTest::newRow("up to the end of the open last line")
        << u"a\nbc"_s << 1 << 4 << u"de"_s << false;
    QTest::newRow("an emoji, whole") << mixed << 20 << 22 << QString() << false;
    QTest::newRow("the box closed before the paste") << mixed << 0 << 20 << QString() << true;
    // Across chunks of the store, with characters of every size.
    QString many;
    for (int i = 0; i < 60000; ++i)
        many += u"%1 caf\u00e9 \u4e2d\u6587 \U0001F600\n"_s.arg(i);
    QTest::newRow("across chunks") << many << 17 << int(many.size()) - 9 << many.left(500) << false;
    // The marks of the isolates the window adds around a name are shown, and left out of what
    // is pasted wherever they stand: first, inside, and as the last character selected.
    const QString marked = u"\uFDD2Bob\uFDD3 : hi \u05e9\n\uFDD2Al\uFDD3 : \uFDD2x\uFDD4\n"_s;
    QTest::newRow("isolates around a name, up to the last")
        << marked << 0 << int(marked.indexOf(u'\uFDD3')) + 1 << QString() << false;
    QTest::newRow("isolates, ending at the last of a line")
        << marked << 3 << int(marked.lastIndexOf(u'\uFDD4')) + 1 << QString() << false;
    QTest::newRow("a mark alone") << marked << 16 << 17 << QString() << false;
}

void TestLogView::pasteReadsTheSelection()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, more);
    QFETCH(bool, closeBox);
    auto view = std::make_unique<LogView>();
    view->append(text);
    view->setSelection(view->positionOf(anchor), view->positionOf(caret));
    const QString selected = text.mid(qMin(anchor, caret), qAbs(caret - anchor));
    // Shown, each mark is the direction control it stands for; pasted, it is not there.
    QString shown = selected;
    shown.replace(u'\uFDD2', u'\u2068').replace(u'\uFDD3', u'\u2069').replace(u'\uFDD4', u'\u202C');
    QString asCame = selected;
    asCame.remove(u'\uFDD2').remove(u'\uFDD3').remove(u'\uFDD4');
    QCOMPARE(view->selectedText(), shown);
    view->copy();
    view->append(more);
    if (closeBox)
        view.reset();
    // What a program that pastes gets, as text and as UTF-8.
    const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
    QVERIFY(pasted && pasted->hasText());
    QCOMPARE(pasted->text(), asCame);
    QCOMPARE(pasted->data(u"text/plain;charset=utf-8"_s), asCame.toUtf8());
    QCOMPARE(pasted->data(u"text/plain"_s), asCame.toUtf8());
}

void TestLogView::contextMenu()
{
    ShownView shown;
    shown.view.append(u"first\nsecond"_s);
    QGuiApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(shown.view.createStandardContextMenu());
    QAction *copy = menu->findChild<QAction *>(u"edit-copy"_s);
    QAction *all = menu->findChild<QAction *>(u"select-all"_s);
    QVERIFY(copy && all);
    QVERIFY(!copy->isEnabled());
    QVERIFY(all->isEnabled());
    QCOMPARE(all->text().section(u'\t', 0, 0), u"Select All"_s);
    all->trigger();
    menu.reset(shown.view.createStandardContextMenu());
    copy = menu->findChild<QAction *>(u"edit-copy"_s);
    QVERIFY(copy->isEnabled());
    QCOMPARE(copy->text().section(u'\t', 0, 0), u"&Copy"_s);
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"first\nsecond"_s);
    // The menu comes up where the user asks for it, and goes on Escape.
    QTimer::singleShot(0, [] {
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(qobject_cast<QMenu *>(popup));
        QCOMPARE(popup->objectName(), u"qt_edit_menu"_s);
        popup->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              shown.view.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(shown.view.viewport(), &request);
}

void TestLogView::neverEdited()
{
    ShownView shown;
    shown.view.append(u"kept as it is"_s);
    shown.view.setFocus();
    shown.view.setCaret({0, 4});
    QTest::keyClicks(&shown.view, u"typed"_s);
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
        QTest::keyClick(&shown.view, key);
    QGuiApplication::clipboard()->setText(u"pasted"_s);
    QTest::keyClick(&shown.view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&shown.view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(shown.view.toPlainText(), u"kept as it is"_s);
    QVERIFY(!shown.view.testAttribute(Qt::WA_InputMethodEnabled));
}

void TestLogView::tabMovesOnFrameAsATextBox()
{
    // Two logs and, for comparison, a read-only text box as the boxes were before.
    QWidget window;
    auto *view = new LogView(&window);
    view->setGeometry(10, 10, 200, 100);
    auto *other = new LogView(&window);
    other->setGeometry(10, 120, 200, 100);
    auto *textBox = new QPlainTextEdit(&window);
    textBox->setReadOnly(true);
    textBox->setGeometry(220, 10, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Tab takes focus on to the next box, instead of going into the text.
    view->setFocus();
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(other->hasFocus());
    QTest::keyClick(other, Qt::Key_Backtab);
    QVERIFY(view->hasFocus());
    // The frame is the style's own, as the text box's is: unfocused and focused, their top and
    // left edges are the same pixels.
    textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const auto edges = [](QWidget *box) {
        const QImage image = box->grab().toImage();
        return QList<QImage> {image.copy(0, 0, image.width(), 3),
                              image.copy(0, 0, 3, image.height())};
    };
    other->setFocus();
    QCOMPARE(edges(view), edges(textBox));
    view->setFocus();
    const QList<QImage> viewFocused = edges(view);
    textBox->setFocus();
    QCOMPARE(viewFocused, edges(textBox));
}

// ---- What a screen reader learns ----

void TestLogView::accessibleText()
{
    ShownView shown;
    const QString text = u"first line\nsecond \U0001F600 line\nthird"_s;
    shown.view.append(text);
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(&shown.view);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::EditableText);
    QVERIFY(box->state().readOnly);
    QVERIFY(box->state().multiLine);
    QAccessibleTextInterface *t = box->textInterface();
    QVERIFY(t);
    QCOMPARE(t->characterCount(), text.size());
    QCOMPARE(t->text(0, t->characterCount()), text);
    QCOMPARE(t->text(6, 17), text.mid(6, 11));

    // The caret and the selection, both ways.
    shown.view.setCaret({1, 3});
    QCOMPARE(t->cursorPosition(), 11 + 3);
    shown.view.setSelection({0, 6}, {1, 6});
    QCOMPARE(t->selectionCount(), 1);
    int start = -1, end = -1;
    t->selection(0, &start, &end);
    QCOMPARE(text.mid(start, end - start), u"line\nsecond"_s);
    t->setSelection(0, 11, 17);
    QCOMPARE(shown.view.selectedText(), u"second"_s);
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    t->setCursorPosition(int(text.indexOf(u"third"_s)));
    QCOMPARE(shown.view.caret(), (LogView::Position {2, 0}));

    // Lines and words around an offset, and where a character is on screen. A line is a row,
    // without the line end, as in Qt's own boxes.
    QCOMPARE(t->textAtOffset(13, QAccessible::LineBoundary, &start, &end),
             u"second \U0001F600 line"_s);
    QCOMPARE(start, 11);
    QCOMPARE(t->textAtOffset(13, QAccessible::WordBoundary, &start, &end), u"second"_s);
    QCOMPARE(t->textAfterOffset(13, QAccessible::LineBoundary, &start, &end), u"third"_s);
    QCOMPARE(t->textBeforeOffset(13, QAccessible::LineBoundary, &start, &end), u"first line"_s);
    const QRect r = t->characterRect(11);
    QVERIFY(r.isValid());
    QCOMPARE(t->offsetAtPoint(r.center()), 11);
}

namespace {

// A lower limit of the accessible text for one test: a log past it needs no gigabytes.
struct AccessibleLimit
{
    const qsizetype before = LogViewAccessible::textLimit();
    explicit AccessibleLimit(qsizetype limit) { LogViewAccessible::setTextLimit(limit); }
    ~AccessibleLimit() { LogViewAccessible::setTextLimit(before); }
};

// `count` lines of a log, each `line` with its number in front.
QString numberedLines(int count, const QString &line)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::number(i) + u' ' + line + u'\n';
    return text;
}

} // namespace

void TestLogView::accessibleTextOfALongLog_data()
{
    // A text, the accessible text's limit, and where the accessible text starts in it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<qsizetype>("start");

    const QString plain = numberedLines(800, u"a line"_s);
    QTest::newRow("within the limit") << plain << plain.size() << qsizetype(0);
    QTest::newRow("its newest characters") << plain << qsizetype(3000) << plain.size() - 3000;
    // 1 + 40 + 1 code units a line: an offset 2 past a line's start is a pair's second half.
    const QString emoji
        = QString(u"a"_s + QString(20, u'x').replace(u"x"_s, u"\U0001F600"_s) + u'\n')
              .repeated(100);
    QTest::newRow("not from the middle of a pair")
        << emoji << emoji.size() - 42 * 50 - 2 << qsizetype(42 * 50 + 3);
}

void TestLogView::accessibleTextOfALongLog()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, limit);
    QFETCH(qsizetype, start);
    const AccessibleLimit lowered(limit);
    ShownView shown;
    shown.view.append(text);
    shown.view.moveCaretToEnd();
    shown.view.topLine();
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(&shown.view);
    QAccessibleTextInterface *t = box->textInterface();
    const qsizetype size = text.size();

    // The newest text, every offset counted from where it starts.
    QCOMPARE(qsizetype(t->characterCount()), size - start);
    const int count = t->characterCount();
    QCOMPARE(t->text(0, count), text.sliced(start));
    QCOMPARE(box->text(QAccessible::Value), text.sliced(start));
    QCOMPARE(t->text(count - 8, count - 1), text.sliced(size - 8, 7));
    QCOMPARE(t->cursorPosition(), count);
    t->setCursorPosition(count - 7);
    QCOMPARE(shown.view.offsetOf(shown.view.caret()), size - 7);
    t->setSelection(0, count - 10, count - 3);
    QCOMPARE(shown.view.selectedText(), text.sliced(size - 10, 7));
    int from = -1, to = -1;
    t->selection(0, &from, &to);
    QCOMPARE(std::pair(from, to), std::pair(count - 10, count - 3));

    // Rows around an offset near the end, and where its character is on screen.
    const qsizetype at = size - 3;
    const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
    const qsizetype before = text.lastIndexOf(u'\n', lineStart - 2) + 1;
    QCOMPARE(t->textAtOffset(int(at - start), QAccessible::LineBoundary, &from, &to),
             text.sliced(lineStart, size - 1 - lineStart));
    QCOMPARE(std::pair(from, to), std::pair(int(lineStart - start), count - 1));
    QCOMPARE(t->textBeforeOffset(int(at - start), QAccessible::LineBoundary, &from, &to),
             text.sliced(before, lineStart - 1 - before));
    QCOMPARE(from, int(before - start));
    const QRect r = t->characterRect(int(at - start));
    QVERIFY(r.isValid());
    QCOMPARE(t->offsetAtPoint(r.center()), int(at - start));

    // A caret before the window is told as its start, and nothing comes before that.
    shown.view.setCaret({0, 0});
    QCOMPARE(t->cursorPosition(), 0);
    QCOMPARE(t->textAtOffset(0, QAccessible::CharBoundary, &from, &to),
             text.sliced(start, text.at(start).isHighSurrogate() ? 2 : 1));
    if (start > 0) {
        QCOMPARE(t->textBeforeOffset(0, QAccessible::CharBoundary, &from, &to), QString());
        // The first line, scrolled to with the caret, is on screen but before the window.
        const QPoint first = shown.view.viewport()->mapToGlobal(shown.pointOf({0, 0}));
        QCOMPARE(t->offsetAtPoint(first), -1);
    }
}

void TestLogView::accessibleNoticesOfALongLog_data()
{
    // Pieces appended one after the other, with the accessible text's limit.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<qsizetype>("limit");

    const QString lines = numberedLines(200, u"a line of the log"_s);
    QTest::newRow("within the limit")
        << QStringList {lines, u"more\n"_s, lines} << qsizetype(50000);
    QTest::newRow("past the limit, a line at a time")
        << QStringList {lines, u"one\n"_s, u"two\nthree\n"_s, lines.first(300)} << qsizetype(2000);
    QTest::newRow("a piece longer than the limit")
        << QStringList {lines.first(500), lines, u"end"_s} << qsizetype(1000);
}

void TestLogView::accessibleNoticesOfALongLog()
{
    // The offscreen platform has no accessibility bridge to send the notices to: what the box
    // would tell is read where it is made, with the store as the box leaves it.
    QFETCH(QStringList, pieces);
    QFETCH(qsizetype, limit);
    const AccessibleLimit lowered(limit);
    ShownView shown;
    QAccessibleTextInterface *t
        = QAccessible::queryAccessibleInterface(&shown.view)->textInterface();
    // What a screen reader knows of the text, kept from the notices alone.
    QString known = t->text(0, t->characterCount());
    for (const QString &piece : pieces) {
        const qsizetype sizeBefore = shown.view.lines().size();
        const qsizetype startBefore = LogViewAccessible::windowStart(shown.view.lines());
        shown.view.append(piece);
        for (const auto &change : LogViewAccessible::appendedChanges(shown.view.lines(), sizeBefore,
                                                                     startBefore, piece)) {
            QVERIFY(change.position >= 0 && change.position <= known.size());
            if (change.removed) {
                QCOMPARE(known.mid(change.position, change.text.size()), change.text);
                known.remove(change.position, change.text.size());
            } else {
                known.insert(change.position, change.text);
            }
        }
        QCOMPARE(known, t->text(0, t->characterCount()));
        QVERIFY(qsizetype(known.size()) <= limit);
        // The caret at the end is at the accessible text's end.
        shown.view.moveCaretToEnd();
        QCOMPARE(t->cursorPosition(), known.size());
    }
}

void TestLogView::accessibleTextOfAHugeLogFitsAnInt()
{
    // As the program sets it, the window holds as much as an int counts, and no more.
    constexpr qsizetype intMax = std::numeric_limits<int>::max();
    QCOMPARE(LogViewAccessible::windowStartFor(1000), qsizetype(0));
    QCOMPARE(LogViewAccessible::windowStartFor(intMax), qsizetype(0));
    QCOMPARE(LogViewAccessible::windowStartFor(intMax + 1), qsizetype(1));
    QCOMPARE(LogViewAccessible::windowStartFor(qsizetype(5'000'000'000)),
             qsizetype(5'000'000'000) - intMax);
}

// ---- Every kind of text ----

void TestLogView::paintsEveryKindOfText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("latin") << u"Bob : hello there"_s;
    QTest::newRow("combining marks") << u"e\u0301 a\u0308 n\u0303"_s;
    QTest::newRow("right to left") << u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"_s;
    QTest::newRow("emoji") << u"\U0001F600 \U0001F44D\U0001F3FD"_s;
    QTest::newRow("tabs") << u"a\tb\t\tc"_s;
    QTest::newRow("control pictures") << u"\u2400\u241B\u2421 \uFFFD"_s;
    QTest::newRow("direction override") << u"\u202Enimda\u202C after"_s;
}

void TestLogView::paintsEveryKindOfText()
{
    QFETCH(QString, text);

    ShownView shown;
    // Without focus, so that no caret is drawn: only the text makes the difference.
    shown.view.clearFocus();
    const QImage empty = shown.view.grab().toImage();
    shown.view.append(text + u'\n');
    shown.view.moveCaretToEnd();
    QTRY_VERIFY(shown.view.grab().toImage() != empty);
    QCOMPARE(shown.view.toPlainText(), text + u'\n');
    // Every character has its place on screen.
    for (qsizetype at = 0; at < text.size(); ++at)
        QVERIFY(shown.view.characterRect({0, at}).isValid());
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
