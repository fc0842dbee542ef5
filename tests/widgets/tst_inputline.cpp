// The input line against Qt's own QLineEdit: one table of keys, mouse, clipboard, menu and
// input-method actions run on both, with the same text, font and size, and what each then holds
// compared (text, caret, selection, undo, clipboard, the context menu, and what a screen reader
// reads); then what the input line does differently on purpose (no line end), and what it lays
// out of a long text.

#include "widgets/InputLine.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What a box holds once a script has run on it.
struct Outcome
{
    QString text;
    // The -1 defaults stand for "nothing reported". A box with no selection also gives -1 as its
    // selection start, so that value is normal there.
    int cursor = -1;
    int selectionStart = -1;
    QString selected;
    bool undo = false;
    bool redo = false;
    QString clipboard;
    // This field and those below it, the menu included, keep their defaults when outcome() finds
    // no editable-text accessibility on the box, so such a box differs visibly from one that has
    // it.
    QString accessibleValue;
    int accessibleCursor = -1;
    int accessibleSelectionStart = -1;
    int accessibleSelectionEnd = -1;
    QString wordAtCaret;
    int wordStart = -1;
    int wordEnd = -1;
    // The character and, after an "@", the offset it starts at: "b@1" for the text "ab" with the
    // caret at its end.
    QString charBeforeCaret;
    QStringList menu; // the context menu's entries, "text:enabled"

    // Puts the fields in one string, so that one comparison covers them and a failure prints both
    // states whole. Long texts are cut to 60 characters here, which is why parity() also compares
    // several of them in full.
    QString describe() const
    {
        return u"text \"%1\" cursor %2 selection %3 \"%4\" undo %5 redo %6 clipboard \"%7\" "
               "accessible \"%8\" %9 [%10,%11) word \"%12\" [%13,%14) before \"%15\" menu %16"_s
                   .arg(text.left(60))
                   .arg(cursor)
                   .arg(selectionStart)
                   .arg(selected.left(60))
                   .arg(undo)
                   .arg(redo)
                   .arg(clipboard.left(60), accessibleValue.left(60))
                   .arg(accessibleCursor)
                   .arg(accessibleSelectionStart)
                   .arg(accessibleSelectionEnd)
                   .arg(wordAtCaret.left(60))
                   .arg(wordStart)
                   .arg(wordEnd)
                   .arg(charBeforeCaret, menu.join(u", "_s));
    }
};

