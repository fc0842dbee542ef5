// The carets' rest: every kind of box the program has blinks after input, holds its caret drawn
// and runs no timer once input has stopped for a while, and blinks again at the next input.

#include "widgets/CaretRest.h"
#include "widgets/InputLine.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Box { LineEdit, InputLine, PlainTextEdit };
enum class Input { Key, Click, InputMethod };

// Short, so that the bounded waits below end soon; the program's is ten seconds.
constexpr int RestAfterMs = 100;
constexpr int WaitMs = 10000; // a bound on each wait, never a measure

QWidget *makeBox(Box kind)
{
    switch (kind) {
    case Box::LineEdit:
        return new QLineEdit(u"some text"_s);
    case Box::InputLine: {
        auto *line = new InputLine;
        line->setText(u"some text"_s);
        return line;
    }
    case Box::PlainTextEdit:
        return new QPlainTextEdit(u"some text"_s);
    }
    return nullptr;
}

// The timers of an object and of every object below it: a stock box blinks through a timer of
// its text control, a child object.
qsizetype timersOf(QObject *object)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    qsizetype count = dispatcher->registeredTimers(object).size();
    for (QObject *child : object->findChildren<QObject *>())
        count += dispatcher->registeredTimers(child).size();
    return count;
}

void give(Input input, QWidget *box)
{
    switch (input) {
    case Input::Key:
        QTest::keyClick(box, Qt::Key_End);
        break;
    case Input::Click: {
        auto *edit = qobject_cast<QPlainTextEdit *>(box);
        QWidget *target = edit ? edit->viewport() : box;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        break;
    }
    case Input::InputMethod: {
        QInputMethodEvent event(u"x"_s, {});
        QCoreApplication::sendEvent(box, &event);
        QInputMethodEvent commit;
        commit.setCommitString(QString());
        QCoreApplication::sendEvent(box, &commit);
        break;
    }
    }
}

} // namespace

class TestCaretRest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_flashTime = QGuiApplication::styleHints()->cursorFlashTime(); }
    // A row that failed halfway leaves the next its blink.
    void cleanup() { QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime); }
    void restsAndWakes_data();
    void restsAndWakes();

private:
    int m_flashTime = 0;
};

void TestCaretRest::restsAndWakes_data()
{
    QTest::addColumn<Box>("kind");
    QTest::addColumn<Input>("input");
    const std::pair<const char *, Box> boxes[] = {{"QLineEdit", Box::LineEdit},
                                                  {"InputLine", Box::InputLine},
                                                  {"QPlainTextEdit", Box::PlainTextEdit}};
    const std::pair<const char *, Input> inputs[] = {
        {"a key", Input::Key}, {"a click", Input::Click}, {"an input method", Input::InputMethod}};
    for (const auto &[boxName, kind] : boxes) {
        for (const auto &[inputName, input] : inputs)
            QTest::addRow("%s, woken by %s", boxName, inputName) << kind << input;
    }
}

void TestCaretRest::restsAndWakes()
{
    QFETCH(Box, kind);
    QFETCH(Input, input);
    QStyleHints *hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    QVERIFY(flashTime >= 2);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *box = makeBox(kind);
    layout->addWidget(box);
    window.resize(240, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QVERIFY(box->hasFocus());

    std::optional<CaretRest> rest(std::in_place, RestAfterMs);
    QTest::keyClick(box, Qt::Key_End);
    QVERIFY(!rest->isResting());
    QVERIFY(timersOf(box) > 0); // blinking
    // Just after a key the caret shows: at rest it must stay so.
    const QImage caretShown = box->grab().toImage();

    QTRY_VERIFY_WITH_TIMEOUT(rest->isResting(), WaitMs);
    QCOMPARE(hints->cursorFlashTime(), 0);
    QCOMPARE(timersOf(box), 0);
    QCOMPARE(timersOf(&*rest), 0); // nothing left to wake the program
    QCOMPARE(box->grab().toImage(), caretShown);

    give(input, box);
    QVERIFY(!rest->isResting());
    QCOMPARE(hints->cursorFlashTime(), flashTime);
    QVERIFY(timersOf(box) > 0);

    // It rests again, and letting it go at rest gives the blink back.
    QTRY_VERIFY_WITH_TIMEOUT(rest->isResting(), WaitMs);
    QCOMPARE(timersOf(box), 0);
    rest.reset();
    QCOMPARE(hints->cursorFlashTime(), flashTime);
    QVERIFY(timersOf(box) > 0);
}

QTEST_MAIN(TestCaretRest)
#include "tst_caretrest.moc"
