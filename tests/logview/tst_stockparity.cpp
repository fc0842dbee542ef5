// The log view against the box it replaces: a read-only QPlainTextEdit with the same text, font,
// size and wrapping. One table of actions (keys, mouse, wheel, accessibility) runs on both, and
// what a user and a screen reader get from each must be the same: caret, selection, what a copy
// holds, the first row on screen, the accessibility answers and the notices. Rows where the log
// view is better on purpose say so, with what each gives.

#include "logview/LineStore.h"
#include "logview/LogView.h"
#include "support/QuietOffscreen.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One thing a person does.
struct Step
{
    enum Kind { Key, Click, DoubleClick, TripleClick, Drag, Wheel, SelectByAccessibility, Append };
    Kind kind = Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    int offset = 0; // where a click lands, or where a drag or a selection starts
    int to = 0; // where a drag ends, or a selection's caret
    bool rightHalf = false; // on the right half of the character
    int wheel = 0; // angle delta
    QString text;
};

Step step(Step::Kind kind, Qt::KeyboardModifiers m = {}, int offset = 0, int to = 0)
{
    Step s;
    s.kind = kind;
    s.modifiers = m;
    s.offset = offset;
    s.to = to;
    return s;
}

Step key(int k, Qt::KeyboardModifiers m = {})
{
    Step s = step(Step::Key, m);
    s.key = k;
    return s;
}

Step click(Step::Kind kind, int offset, bool rightHalf = false, Qt::KeyboardModifiers m = {})
{
    Step s = step(kind, m, offset);
    s.rightHalf = rightHalf;
    return s;
}

Step drag(Step::Kind startWith, int from, int to)
{
    Step s = step(Step::Drag, {}, from, to);
    s.key = startWith; // a plain press, or a double click, before the drag
    return s;
}

Step wheel(int delta, Qt::KeyboardModifiers m = {})
{
    Step s = step(Step::Wheel, m);
    s.wheel = delta;
    return s;
}

Step selectByAccessibility(int from, int to)
{
    return step(Step::SelectByAccessibility, {}, from, to);
}

Step append(const QString &text)
{
    Step s = step(Step::Append);
    s.text = text;
    return s;
}

// What a screen reader asks at an offset.
struct Query
{
    enum Kind { At, Before, After, Attributes };
    Kind kind;
    QAccessible::TextBoundaryType boundary;
    int offset;
};

// A short line, a message of `words` words that wraps over several rows, `lines` lines after it,
// and an open last line.
QString talkText(int words, int lines)
{
    QString text = u"Bob : hello there\n"_s;
    text += u"Ann : "_s;
    for (int i = 0; i < words; ++i)
        text += u"word%1 "_s.arg(i);
    text += u"end\n"_s;
    for (int i = 0; i < lines; ++i)
        text += u"Cy : line %1 of the talk\n"_s.arg(i);
    text += u"last"_s;
    return text;
}

// The text every row starts from.
QString sampleText()
{
    return talkText(40, 60);
}

// A message longer than a row of the log view's store.
QString longLineText()
{
    return talkText(250, 20);
}

// The log view and the stock box side by side, as the window sizes the transcript (or larger).
struct Pair
{
    QPlainTextEdit stock;
    LogView log;

    explicit Pair(const QString &text, QSize size = QSize(353, 241))
    {
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(13);
        for (QAbstractScrollArea *box : {static_cast<QAbstractScrollArea *>(&stock),
                                         static_cast<QAbstractScrollArea *>(&log)}) {
            box->setFont(font);
            box->resize(size);
            box->show();
        }
        // As the window made its read-only boxes before the log view.
        stock.setReadOnly(true);
        stock.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        stock.setTabChangesFocus(true);
        stock.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stock.setUndoRedoEnabled(false);
        stock.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        stock.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        stock.setPlainText(text);
        // Rows compare only where both wrap at the same places.
        log.setHangingIndent(0);
        log.append(text);
        log.setCaret({});
        QVERIFY(QTest::qWaitForWindowExposed(&stock));
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        stock.setFocus();
    }
};

QAccessibleTextInterface *textOf(QWidget *box)
{
    return QAccessible::queryAccessibleInterface(box)->textInterface();
}