// Runs a script's steps on a box of either kind. A step is "kind:argument":
//   type:TEXT, key:SEQUENCE (QKeySequence's portable text), std:NAME (a standard key),
//   click:X, shiftclick:X, dclick:X, tclick:X (a double click, then a click), drag:X-Y,
//   mclick:X (the middle button), clip:TEXT (the clipboard), menu:CAPTION (a context-menu entry),
//   commit:TEXT, preedit:TEXT (input-method events), pos:N (the caret, by the API),
//   sel:START,LENGTH (the selection, by the API)
template<typename Box> void run(Box *box, const QStringList &script)
{
    // Steps run in order on the same box, each starting from the state the last one left. A failed
    // check below leaves this function only: the row is marked as failed and the caller goes on.
    for (const QString &step : script) {
        // Only the first colon splits, so an argument may hold colons itself: "type:a:b" types
        // "a:b".
        const qsizetype colon = step.indexOf(u':');
        const QString kind = step.left(colon);
        const QString arg = step.mid(colon + 1);
        // Read for each step, but used only by those whose argument is one number; for others
        // toInt() gives 0 or a value nobody looks at.
        const int x = arg.toInt();
        // Eight pixels down, because initTestCase() aligns the text to the top of boxes that are
        // 57 pixels high.
        const QPoint at(x, 8);
        if (kind == u"type") {
            QTest::keyClicks(box, arg);
        } else if (kind == u"key") {
            // Takes the first combination alone: "Ctrl+Shift+Left" becomes the key Left with two
            // modifiers. A sequence of several combinations would lose the rest.
            const QKeyCombination combination = QKeySequence::fromString(arg)[0];
            QTest::keyClick(box, combination.key(), combination.keyboardModifiers());
        } else if (kind == u"std") {
            // Standard keys go by name because their real keys differ between platforms. A name
            // must be in this table: any other looks up as UnknownKey, whose sequence is empty, so
            // no key is pressed.
            static const QHash<QString, QKeySequence::StandardKey> keys = {
                {u"Undo"_s, QKeySequence::Undo},
                {u"Redo"_s, QKeySequence::Redo},
                {u"Copy"_s, QKeySequence::Copy},
                {u"Cut"_s, QKeySequence::Cut},
                {u"Paste"_s, QKeySequence::Paste},
                {u"SelectAll"_s, QKeySequence::SelectAll},
                {u"DeleteStartOfWord"_s, QKeySequence::DeleteStartOfWord},
                {u"DeleteEndOfWord"_s, QKeySequence::DeleteEndOfWord},
            };
            QTest::keySequence(box, keys.value(arg));
        } else if (kind == u"click") {
            QTest::mouseClick(box, Qt::LeftButton, {}, at);
        } else if (kind == u"shiftclick") {
            QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, at);
        } else if (kind == u"dclick") {
            QTest::mouseDClick(box, Qt::LeftButton, {}, at);
        } else if (kind == u"tclick") {
            // A click straight after a double click at the same point counts as the third of a
            // triple click only within the double-click interval, so nothing may wait between
            // these two calls.
            QTest::mouseDClick(box, Qt::LeftButton, {}, at);
            QTest::mouseClick(box, Qt::LeftButton, {}, at);
        } else if (kind == u"drag") {
            // The dash separates the two x positions, so neither can be negative. The first may be
            // the larger: "80-15" drags leftwards.
            const QStringList ends = arg.split(u'-');
            QTest::mousePress(box, Qt::LeftButton, {}, QPoint(ends[0].toInt(), 8));
            // The selection follows this move, made while the button is down; the release only
            // ends the drag.
            QTest::mouseMove(box, QPoint(ends[1].toInt(), 8));
            QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(ends[1].toInt(), 8));
        } else if (kind == u"mclick") {
            QTest::mouseClick(box, Qt::MiddleButton, {}, at);
        } else if (kind == u"clip") {
            // The clipboard belongs to the application, not to the box, so what one script puts
            // there is still there for the next unless it is set again.
            QGuiApplication::clipboard()->setText(arg);
        } else if (kind == u"menu") {
            // The menu is never shown: it is built, searched and triggered directly. The caller
            // owns it, hence the unique_ptr.
            std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
            QAction *action = nullptr;
            for (QAction *each : menu->actions()) {
                // Captions carry a shortcut after a tab and a mnemonic ampersand, so both go
                // before comparing: "Cu&t" followed by a tab and "Ctrl+X" matches "Cut".
                if (each->text().section(u'\t', 0, 0).remove(u'&') == arg)
                    action = each;
            }
            QVERIFY2(action, qPrintable(arg));
            action->trigger();
        } else if (kind == u"commit" || kind == u"preedit") {
            // A preedit string is text still being composed. A commit event carries an empty one,
            // which ends the composition, so the steps "ni", "nih" and a commit leave the
            // committed text alone.
            QInputMethodEvent event(kind == u"preedit" ? arg : QString(), {});
            if (kind == u"commit")
                event.setCommitString(arg);
            // sendEvent() delivers at once, so the box has handled the event before the next step
            // runs.
            QApplication::sendEvent(box, &event);
        } else if (kind == u"pos") {
            box->setCursorPosition(x);
        } else if (kind == u"sel") {
            const QStringList parts = arg.split(u',');
            // The length may be negative, with the caret then at the left end: "9,-4" selects from
            // 5 to 9 and puts the caret at 5.
            box->setSelection(parts[0].toInt(), parts[1].toInt());
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
}

// Reads the box three ways: through its own functions, through its accessibility interface, and
// through a freshly built context menu. It works on either kind of box because both offer the same
// function names.
template<typename Box> Outcome outcome(Box *box)
{
    Outcome o;
    o.text = box->text();
    o.cursor = box->cursorPosition();
    o.selectionStart = box->selectionStart();
    o.selected = box->selectedText();
    o.undo = box->isUndoAvailable();
    o.redo = box->isRedoAvailable();
    o.clipboard = QGuiApplication::clipboard()->text();
    // The interface stays with Qt's accessibility cache, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    // Role, state and interface must agree that this is an editable text before any text is read
    // through it. Otherwise the outcome is returned with what the box itself said.
    if (!accessible || accessible->role() != QAccessible::EditableText
        || !accessible->state().editable || !accessible->editableTextInterface())
        return o;
    o.accessibleValue = accessible->text(QAccessible::Value);
    QAccessibleTextInterface *text = accessible->textInterface();
    o.accessibleCursor = text->cursorPosition();
    // With no selection the count is 0, and both ends keep their -1.
    if (text->selectionCount() == 1)
        text->selection(0, &o.accessibleSelectionStart, &o.accessibleSelectionEnd);
    // The word at the caret, or at the last character (Qt 6.4's own answer at the text's end
    // never comes).
    const int wordAt = qMax(0, qMin(o.cursor, text->characterCount() - 1));
    // In the 19 characters of "one two.three  four" a caret at 19 asks about offset 18. In an
    // empty text the count less one is -1, which qMax() raises to 0.
    o.wordAtCaret = text->textAtOffset(wordAt, QAccessible::WordBoundary, &o.wordStart, &o.wordEnd);
    int start = 0;
    int end = 0;
    // The start offset is kept with the character because it shows how many code units the step
    // back covered. The end is fetched only because the call needs somewhere to put it.
    o.charBeforeCaret = text->textBeforeOffset(o.cursor, QAccessible::CharBoundary, &start, &end)
        + u'@' + QString::number(start);
    // Built last, so its entries are enabled or disabled by the state the script left behind.
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    // Captions are recorded as they are, shortcuts and mnemonics included, so a difference in
    // those counts too. A separator has no text and gives just its enabled flag, ":1".
    for (QAction *action : menu->actions())
        o.menu << action->text() + u':' + QString::number(action->isEnabled());
    return o;
}

} // namespace

// The tests share one window and one pair of boxes, so each test function sets the text before it
// does anything else.
class TestInputLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parity_data();
    void parity();
    void lineBreaks_data();
    void lineBreaks();
    void laysOutWhatShows_data();
    void laysOutWhatShows();

private:
    // Parent of both boxes, and so their owner: the plain pointers below are never deleted by
    // hand.
    QWidget m_window;
    QLineEdit *m_stock = nullptr;
    InputLine *m_line = nullptr;
};