// Where a character is, in the box's viewport: each box answers for itself.
QPoint pointOf(QAbstractScrollArea *box, int offset, bool rightHalf)
{
    QRect r = textOf(box)->characterRect(offset);
    r.moveTopLeft(box->viewport()->mapFromGlobal(r.topLeft()));
    if (auto *stock = qobject_cast<QPlainTextEdit *>(box)) {
        // The stock box's character rectangles are off by rows; its cursor rectangle is not.
        QTextCursor c = stock->textCursor();
        c.setPosition(offset);
        const QRect caret = stock->cursorRect(c);
        c.setPosition(offset + 1);
        const QRect next = stock->cursorRect(c);
        r = QRect(caret.topLeft(), QSize(qMax(1, next.left() - caret.left()), caret.height()));
    }
    return QPoint(rightHalf ? r.left() + r.width() * 3 / 4 : r.left() + r.width() / 4,
                  r.center().y());
}

void run(QAbstractScrollArea *box, const Step &s)
{
    QWidget *port = box->viewport();
    switch (s.kind) {
    case Step::Key:
        QTest::keyClick(box, Qt::Key(s.key), s.modifiers);
        break;
    case Step::Click:
        QTest::mouseClick(port, Qt::LeftButton, s.modifiers, pointOf(box, s.offset, s.rightHalf));
        break;
    case Step::DoubleClick:
    case Step::TripleClick: {
        const QPoint at = pointOf(box, s.offset, s.rightHalf);
        QTest::mouseClick(port, Qt::LeftButton, {}, at);
        QTest::mouseDClick(port, Qt::LeftButton, {}, at);
        if (s.kind == Step::TripleClick)
            QTest::mouseClick(port, Qt::LeftButton, {}, at);
        break;
    }
    case Step::Drag: {
        const QPoint from = pointOf(box, s.offset, false);
        const QPoint to = pointOf(box, s.to, true);
        if (s.key == Step::DoubleClick) {
            // The second press of a double-click, held and dragged.
            const auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
                QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton, held, {});
                QApplication::sendEvent(port, &event);
            };
            QTest::mouseClick(port, Qt::LeftButton, {}, from);
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            send(QEvent::MouseButtonDblClick, from, Qt::LeftButton);
            send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
            send(QEvent::MouseMove, to, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
            break;
        }
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        QTest::mouseMove(port, (from + to) / 2);
        QTest::mouseMove(port, to);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
        break;
    }
    case Step::Wheel: {
        const QPointF at = port->rect().center();
        QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, s.wheel), Qt::NoButton,
                          s.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &event);
        break;
    }
    case Step::SelectByAccessibility:
        textOf(box)->setSelection(0, s.offset, s.to);
        break;
    case Step::Append:
        // As the window writes the transcript: the text at the end, and the caret after it.
        if (auto *stock = qobject_cast<QPlainTextEdit *>(box)) {
            QTextCursor end(stock->document());
            end.movePosition(QTextCursor::End);
            end.insertText(s.text);
            stock->moveCursor(QTextCursor::End);
        } else {
            auto *log = static_cast<LogView *>(box);
            log->append(s.text);
            log->moveCaretToEnd();
        }
        break;
    }
    // Whatever each box defers (a frame's update, a scroll) is done before the next step.
    QCoreApplication::processEvents();
}

// What a person sees and a screen reader hears after the steps.
struct Outcome
{
    int caret = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    int firstRowStart = 0; // the first character of the first row on screen
    bool firstRowWhole = true;
    QString clipboard;
    QStringList answers;
    // How often the box told of a caret move and of a selection change: each box sends its
    // accessibility notice (TextCaretMoved, TextSelectionChanged) with the signal, in one
    // place, and the offscreen platform has no accessibility bridge to count the notices on.
    int caretNotices = 0;
    int selectionNotices = 0;

    friend bool operator==(const Outcome &, const Outcome &) = default;
};

QString describe(const Outcome &o)
{
    QString s = u"caret %1, selection %2-%3, first row at %4%5, clipboard \"%6\", notices %7/%8"_s
                    .arg(o.caret)
                    .arg(o.selectionStart)
                    .arg(o.selectionEnd)
                    .arg(o.firstRowStart)
                    .arg(o.firstRowWhole ? u""_s : u" (cut)"_s)
                    .arg(o.clipboard.left(40))
                    .arg(o.caretNotices)
                    .arg(o.selectionNotices);
    for (const QString &a : o.answers)
        s += u"\n    "_s + a;
    return s;
}