// Runs once, before the tests. The two boxes get the same size and alignment, because the scripts
// click at pixel positions that must mean the same place in both.
void TestInputLine::initTestCase()
{
    m_stock = new QLineEdit(&m_window);
    m_line = new InputLine(&m_window);
    // A QLineEdit stops at 32767 characters by default, which would cut the 69008 characters of
    // the long rows and make the boxes differ for no fault of the input line.
    m_stock->setMaxLength(std::numeric_limits<int>::max());
    for (QWidget *box : {static_cast<QWidget *>(m_stock), static_cast<QWidget *>(m_line)})
        box->resize(249, 57);
    m_stock->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stock box covers the rows of pixels from 0 to 56, so from 60 down the input line does
    // not overlap it and both can be clicked.
    m_line->move(0, 60);
    m_window.resize(260, 130);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    m_window.activateWindow();
    // A widget has the focus only while its window is active, so without this the wait for the
    // focus in parity() would fail.
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

// The rows name no expected result: whatever the QLineEdit does is the expectation. setText()
// leaves the caret at the end, so a script that does not move it first starts from there.
void TestInputLine::parity_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("script");

    // Holds a single space, a full stop between two words and a double space, three cases where
    // word steps can go wrong. Its words start at 0, 4, 8 and 15, and it is 19 long.
    const QString words = u"one two.three  four"_s;
    // Longer than what the input line lays out whole, so that it edits in a window; its words
    // shorter than the stretch a screen reader's words are looked for in.
    const QString longText
        = u"abc de, fgh "_s.repeated(3000) + u" middle "_s + u"ij-klm nop "_s.repeated(3000);

    QTest::newRow("typing") << QString() << QStringList {u"type:hello world"_s};
    // The caret goes from 11 to 9, then selects back to 7, which is "or"; typing makes it "hello
    // wXYld".
    QTest::newRow("typing over a selection")
        << u"hello world"_s
        << QStringList {u"key:Left"_s, u"key:Left"_s, u"key:Shift+Left"_s, u"key:Shift+Left"_s,
                        u"type:XY"_s};
    QTest::newRow("home, end, shift")
        << words << QStringList {u"key:Home"_s, u"key:Right"_s, u"key:Shift+End"_s};
    QTest::newRow("shift+home") << words << QStringList {u"key:Left"_s, u"key:Shift+Home"_s};
    // With 0 to 2 selected, dropping the selection at its end leaves the caret at 2, while
    // stepping on from it would give 3, so the two behaviours show.
    QTest::newRow("right with a selection")
        << words
        << QStringList {u"key:Home"_s, u"key:Shift+Right"_s, u"key:Shift+Right"_s, u"key:Right"_s};
    // The same selection the other way: dropping it at its start gives 0, stepping back from the
    // caret would give 1.
    QTest::newRow("left with a selection")
        << words
        << QStringList {u"key:Home"_s, u"key:Shift+Right"_s, u"key:Shift+Right"_s, u"key:Left"_s};
    QTest::newRow("words forward")
        << words << QStringList {u"key:Home"_s, u"key:Ctrl+Right"_s, u"key:Ctrl+Right"_s};
    // Six presses are more than the text has stops, so the caret must also reach the end and stay
    // there.
    QTest::newRow("words forward, all")
        << words << QStringList {u"key:Home"_s,       u"key:Ctrl+Right"_s, u"key:Ctrl+Right"_s,
                                 u"key:Ctrl+Right"_s, u"key:Ctrl+Right"_s, u"key:Ctrl+Right"_s,
                                 u"key:Ctrl+Right"_s};
    QTest::newRow("words back") << words
                                << QStringList {u"key:Ctrl+Left"_s, u"key:Ctrl+Left"_s,
                                                u"key:Ctrl+Left"_s};
    QTest::newRow("select words") << words
                                  << QStringList {u"key:Ctrl+Shift+Left"_s,
                                                  u"key:Ctrl+Shift+Left"_s};
    QTest::newRow("backspace, delete")
        << words << QStringList {u"key:Backspace"_s, u"key:Home"_s, u"key:Delete"_s};
    QTest::newRow("backspace a selection")
        << words << QStringList {u"key:Shift+Left"_s, u"key:Shift+Left"_s, u"key:Backspace"_s};
    QTest::newRow("ctrl+backspace") << words << QStringList {u"key:Ctrl+Backspace"_s};
    // The caret stands before the last letter, so only "fou" lies between it and the start of the
    // word, and the "r" stays.
    QTest::newRow("delete the start of a word")
        << words << QStringList {u"key:Left"_s, u"std:DeleteStartOfWord"_s};
    QTest::newRow("delete the end of a word")
        << words << QStringList {u"key:Home"_s, u"std:DeleteEndOfWord"_s};
    QTest::newRow("select all, type") << words << QStringList {u"std:SelectAll"_s, u"type:new"_s};
    QTest::newRow("undo typing") << u"start"_s << QStringList {u"type:abc"_s, u"std:Undo"_s};
    // The move between the two runs of typing shows whether one undo takes back "xy" alone or
    // "abc" with it.
    QTest::newRow("undo typing after a move")
        << u"start"_s << QStringList {u"type:abc"_s, u"key:Home"_s, u"type:xy"_s, u"std:Undo"_s};
    QTest::newRow("undo twice") << u"start"_s
                                << QStringList {u"type:abc"_s, u"key:Home"_s, u"type:xy"_s,
                                                u"std:Undo"_s, u"std:Undo"_s};
    QTest::newRow("undo, redo") << u"start"_s
                                << QStringList {u"type:abc"_s, u"key:Home"_s, u"type:xy"_s,
                                                u"std:Undo"_s, u"std:Undo"_s, u"std:Redo"_s};
    // Two removals and one undo: the row shows whether neighbouring backspaces are undone
    // together, as the next does for deletes.
    QTest::newRow("undo backspaces")
        << words << QStringList {u"key:Backspace"_s, u"key:Backspace"_s, u"std:Undo"_s};
    QTest::newRow("undo deletes") << words
                                  << QStringList {u"key:Home"_s, u"key:Delete"_s, u"key:Delete"_s,
                                                  u"std:Undo"_s};
    QTest::newRow("undo typing over a selection")
        << words
        << QStringList {u"key:Shift+Left"_s, u"key:Shift+Left"_s, u"type:zz"_s, u"std:Undo"_s};
    QTest::newRow("undo typing over a selection made leftwards")
        << words
        << QStringList {u"key:Home"_s, u"key:Shift+Right"_s, u"key:Shift+Right"_s, u"type:zz"_s,
                        u"std:Undo"_s};
    QTest::newRow("undo, redo typing over a selection")
        << words
        << QStringList {u"key:Shift+Left"_s, u"key:Shift+Left"_s, u"type:zz"_s, u"std:Undo"_s,
                        u"std:Redo"_s};
    // Typing after an undo drops what could be redone, so the last step has nothing to bring back.
    QTest::newRow("redo, then type: no redo")
        << u"start"_s << QStringList {u"type:abc"_s, u"std:Undo"_s, u"type:q"_s, u"std:Redo"_s};
    // The copy replaces the word "clipboard" that parity() puts there, so a copy that did nothing
    // would show in the pasted text as well as in the clipboard.
    QTest::newRow("copy, paste") << words
                                 << QStringList {u"key:Ctrl+Shift+Left"_s, u"std:Copy"_s,
                                                 u"key:Home"_s, u"std:Paste"_s};
    QTest::newRow("cut, undo") << words
                               << QStringList {u"key:Ctrl+Shift+Left"_s, u"std:Cut"_s,
                                               u"std:Undo"_s};
    QTest::newRow("paste, undo, redo")
        << words
        << QStringList {u"clip:pasted"_s, u"key:Home"_s, u"std:Paste"_s, u"std:Undo"_s,
                        u"std:Redo"_s};
    QTest::newRow("paste over a selection, undo")
        << words << QStringList {u"clip:P"_s, u"std:SelectAll"_s, u"std:Paste"_s, u"std:Undo"_s};
    // Where these older keys are bound, "ins" is pasted at the end, its "s" is selected and
    // copied, then cut, leaving "in" in the text and "s" on the clipboard.
    QTest::newRow("shift+insert, ctrl+insert, shift+delete")
        << words
        << QStringList {u"clip:ins"_s, u"key:Shift+Insert"_s, u"key:Shift+Left"_s,
                        u"key:Ctrl+Insert"_s, u"key:Shift+Delete"_s};
    QTest::newRow("enter changes nothing") << words << QStringList {u"key:Return"_s};
    // The emoji is two code units, so the caret goes from 4 to 3 and the backspace must take both
    // units, leaving "ab" and never half a pair.
    QTest::newRow("a surrogate pair backspaced")
        << u"a\U0001F600b"_s << QStringList {u"key:Left"_s, u"key:Backspace"_s};
    QTest::newRow("a surrogate pair stepped over")
        << u"a\U0001F600b"_s << QStringList {u"key:Home"_s, u"key:Right"_s, u"key:Right"_s};
    // The letter and its accent are one caret step but two code units: Delete at 1 removes both
    // and leaves "xy".
    QTest::newRow("a combining mark stepped over and deleted")
        << u"xe\u0301y"_s << QStringList {u"key:Home"_s, u"key:Right"_s, u"key:Delete"_s};
    // Backspace is finer than Delete: it takes the accent alone and leaves "xey".
    QTest::newRow("a combining mark backspaced")
        << u"xe\u0301y"_s << QStringList {u"key:Left"_s, u"key:Backspace"_s};
    QTest::newRow("click") << words << QStringList {u"click:30"_s};
    QTest::newRow("click, shift+click") << words << QStringList {u"click:20"_s, u"shiftclick:70"_s};
    QTest::newRow("click past the end") << words << QStringList {u"click:240"_s};
    QTest::newRow("double click a word") << words << QStringList {u"dclick:45"_s};
    QTest::newRow("double click a space") << u"one   two"_s << QStringList {u"dclick:30"_s};
    QTest::newRow("triple click") << words << QStringList {u"tclick:45"_s};
    QTest::newRow("drag") << words << QStringList {u"drag:10-60"_s};
    QTest::newRow("drag leftwards") << words << QStringList {u"drag:80-15"_s};
    QTest::newRow("middle click") << words << QStringList {u"mclick:30"_s};
    QTest::newRow("menu: select all") << words << QStringList {u"menu:Select All"_s};
    QTest::newRow("menu: delete") << words << QStringList {u"key:Shift+Left"_s, u"menu:Delete"_s};
    QTest::newRow("menu: cut, paste")
        << words
        << QStringList {u"key:Ctrl+Shift+Left"_s, u"menu:Cut"_s, u"key:Home"_s, u"menu:Paste"_s};
    QTest::newRow("menu: undo, redo")
        << words << QStringList {u"type:x"_s, u"menu:Undo"_s, u"menu:Redo"_s};
    // The script only makes a selection. What the row is after is the menu that outcome() reads,
    // where cutting, copying and deleting depend on one.
    QTest::newRow("menu with a selection") << words << QStringList {u"key:Shift+Left"_s};
    QTest::newRow("input method commits")
        << u"ab"_s << QStringList {u"key:Left"_s, u"commit:\u00fcber"_s};
    QTest::newRow("input method composes, then commits")
        << u"ab"_s << QStringList {u"preedit:ni"_s, u"preedit:nih"_s, u"commit:\u4f60"_s};
    QTest::newRow("input method over a selection")
        << words << QStringList {u"key:Shift+Left"_s, u"commit:Z"_s, u"std:Undo"_s};
    // The selection overrides the caret set before it: 2 to 7 is "e two", and typing over it gives
    // "on-.three  four".
    QTest::newRow("caret and selection set")
        << words << QStringList {u"pos:4"_s, u"sel:2,5"_s, u"type:-"_s};
    // The caret is at the left end, 5, so Shift+Left widens the selection to run from 4 to 9
    // instead of shrinking it.
    QTest::newRow("selection set backwards")
        << words << QStringList {u"sel:9,-4"_s, u"key:Shift+Left"_s};
    QTest::newRow("long: end, words back")
        << longText << QStringList {u"key:End"_s, u"key:Ctrl+Left"_s, u"key:Ctrl+Left"_s};
    QTest::newRow("long: home, select to a word")
        << longText << QStringList {u"key:Home"_s, u"key:Ctrl+Shift+Right"_s, u"type:x"_s};
    // The first part is 36000 characters long, so 36003 is inside "middle", between "mi" and
    // "ddle", with tens of thousands of characters on either side.
    QTest::newRow("long: type in the middle, undo")
        << longText
        << QStringList {u"pos:36003"_s, u"type:xyz"_s, u"key:Backspace"_s, u"std:Undo"_s};
    // The whole text goes through the clipboard and comes back by undo, so a box that kept only
    // its window of the text would be found out.
    QTest::newRow("long: select all, cut, undo")
        << longText << QStringList {u"std:SelectAll"_s, u"std:Cut"_s, u"std:Undo"_s};
}

void TestInputLine::parity()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, script);

    // A generic lambda, because the two boxes are reached by their own types: run() and outcome()
    // are instantiated once for each.
    const auto runOn = [&](auto *box) {
        // Set again for each box, or a copy or cut in the QLineEdit's run would change what the
        // input line pastes.
        QGuiApplication::clipboard()->setText(u"clipboard"_s);
        // Besides the text this resets the selection and the undo history, so nothing from an
        // earlier row can be undone in this one.
        box->setText(initial);
        box->setFocus();
        if (!QTest::qWaitFor([box] { return box->hasFocus(); }))
            qWarning("the box never took the focus");
        run(box, script);
        return outcome(box);
    };
    // One box after the other, not step by step in turn, since they share the focus and the
    // clipboard.
    const Outcome stock = runOn(m_stock);
    const Outcome line = runOn(m_line);
    if (line.describe() != stock.describe()) // the ends, which QCOMPARE cuts off
        qWarning().noquote() << "input line:" << line.describe().right(400)
                             << "\nQLineEdit: " << stock.describe().right(400);
    // Compares the fields together, long texts by their first 60 characters. The comparisons after
    // it take the strings whole, for differences further in.
    QCOMPARE(line.describe(), stock.describe());
    QCOMPARE(line.text, stock.text);
    QCOMPARE(line.selected, stock.selected);
    QCOMPARE(line.clipboard, stock.clipboard);
    QCOMPARE(line.wordAtCaret, stock.wordAtCaret);
}