Outcome outcomeOf(QAbstractScrollArea *box, const QList<Query> &queries)
{
    QAccessibleTextInterface *t = textOf(box);
    Outcome o;
    o.caret = t->cursorPosition();
    if (t->selectionCount() > 0)
        t->selection(0, &o.selectionStart, &o.selectionEnd);
    o.clipboard = QGuiApplication::clipboard()->text();
    // The first row on screen: the row that holds the character at the viewport's top left.
    const QPoint topLeft = box->viewport()->mapToGlobal(QPoint(LogView::Margin + 1, 1));
    int at = t->offsetAtPoint(topLeft);
    if (auto *stock = qobject_cast<QPlainTextEdit *>(box))
        at = stock->cursorForPosition(QPoint(LogView::Margin + 1, 1)).position();
    int start = 0, end = 0;
    t->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
    o.firstRowStart = start;
    if (auto *stock = qobject_cast<QPlainTextEdit *>(box)) {
        QTextCursor c = stock->textCursor();
        c.setPosition(start);
        o.firstRowWhole = stock->cursorRect(c).top() >= 0;
    } else {
        auto *log = static_cast<LogView *>(box);
        o.firstRowWhole = log->characterRect(log->positionOf(start)).top() >= 0;
    }
    for (const Query &q : queries) {
        QString text;
        start = end = -2;
        switch (q.kind) {
        case Query::At:
            text = t->textAtOffset(q.offset, q.boundary, &start, &end);
            break;
        case Query::Before:
            text = t->textBeforeOffset(q.offset, q.boundary, &start, &end);
            break;
        case Query::After:
            text = t->textAfterOffset(q.offset, q.boundary, &start, &end);
            break;
        case Query::Attributes:
            text = t->attributes(q.offset, &start, &end);
            break;
        }
        o.answers.append(u"%1 %2 at %3: %4-%5 \"%6\""_s.arg(int(q.kind))
                             .arg(int(q.boundary))
                             .arg(q.offset)
                             .arg(start)
                             .arg(end)
                             .arg(text));
    }
    return o;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<Query>)

class TestStockParity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QuietOffscreen::install(); }

    void sameAsTheStockBox_data();
    void sameAsTheStockBox();
    void sameAcrossTheRowsOfALongLine_data();
    void sameAcrossTheRowsOfALongLine();
    void menuKeyOpensAtTheCaret();
    void shiftWheelScrollsAPage_data();
    void shiftWheelScrollsAPage();
    void listStaysWhereScrolledAsTextComes_data();
    void listStaysWhereScrolledAsTextComes();

private:
    static void compareWithStock(const QString &text, const QList<Step> &steps,
                                 const QList<Query> &queries, int moreCaretNotices, QSize size);
};