void TestInputLine::lineBreaks_data()
{
    QTest::addColumn<QString>("script"); // how the text comes: setText, paste, commit, insert
    QTest::addColumn<QString>("coming");
    QTest::addColumn<QString>("kept");

    // Four ways in and eight texts give 32 rows, so a way that skipped the conversion would fail
    // under its own name.
    for (const QString &way : {u"setText"_s, u"paste"_s, u"commit"_s, u"insert"_s}) {
        const QByteArray w = way.toLatin1();
        QTest::newRow(w + ": LF") << way << u"hello\n/join Evil"_s << u"hello /join Evil"_s;
        // CR LF is one break and gives one space; handling the two characters separately would
        // give two.
        QTest::newRow(w + ": CR LF, one space")
            << way << u"hello\r\n/join Evil"_s << u"hello /join Evil"_s;
        QTest::newRow(w + ": CR") << way << u"hi\rAdmin: restart"_s << u"hi Admin: restart"_s;
        QTest::newRow(w + ": two breaks, two spaces") << way << u"a\n\nb"_s << u"a  b"_s;
        // Only CR followed by LF is a pair. In this order they are two breaks, hence two spaces.
        QTest::newRow(w + ": LF CR, two spaces") << way << u"a\n\rb"_s << u"a  b"_s;
        QTest::newRow(w + ": line and paragraph separators, NEL, VT, FF")
            << way << u"a\u2028b\u2029c\u0085d\ve\ff"_s << u"a b c d e f"_s;
        // Breaks at the ends become spaces too; nothing is trimmed.
        QTest::newRow(w + ": a break at each end") << way << u"\nmid\r\n"_s << u" mid "_s;
        QTest::newRow(w + ": a tab and other controls stay")
            << way << u"a\tb\u0001c"_s << u"a\tb\u0001c"_s;
    }
}

// The box holds no line end, however the text came: each break is one space, as a QLineEdit
// shows it, so what shows is what the box holds.
void TestInputLine::lineBreaks()
{
    QFETCH(QString, script);
    QFETCH(QString, coming);
    QFETCH(QString, kept);

    // The caret goes between the brackets, so the text must arrive there and leave both in place.
    m_line->setText(u"[]"_s);
    m_line->setCursorPosition(1);
    m_line->setFocus();
    const QString before = u"["_s;
    const QString after = u"]"_s;
    QString expected = before + kept + after;
    if (script == u"setText") {
        m_line->setText(coming);
        // setText() replaces the brackets as well, so only the converted text remains.
        expected = kept;
    } else if (script == u"paste") {
        QGuiApplication::clipboard()->setText(coming);
        QTest::keySequence(m_line, QKeySequence::Paste);
    } else if (script == u"commit") {
        QInputMethodEvent event;
        event.setCommitString(coming);
        QApplication::sendEvent(m_line, &event);
    } else {
        m_line->insert(coming);
    }
    QCOMPARE(m_line->text(), expected);
    // The static function must agree with the box, so code that converts a text beforehand gets
    // the same result.
    QCOMPARE(InputLine::oneLine(coming), kept);
    // The caret must stand after what was kept, not after what came: "hello", CR LF and "/join
    // Evil" are 17 characters coming and 16 kept, so it is at 17, counting the bracket. setText()
    // has no bracket before the text and is left out.
    if (script != u"setText")
        QCOMPARE(m_line->cursorPosition(), 1 + kept.size());
}