void TestStockParity::sameAsTheStockBox_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<Query>>("queries");
    // Where the log view is better on purpose: what it tells that the stock box does not.
    QTest::addColumn<int>("moreCaretNotices");

    const QString text = sampleText();
    const int wrapped = int(text.indexOf(u"Ann : "_s)); // the line that wraps
    const int word12 = int(text.indexOf(u"word12"_s));
    const int third = int(text.indexOf(u"Cy : line 0"_s));
    using Q = Query;
    using A = QAccessible;
    const QList<Step> none;
    const QList<Query> noQueries;

    // Keys.
    QTest::newRow("Down, Down, End, Shift+Home")
        << QList {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_End),
                  key(Qt::Key_Home, Qt::ShiftModifier)}
        << noQueries << 0;
    QTest::newRow("Ctrl+End, then Up by rows")
        << QList {key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Up), key(Qt::Key_Up)}
        << noQueries << 0;
    QTest::newRow("Ctrl+Right by words, Shift+Ctrl+Right")
        << QList {key(Qt::Key_Right, Qt::ControlModifier), key(Qt::Key_Right, Qt::ControlModifier),
                  key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier)}
        << noQueries << 0;
    QTest::newRow("row 8: Left with a selection goes to its start")
        << QList {click(Step::Click, word12), key(Qt::Key_Right, Qt::ShiftModifier),
                  key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Left)}
        << noQueries << 0;
    QTest::newRow("row 8: Right with a selection goes to its end")
        << QList {click(Step::Click, word12 + 4), key(Qt::Key_Left, Qt::ShiftModifier),
                  key(Qt::Key_Left, Qt::ShiftModifier), key(Qt::Key_Right)}
        << noQueries << 0;
    QTest::newRow("row 11: PgDn, PgDn, PgUp")
        << QList {key(Qt::Key_PageDown), key(Qt::Key_PageDown), key(Qt::Key_PageUp)} << noQueries
        << 0;
    // Better on purpose: Select All moves the caret to the end, and the log view tells a screen
    // reader so; the stock box (Qt 6.4) tells only of the selection.
    QTest::newRow("Ctrl+A, Ctrl+C")
        << QList {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 1;

    // Mouse.
    QTest::newRow("click, Shift+click, copy")
        << QList {click(Step::Click, 3), click(Step::Click, third + 4, false, Qt::ShiftModifier),
                  key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("drag across rows") << QList {drag(Step::Click, 2, word12)} << noQueries << 0;
    QTest::newRow("row 5: triple-click selects the line")
        << QList {click(Step::TripleClick, word12), key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("row 6: double-click, then drag, by words")
        << QList {drag(Step::DoubleClick, word12 + 1, word12 + 20)} << noQueries << 0;
    QTest::newRow("row 6: double-click, then drag back, by words")
        << QList {drag(Step::DoubleClick, word12 + 20, word12 + 1)} << noQueries << 0;
    QTest::newRow("row 7: double-click on the right half of a word's last letter")
        << QList {click(Step::DoubleClick, word12 + 5, true), key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("double-click on a space")
        << QList {click(Step::DoubleClick, word12 + 6)} << noQueries << 0;

    // Scrolling.
    QTest::newRow("wheel down, then up a little")
        << QList {wheel(-360), wheel(120)} << noQueries << 0;
    QTest::newRow("row 11: Shift+wheel scrolls a page")
        << QList {wheel(-120, Qt::ShiftModifier)} << noQueries << 0;
    QTest::newRow("row 13: Ctrl+wheel does nothing")
        << QList {wheel(-120, Qt::ControlModifier)} << noQueries << 0;
    QTest::newRow("row 10: following the end, whole rows at the top")
        << QList {key(Qt::Key_End, Qt::ControlModifier)} << noQueries << 0;
    QTest::newRow("row 10: following the end as lines come")
        << QList {key(Qt::Key_End, Qt::ControlModifier), append(u"\nmore, and a little more"_s),
                  key(Qt::Key_End, Qt::ControlModifier)}
        << noQueries << 0;

    // Accessibility.
    QTest::newRow("row 1: the line at an offset is the row on screen")
        << none
        << QList {Q {Q::At, A::LineBoundary, wrapped + 3}, Q {Q::At, A::LineBoundary, word12},
                  Q {Q::At, A::LineBoundary, third - 2}, Q {Q::At, A::LineBoundary, third - 1},
                  Q {Q::At, A::ParagraphBoundary, word12}}
        << 0;
    QTest::newRow("row 2: text attributes")
        << none
        << QList {Q {Q::Attributes, A::CharBoundary, 0}, Q {Q::Attributes, A::CharBoundary, word12}}
        << 0;
    QTest::newRow("row 3: words around spaces and line ends")
        << none << QList {Q {Q::At, A::WordBoundary, word12},
                          Q {Q::At, A::WordBoundary, word12 + 6},
                          Q {Q::Before, A::WordBoundary, word12 + 6},
                          Q {Q::After, A::WordBoundary, word12 + 6},
                          Q {Q::Before, A::WordBoundary, word12},
                          Q {Q::After, A::WordBoundary, word12},
                          Q {Q::At, A::WordBoundary, third - 1},
                          Q {Q::At, A::WordBoundary, 17}}
        << 0;
    QTest::newRow("characters and sentences")
        << none
        << QList {Q {Q::At, A::CharBoundary, 5},          Q {Q::After, A::CharBoundary, 5},
                  Q {Q::Before, A::CharBoundary, 5},      Q {Q::At, A::SentenceBoundary, 3},
                  Q {Q::At, A::CharBoundary, 17},         Q {Q::At, A::SentenceBoundary, 17},
                  Q {Q::Before, A::SentenceBoundary, 21}, Q {Q::Before, A::SentenceBoundary, 98},
                  Q {Q::After, A::SentenceBoundary, 3},   Q {Q::At, A::SentenceBoundary, third - 1}}
        << 0;
    QTest::newRow("row 4: notices of caret moves, without a selection")
        << QList {key(Qt::Key_Right), key(Qt::Key_Down), append(u" more"_s)} << noQueries << 0;
    QTest::newRow("row 4: notices of a selection made and dropped")
        << QList {key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                  key(Qt::Key_Left)}
        << noQueries << 0;
    QTest::newRow("row 12: a selection set through accessibility")
        << QList {selectByAccessibility(4, 11)} << noQueries << 0;
}

void TestStockParity::sameAsTheStockBox()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<Query>, queries);
    QFETCH(int, moreCaretNotices);
    compareWithStock(sampleText(), steps, queries, moreCaretNotices, QSize(353, 241));
}

void TestStockParity::sameAcrossTheRowsOfALongLine_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<Query>>("queries");
    QTest::addColumn<int>("moreCaretNotices");

    // The log view keeps a long line in rows, the next starting after the first space past
    // LineStore::RowLength characters: where they meet, nothing differs from the stock box but
    // how the rows wrap.
    const QString text = longLineText();
    const int line = int(text.indexOf(u"Ann : "_s));
    const int meet = int(text.indexOf(u' ', line + LineStore::RowLength - 1)) + 1;
    using Q = Query;
    using A = QAccessible;
    const QList<Query> noQueries;
    QTest::newRow("Right across, then Shift+Right, copy")
        << QList {click(Step::Click, meet - 2),
                  key(Qt::Key_Right),
                  key(Qt::Key_Right),
                  key(Qt::Key_Right),
                  key(Qt::Key_Right, Qt::ShiftModifier),
                  key(Qt::Key_Right, Qt::ShiftModifier),
                  key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("Left across, then Shift+Left, copy")
        << QList {click(Step::Click, meet + 1),
                  key(Qt::Key_Left),
                  key(Qt::Key_Left),
                  key(Qt::Key_Left),
                  key(Qt::Key_Left, Qt::ShiftModifier),
                  key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("Ctrl+Right by words across")
        << QList {click(Step::Click, meet - 3), key(Qt::Key_Right, Qt::ControlModifier),
                  key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
                  key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("triple-click selects the whole line")
        << QList {click(Step::TripleClick, meet + 5), key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("Shift+click across, copy")
        << QList {click(Step::Click, meet - 10),
                  click(Step::Click, meet + 10, false, Qt::ShiftModifier),
                  key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 0;
    QTest::newRow("Ctrl+A, Ctrl+C")
        << QList {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_C, Qt::ControlModifier)}
        << noQueries << 1;
    QTest::newRow("characters, words and the paragraph where rows meet")
        << QList<Step> {}
        << QList {Q {Q::At, A::CharBoundary, meet - 1},    Q {Q::At, A::CharBoundary, meet},
                  Q {Q::After, A::CharBoundary, meet - 1}, Q {Q::Before, A::CharBoundary, meet},
                  Q {Q::At, A::WordBoundary, meet - 1},    Q {Q::At, A::WordBoundary, meet},
                  Q {Q::After, A::WordBoundary, meet - 2}, Q {Q::Before, A::WordBoundary, meet},
                  Q {Q::At, A::ParagraphBoundary, meet},   Q {Q::At, A::ParagraphBoundary, line}}
        << 0;
}

void TestStockParity::sameAcrossTheRowsOfALongLine()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<Query>, queries);
    QFETCH(int, moreCaretNotices);
    // Wide and high enough that the whole line shows.
    compareWithStock(longLineText(), steps, queries, moreCaretNotices, QSize(1400, 400));
}

void TestStockParity::compareWithStock(const QString &text, const QList<Step> &steps,
                                       const QList<Query> &queries, int moreCaretNotices,
                                       QSize size)
{
    Outcome outcomes[2];
    for (int which = 0; which < 2; ++which) {
        Pair pair(text, size);
        QAbstractScrollArea *box = which == 0 ? static_cast<QAbstractScrollArea *>(&pair.stock)
                                              : static_cast<QAbstractScrollArea *>(&pair.log);
        box->setFocus();
        QCoreApplication::processEvents();
        QGuiApplication::clipboard()->clear();
        std::unique_ptr<QSignalSpy> caretMoved, selectionChanged;
        if (which == 0) {
            caretMoved
                = std::make_unique<QSignalSpy>(&pair.stock, &QPlainTextEdit::cursorPositionChanged);
            selectionChanged
                = std::make_unique<QSignalSpy>(&pair.stock, &QPlainTextEdit::selectionChanged);
        } else {
            caretMoved = std::make_unique<QSignalSpy>(&pair.log, &LogView::cursorPositionChanged);
            selectionChanged = std::make_unique<QSignalSpy>(&pair.log, &LogView::selectionChanged);
        }
        for (const Step &s : steps)
            run(box, s);
        outcomes[which] = outcomeOf(box, queries);
        outcomes[which].caretNotices = int(caretMoved->size());
        outcomes[which].selectionNotices = int(selectionChanged->size());
    }
    outcomes[1].caretNotices -= moreCaretNotices;
    QVERIFY2(outcomes[1] == outcomes[0],
             qPrintable(u"\nstock:    "_s + describe(outcomes[0]) + u"\nlog view: "_s
                        + describe(outcomes[1])));
}

void TestStockParity::menuKeyOpensAtTheCaret()
{
    // A menu asked for from the keyboard opens where the box says its caret is: the same place
    // in both boxes, wherever the caret is, and not the middle of the box.
    const QString text = sampleText();
    Pair pair(text);
    for (const int offset : {0, int(text.indexOf(u"word12"_s)), int(text.indexOf(u"line 9"_s))}) {
        QTextCursor c = pair.stock.textCursor();
        c.setPosition(offset);
        pair.stock.setTextCursor(c);
        pair.log.setCaret(pair.log.positionOf(offset));
        const QRect stock = pair.stock.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QWidget &logWidget = pair.log;
        const QRect log = logWidget.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2((stock.center() - log.center()).manhattanLength() <= 3,
                 qPrintable(u"at %1: stock %2,%3, log view %4,%5"_s.arg(offset)
                                .arg(stock.center().x())
                                .arg(stock.center().y())
                                .arg(log.center().x())
                                .arg(log.center().y())));
    }
}

void TestStockParity::shiftWheelScrollsAPage_data()
{
    // Boxes of every height from a few rows to many, a row's height apart and between.
    QTest::addColumn<int>("height");
    for (int height = 120; height <= 480; height += 9)
        QTest::addRow("%d pixels high", height) << height;
}

void TestStockParity::shiftWheelScrollsAPage()
{
    QFETCH(int, height);
    // Text enough that two pages down stay short of its last page.
    QString text = sampleText();
    for (int i = 0; i < 100; ++i)
        text += u"\nDee : more talk, line %1"_s.arg(i);
    compareWithStock(text, {wheel(-120, Qt::ShiftModifier), wheel(-120, Qt::ShiftModifier)}, {}, 0,
                     QSize(353, height));
}

void TestStockParity::listStaysWhereScrolledAsTextComes_data()
{
    // The line the scroll bar was put on before lines are added at the end.
    QTest::addColumn<int>("line");
    QTest::newRow("at the top") << 0;
    QTest::newRow("in the middle") << 30;
    QTest::newRow("near the end") << 55;
    // At the end the stock box's last page starts a row lower: each box is compared with itself.
    QTest::newRow("at the end") << -1;
}

void TestStockParity::listStaysWhereScrolledAsTextComes()
{
    // A view that does not keep showing its end (the user list) stays on the line the user
    // scrolled to as lines come, as the stock box does when text is added after its caret.
    QFETCH(int, line);
    // A list of short entries, as the user list is: a line is a row in both boxes.
    QString list = u"Roomlist"_s;
    for (int i = 0; i < 80; ++i)
        list += u"\nuser%1 "_s.arg(i);
    Pair pair(list);
    pair.log.setKeepsShowingEnd(false);
    QCoreApplication::processEvents();
    for (QAbstractScrollArea *box : {static_cast<QAbstractScrollArea *>(&pair.stock),
                                     static_cast<QAbstractScrollArea *>(&pair.log)}) {
        QScrollBar *bar = box->verticalScrollBar();
        bar->setValue(line < 0 ? bar->maximum() : line);
    }
    const auto stockTop
        = [&pair] { return qsizetype(pair.stock.cursorForPosition(QPoint(0, 0)).blockNumber()); };
    const qsizetype before = stockTop();
    const qsizetype logBefore = pair.log.topLine();
    if (line >= 0)
        QCOMPARE(logBefore, before);
    QString more;
    for (int i = 0; i < 40; ++i)
        more += u"\nEve joins, line %1"_s.arg(i);
    QTextCursor end(pair.stock.document());
    end.movePosition(QTextCursor::End);
    end.insertText(more);
    pair.log.append(more);
    QCoreApplication::processEvents();
    QCOMPARE(stockTop(), before);
    QCOMPARE(pair.log.topLine(), logBefore);
}

QTEST_MAIN(TestStockParity)
#include "tst_stockparity.moc"