void TestInputLine::laysOutWhatShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("cursor");

    // Two million characters without a break, then a short word: 2000004 in all. Looking for a
    // word's start has to cross the long run.
    const QString big = QString(2'000'000, u'x') + u" end"_s;
    const QString spaced = QString(1'000'000, u' ');
    const QString zeroWidth = QString(500'000, QChar(0x200b)); // no width: fills nothing
    QTest::newRow("set: caret at the end") << big << QStringList {} << int(big.size());
    QTest::newRow("home") << big << QStringList {u"key:Home"_s} << 0;
    QTest::newRow("home, right, end")
        << big << QStringList {u"key:Home"_s, u"key:Right"_s, u"key:End"_s} << int(big.size());
    // The caret lands before "end", at 2000001.
    QTest::newRow("word back from the end")
        << big << QStringList {u"key:Ctrl+Left"_s} << int(big.size() - 3);
    // The second step passes the space and the whole run of "x", far beyond any one window, and
    // must still end at 0.
    QTest::newRow("two words back from the end")
        << big << QStringList {u"key:Ctrl+Left"_s, u"key:Ctrl+Left"_s} << 0;
    QTest::newRow("typed at the end") << big << QStringList {u"type:abc"_s} << int(big.size() + 3);
    QTest::newRow("backspaced at the end")
        << big << QStringList {u"key:Backspace"_s, u"key:Backspace"_s} << int(big.size() - 2);
    QTest::newRow("caret in the middle")
        << big << QStringList {u"pos:1000000"_s, u"key:Right"_s} << 1'000'001;
    QTest::newRow("spaces, end") << spaced << QStringList {u"key:Home"_s, u"key:End"_s}
                                 << int(spaced.size());
    // A window grown until its text fills the width would take in the whole of this one, so here
    // only the bound on its length can stop it.
    QTest::newRow("characters of no width")
        << zeroWidth << QStringList {u"key:Home"_s, u"key:Right"_s} << 1;
}

// However long the text, what is laid out is a window about what shows (and the window's
// bound), never the whole text.
void TestInputLine::laysOutWhatShows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, script);
    QFETCH(int, cursor);

    m_line->setFocus();
    m_line->setText(text);
    // Only the input line is run here: the caret expected is given in the table, not taken from a
    // QLineEdit.
    run(m_line, script);
    QCOMPARE(m_line->cursorPosition(), cursor);
    // repaint() paints at once, unlike update(), so the range read next is the one for the caret's
    // final place.
    m_line->repaint();
    const auto [first, last] = m_line->laidOut();
    // Both ends count as inside, since a caret can stand after the last character laid out.
    QVERIFY2(first <= cursor && cursor <= last, qPrintable(u"%1 %2"_s.arg(first).arg(last)));
    QVERIFY2(last - first <= InputLine::MaxLaidOut, qPrintable(u"%1 %2"_s.arg(first).arg(last)));
    // The scripts edit nothing near the start, so the first ten characters must still be there
    // after work in a window far from them.
    QVERIFY(m_line->text().startsWith(text.left(10)));
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// moc output, needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestInputLine)
#include "tst_inputline.moc"
