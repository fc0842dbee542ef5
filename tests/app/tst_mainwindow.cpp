// The main window: its start-up state, layout, menus, boxes, and the handlers that connect,
// disconnect, log in and talk, against a real TCP server on loopback.

#include "Settings.h"
#include "app/InfoBoxes.h"
#include "app/TextBoxes.h"
#include "support/LoginBytes.h"
#include "support/WindowTestCase.h"
#include "widgets/AppIcon.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What a message box showed, and that it was answered.
struct BoxSeen
{
    QString title;
    QString text;
    // Starts as a value no test expects, so a box that was never recorded cannot pass the NoIcon
    // checks.
    QMessageBox::Icon icon = QMessageBox::Question;
    // Filled by appending, so a BoxSeen serves one box only: reused for a second, it would list OK
    // twice.
    QList<QMessageBox::StandardButton> buttons;
    bool windowIcon = false; // the program's icon in the title bar
};

// Records the message box that opens and presses its OK button.
ModalWatcher::Answer answerMessageBox(BoxSeen &seen)
{
    // The lambda holds a reference to the caller's BoxSeen, so that object must outlive the
    // watcher. Callers declare it first, which destroys it last.
    return [&seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A failing check in here returns from the lambda alone. The test function runs on and
        // meets its own comparisons with the record still at its initial values.
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.windowIcon = !box->windowIcon().isNull();
        for (QAbstractButton *b : box->buttons())
            seen.buttons.append(box->standardButton(b));
        // The click closes the box and lets the code that opened it continue, so everything has to
        // be read before this.
        box->button(QMessageBox::Ok)->click();
    };
}

} // namespace

// Drives the window through `h`, mostly by object name, and checks what a user would see against
// what the server received. Qt Test runs each slot once, or once per row when a slot of the same
// name ending in `_data` exists. The tests count on a freshly loaded, offline window each time:
// enterInText1SendsNothing expects the initial text in Text1, although tests that run before it
// empty that box.
class TestMainWindow : public WindowTestCase
{
    Q_OBJECT

private slots:

    void startupState_data();
    void startupState();
    void startupFocusAndLabel();
    void geometry_data();
    void geometry();
    void windowAndStatusBar();
    void resizeMovesNothing_data();
    void resizeMovesNothing();
    void menus_data();
    void menus();
    void tabChain_data();
    void tabChain();
    void readOnlyBoxes();
    void accessibleNames_data();
    void accessibleNames();
    void passwordMasked();

    void infoBoxes_data();
    void infoBoxes();

    void connectByButton();
    void connectByHostName_data();
    void connectByHostName();
    void connectCancelGivesEmptyHost();
    void menuConnectUsesDefaultHost();
    void menuConnectWhileConnectedChangesNothing();
    void disconnect_data();
    // This name hides QObject::disconnect inside the class, so cutting a signal connection in a
    // test here needs the qualified name.
    void disconnect();
    void menuDisconnectNeverConnected();
    void reconnectAfterServerClosed();

    void login_data();
    void login();
    void loginTwiceSendsTwice();
    void loginRefusedWhileNotConnected();
    void loginRefusedWhileConnecting();

    void send_data();
    void send();
    void pasteSendsOneLine_data();
    void pasteSendsOneLine();
    void sendForgetsTheLine_data();
    void sendForgetsTheLine();
    void sendRefusedWhileNotConnected();
    void sendWhileConnectingNeverReachesServer();
    void enterInText1SendsNothing();
    void utf8GoesOut();

    void timerRunsFromStart();
    void tickWhileConnected();
    void tickWhileNotConnected();

private:
};

// ---- Start-up ----

void TestMainWindow::startupState_data()
{
    QTest::addColumn<QString>("name");
    // Whatever the widget shows as its main text: contents for a box, caption for a button or
    // label, title for the group box.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Text2") << u"Text2"_s << QString() << true;
    QTest::newRow("Text3") << u"Text3"_s << QString() << true;
    QTest::newRow("Roomlist") << u"Roomlist"_s << u"Roomlist"_s << true;
    QTest::newRow("Text1") << u"Text1"_s << u"Data to Send."_s << true;
    QTest::newRow("Username") << u"Username"_s << u"Guest"_s << true;
    // Taken from Settings so the row follows the configured value instead of repeating it.
    QTest::newRow("Password") << u"Password"_s << Settings::DefaultPassword.toString() << true;
    QTest::newRow("Idletxt") << u"Idletxt"_s << u"Anti Idle"_s << true;
    QTest::newRow("Connect") << u"Connect"_s << u"Connect"_s << true;
    // Login and Disconnect are the two controls that start disabled, since there is no connection
    // yet. Send starts enabled, so its handler has to refuse by itself while offline;
    // sendRefusedWhileNotConnected covers that.
    QTest::newRow("Login") << u"Login"_s << u"Login"_s << false;
    QTest::newRow("Disconnect") << u"Disconnect"_s << u"Disconnect"_s << false;
    QTest::newRow("Quit") << u"Quit"_s << u"Quit"_s << true;
    QTest::newRow("Send") << u"Send"_s << u"Send"_s << true;
    QTest::newRow("Label3") << u"Label3"_s << u"Idle Text"_s << true;
    QTest::newRow("Frame1") << u"Frame1"_s << u"Vell Bot v1.1.1  [  vellbot.example.org  ]"_s
                            << true;
}

void TestMainWindow::startupState()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    // The lookup asks for a plain QWidget because the rows cover several classes. The casts below
    // then pick the matching text getter, and a widget that fits none leaves `got` empty, so a row
    // for a new kind of widget needs its own branch.
    QWidget *widget = h->window->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QString got;
    if (auto *log = qobject_cast<LogView *>(widget))
        got = log->toPlainText();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        got = edit->text();
    else if (auto *input = qobject_cast<InputLine *>(widget))
        got = input->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        got = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        got = label->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(widget))
        got = frame->title();
    QCOMPARE(got, text);
    // isEnabled() is false as well when a parent is disabled, so each `true` row also shows that
    // the surrounding frame is enabled.
    QCOMPARE(widget->isEnabled(), enabled);
}

void TestMainWindow::startupFocusAndLabel()
{
    QCOMPARE(h->window->windowTitle(), u"Vell Bot V1.1.1"_s);
    // The offline row of tabChain starts its walk here without setting the focus, so it depends on
    // this too.
    QCOMPARE(QApplication::focusWidget(), h->button("Connect"));
    // The load step puts this machine's address in place of "IP".
    const QString address = h->control<QLabel>("Label2")->text();
    // The address differs from machine to machine, so it is compared with the same lookup rather
    // than a literal; the next check makes sure it really is an IPv4 address and not the
    // placeholder.
    QCOMPARE(address, ChatSocket::localAddress());
    QVERIFY(QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol);
    // A screen reader reads it as the text it shows, as any label; what it is for is its
    // description.
    QAccessibleInterface *label
        = QAccessible::queryAccessibleInterface(h->control<QLabel>("Label2"));
    QCOMPARE(label->text(QAccessible::Name), address);
    QCOMPARE(label->text(QAccessible::Description), u"Address or channel"_s);
    QAccessibleInterface *idleLabel
        = QAccessible::queryAccessibleInterface(h->control<QLabel>("Label3"));
    QCOMPARE(idleLabel->text(QAccessible::Name), u"Idle Text"_s);
    QCOMPARE(idleLabel->text(QAccessible::Description), u"Idle text label"_s);
    QVERIFY(h->isOffline());
}

void TestMainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");

    // Pixels inside the frame, at 15 design units a pixel.
    QTest::newRow("Text2") << u"Text2"_s << QRect(0, 16, 353, 241);
    // The four buttons stand 16 pixels apart but are 17 high, so neighbours share one pixel row:
    // Connect covers rows 16 to 32 and Login begins at 32. They also share column 432 with
    // Roomlist. In design units, 73 pixels are 1095.
    QTest::newRow("Connect") << u"Connect"_s << QRect(360, 16, 73, 17);
    QTest::newRow("Login") << u"Login"_s << QRect(360, 32, 73, 17);
    QTest::newRow("Disconnect") << u"Disconnect"_s << QRect(360, 48, 73, 17);
    QTest::newRow("Quit") << u"Quit"_s << QRect(360, 64, 73, 17);
    QTest::newRow("Roomlist") << u"Roomlist"_s << QRect(432, 16, 137, 217);
    QTest::newRow("Text3") << u"Text3"_s << QRect(368, 240, 201, 65);
    QTest::newRow("Text1") << u"Text1"_s << QRect(8, 264, 249, 57);
    QTest::newRow("Send") << u"Send"_s << QRect(264, 272, 49, 33);
    // Ends at column 384, where Idletxt begins, so these two also share one pixel column.
    QTest::newRow("Label3") << u"Label3"_s << QRect(336, 312, 49, 25);
    QTest::newRow("Idletxt") << u"Idletxt"_s << QRect(384, 312, 185, 19);
    QTest::newRow("Username") << u"Username"_s << QRect(8, 328, 121, 25);
    QTest::newRow("Password") << u"Password"_s << QRect(136, 328, 121, 25);
    QTest::newRow("Label2") << u"Label2"_s << QRect(264, 340, 153, 17);
}

void TestMainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);

    QWidget *widget = h->window->findChild<QWidget *>(name);
    QVERIFY(widget);
    // geometry() is relative to the parent, so the expected rectangles mean something only once
    // the parent is known to be the frame.
    QCOMPARE(widget->parentWidget()->objectName(), u"Frame1"_s);
    QCOMPARE(widget->geometry(), rect);
    // isVisible() is true only when every ancestor is shown too, so this needs the window itself
    // to be on screen.
    QVERIFY(widget->isVisible());
}

void TestMainWindow::windowAndStatusBar()
{
    QMainWindow *w = h->window.get();
    // Client area below the menu bar: 580 x 391, status bar included.
    const int menuBottom = w->menuBar()->geometry().bottom() + 1;
    QCOMPARE(w->width(), 580);
    // QRect::bottom() is top + height - 1, which is why menuBottom adds one. Measuring from there
    // keeps the check independent of how tall the style draws the menu bar.
    QCOMPARE(w->height() - menuBottom, 391);
    QCOMPARE(h->control("Frame1")->geometry(), QRect(0, 0, 577, 361));

    QStatusBar *bar = w->statusBar();
    QCOMPARE(bar->objectName(), u"StatusBar1"_s);
    // 366 + 25 = 391, so the bar ends flush with the bottom of the client area.
    QCOMPARE(bar->geometry(), QRect(0, menuBottom + 366, 580, 25));
    // The bar must not take the focus, or it would become an extra stop in the Tab order.
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);

    auto *first = bar->findChild<QLabel *>(u"StatusPanel1"_s);
    auto *second = bar->findChild<QLabel *>(u"StatusPanel2"_s);
    QVERIFY(first && second);
    QCOMPARE(first->text(), u"Quorrin is God."_s);
    QCOMPARE(first->toolTip(), u"Vell is God."_s);
    QCOMPARE(second->text(),
             u"You are using the Vell Bot v1.1.1    [ http://vellbot.example.org ]"_s);
    QCOMPARE(second->toolTip(), u"Vell Bot"_s);
    // Lower bounds instead of exact widths, because the width a text needs depends on the font.
    QVERIFY(first->width() >= 96);
    QVERIFY(second->width() >= 300);
    QVERIFY(first->x() < second->x());
    QCOMPARE(h->input("Text1")->toolTip(), u"This is where you type the shit to send!"_s);
}

void TestMainWindow::resizeMovesNothing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(900, 700);
    // Narrower than the status panels' texts: the window still takes the size, and what falls
    // outside is cut off.
    QTest::newRow("much smaller") << QSize(160, 120);
}

void TestMainWindow::resizeMovesNothing()
{
    QFETCH(QSize, size);
    // Positions are recorded before the resize and compared by index afterwards. The child list is
    // fetched once, so before[i] and children[i] stay the same widget.
    QList<QRect> before;
    const auto children
        = h->control("Frame1")->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        before.append(child->geometry());

    h->window->resize(size);
    // The new size may take effect only after events have been processed, so this retries. The
    // checks after the status bar's width are made once, since the layout has settled by then.
    QTRY_COMPARE(h->window->size(), size);
    QTRY_COMPARE(h->window->statusBar()->width(), size.width());
    // bottom() is inclusive: in a window 700 high the bar's last row is 699.
    QCOMPARE(h->window->statusBar()->geometry().bottom(), h->window->height() - 1);
    // The frame keeps its full size even in the 160 x 120 window; it is clipped, not shrunk.
    QCOMPARE(h->control("Frame1")->geometry(), QRect(0, 0, 577, 361));
    for (qsizetype i = 0; i < children.size(); ++i)
        QCOMPARE(children[i]->geometry(), before[i]);
}

void TestMainWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("menuCaption");
    // Order counts, as the whole list is compared at once. Separators have object names too, so
    // "mnumspace=" stands for the separator of that name.
    QTest::addColumn<QStringList>("entries"); // objectName=caption; empty caption: separator

    QTest::newRow("Main") << u"mnuMain"_s << u"&Main"_s
                          << QStringList {u"mnuconnect=&Connect"_s,
                                          u"mnulogin=&Login"_s,
                                          u"mnudisconnect=&Disconnect"_s,
                                          u"mnumspace="_s,
                                          u"mnuencrypt=&Encryption"_s,
                                          u"mnumspace2="_s,
                                          u"mnuexit=E&xit"_s};
    QTest::newRow("Options") << u"mnuoptions"_s << u"&Options"_s
                             << QStringList {u"mnuoptionsop=O&ptions"_s};
    QTest::newRow("About") << u"mnuabout"_s << u"&About"_s
                           << QStringList {u"mnuabout1=A&bout"_s, u"mnuhelp=&Help"_s,
                                           u"mnuthanks=&Thanks"_s};
}

void TestMainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QString, menuCaption);
    QFETCH(QStringList, entries);

    auto *head = h->window->menuBar()->findChild<QMenu *>(menu);
    QVERIFY(head);
    QCOMPARE(head->title(), menuCaption);
    QStringList got;
    for (QAction *action : head->actions()) {
        // Every entry stays enabled whatever the connection state, unlike the buttons. Log in and
        // disconnect can therefore be chosen while offline, and their handlers must cope with it;
        // loginRefusedWhileNotConnected and menuDisconnectNeverConnected check that.
        QVERIFY(action->isEnabled() && action->isVisible());
        QVERIFY(action->shortcut().isEmpty() && !action->isCheckable());
        // Builds the same form as the data rows: the exit entry becomes "mnuexit=E&xit". A
        // separator's text is left out explicitly, so it ends at the equals sign.
        got.append(action->objectName() + u'='
                   + (action->isSeparator() ? QString() : action->text()));
    }
    QCOMPARE(got, entries);
}

void TestMainWindow::tabChain_data()
{
    QTest::addColumn<bool>("online");
    // The first name is where the focus starts and the last repeats it, which proves that the
    // chain closes. The offline row has 11 names, so 10 key presses visit 10 different widgets.
    QTest::addColumn<QStringList>("chain");

    QTest::newRow("offline: disabled buttons skipped")
        << false << QStringList {u"Connect"_s, u"Send"_s,     u"Roomlist"_s, u"Text2"_s,
                                 u"Text3"_s,   u"Password"_s, u"Username"_s, u"Text1"_s,
                                 u"Quit"_s,    u"Idletxt"_s,  u"Connect"_s};
    // Connect is missing from this chain because it is disabled while online; Login and Disconnect
    // take its place.
    QTest::newRow("online") << true << QStringList {u"Login"_s,    u"Disconnect"_s, u"Send"_s,
                                                    u"Roomlist"_s, u"Text2"_s,      u"Text3"_s,
                                                    u"Password"_s, u"Username"_s,   u"Text1"_s,
                                                    u"Quit"_s,     u"Idletxt"_s,    u"Login"_s};
}

void TestMainWindow::tabChain()
{
    QFETCH(bool, online);
    QFETCH(QStringList, chain);

    FakeServer server;
    if (online) {
        QVERIFY(h->connectTo(server));
        // Connect, which had the focus at start-up, is disabled once online, so the walk is given
        // a fixed starting point.
        h->button("Login")->setFocus();
    }
    // QApplication::focusWidget() is null while no window of the program is active, so without
    // this wait the walk could begin with no widget to send keys to.
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget->objectName() : u"(none)"_s;
    };
    QStringList got {focused()};
    // Starts at 1 because `got` already holds the starting widget. Each Tab goes to whatever has
    // the focus at that moment, so one wrong stop shifts the rest of the list, and the comparison
    // shows where it began. The text boxes must pass Tab on instead of taking it as input.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        got.append(focused());
    }
    QCOMPARE(got, chain);
}

void TestMainWindow::readOnlyBoxes()
{
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    for (const char *name : {"Text2", "Roomlist", "Text3"}) {
        auto *box = h->control<QAbstractScrollArea>(name);
        // Text2 and Text3 are empty at this point and Roomlist holds its own name, so Roomlist is
        // the box where select-all below has something to select.
        const QString before = h->boxText(name);
        box->setFocus();
        QTest::keyClicks(box, u"typed"_s);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h->boxText(name), before);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Selecting works in a read-only box (the rest is tested with the log view).
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(h->log(name)->selectedText(), h->boxText(name));
    }
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    // What a screen reader announces, which may say more than the caption: the button marked
    // "Send" is announced as "Send message".
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("Text2") << u"Text2"_s << u"Chat transcript"_s;
    QTest::newRow("Roomlist") << u"Roomlist"_s << u"User list"_s;
    QTest::newRow("Text3") << u"Text3"_s << u"Raw log"_s;
    QTest::newRow("Text1") << u"Text1"_s << u"Message to send"_s;
    QTest::newRow("Send") << u"Send"_s << u"Send message"_s;
    QTest::newRow("Connect") << u"Connect"_s << u"Connect to a server"_s;
    QTest::newRow("Login") << u"Login"_s << u"Log in"_s;
    QTest::newRow("Disconnect") << u"Disconnect"_s << u"Disconnect"_s;
    QTest::newRow("Quit") << u"Quit"_s << u"Quit"_s;
    QTest::newRow("Idletxt") << u"Idletxt"_s << u"Anti-idle text"_s;
    QTest::newRow("Username") << u"Username"_s << u"User name"_s;
    QTest::newRow("Password") << u"Password"_s << u"Password"_s;
    QTest::newRow("Frame1") << u"Frame1"_s << u"VellBot"_s;
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QWidget *widget = h->window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->accessibleName(), accessibleName);
    QVERIFY(!h->window->windowIcon().isNull());
}

void TestMainWindow::passwordMasked()
{
    QLineEdit *password = h->edit("Password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // One mask character for each character of the password, so a five-character password shows
    // five asterisks. displayText() takes the character from the style, so the check also needs a
    // style that masks with '*'.
    QCOMPARE(password->displayText(), QString(password->text().size(), u'*'));
}

// ---- Information boxes ----

void TestMainWindow::infoBoxes_data()
{
    // Object name of the menu action to trigger, not its caption.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("About") << u"mnuabout1"_s << u"Vell Bot"_s << u"Vell Bot version 1.1.1 BETA"_s;
    QTest::newRow("Help") << u"mnuhelp"_s << u"Help Me!"_s
                          << u"Well, if you ran into a bug, please email it ASAP to "
                             u"vellbot@example.org and I will fix it. If you experienced a "
                             u"stupid glitch, or want something fixed/taken out, go ahead and "
                             u"email me."_s;
    // The expected text comes from the function that supplies it, so this row alone could not
    // notice an empty text; the isEmpty() check after the loop does.
    QTest::newRow("Thanks") << u"mnuthanks"_s << u"Vell Bot"_s << InfoBoxes::thanksText();
    QTest::newRow("Encryption")
        << u"mnuencrypt"_s << u"Vell Bot"_s
        << u"I may be adding an encryption feature into this bot, which would be pretty weak, "
           u"like 2 bit, but it would be pretty cool. AND I may even write into it the ability "
           u"to auto unencrypt when sent. Sort of like a 'String':'Message' encryption deal. "
           u"Would be phat, No?"_s;
}

void TestMainWindow::infoBoxes()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QString, text);

    auto *action = h->window->findChild<QAction *>(entry);
    QVERIFY(action);
    const QString transcript = h->boxText("Text2");
    for (int time = 0; time < 2; ++time) { // a second time shows the same box again
        BoxSeen seen;
        // The watcher has to exist before the trigger, because trigger() returns only after the
        // box has been answered. The comparisons that follow rely on that.
        ModalWatcher watcher(answerMessageBox(seen));
        action->trigger();
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton> {QMessageBox::Ok});
    }
    QVERIFY(!text.isEmpty());
    // The boxes are purely informative: they write nothing to the transcript and start no
    // connection.
    QCOMPARE(h->boxText("Text2"), transcript);
    QVERIFY(h->isOffline());
}

// ---- Connecting and disconnecting ----

void TestMainWindow::connectByButton()
{
    FakeServer server;
    QVERIFY(server.isListening());
    // The checks inside the lambda run only if a dialog opens, so without this flag the test could
    // pass with no dialog at all.
    bool boxSeen = false;
    ModalWatcher answer([&boxSeen, &server](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        boxSeen = true;
        QCOMPARE(dialog->windowTitle(), u"0"_s);
        QVERIFY(!dialog->windowIcon().isNull());
        QCOMPARE(dialog->labelText(), u"INput Server IP Number To Connect TO"_s);
        // The dialog opens empty, so accepting it without typing would give an empty host, not the
        // default one.
        QCOMPARE(dialog->textValue(), QString());
        dialog->setTextValue(server.host());
        dialog->accept();
    });
    h->window->Connect_Click();
    QVERIFY(boxSeen);
    // The buttons follow the request at once, before the connection is up.
    QVERIFY(h->isOnline());
    QVERIFY(server.waitForClient());
    // Seen from the server, the port the window dialled is the local port of the accepted socket.
    QCOMPARE(server.client()->localPort(), quint16(6112));
    QCOMPARE(h->window->socket()->remoteHost(), server.host());
}

void TestMainWindow::connectByHostName_data()
{
    // The socket takes names as well as addresses, and dials where the name leads. The names are
    // answered by the test's own lookup, never by the system's resolver.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answered");
    QTest::newRow("a name") << u"chat.vellbot.test"_s << true;
    QTest::newRow("localhost") << u"localhost"_s << true;
    QTest::newRow("a name nobody knows") << u"nowhere.vellbot.test"_s << false;
}

void TestMainWindow::connectByHostName()
{
    QFETCH(QString, name);
    QFETCH(bool, answered);
    FakeServer server;
    // The answer has to be in place before the click that starts the lookup. The row with
    // `answered` false registers nothing, which is what makes its lookup fail.
    if (answered)
        h->names.insert(name, server.address());
    h->connectByButton(name);
    // Holds for both kinds of row, since the buttons change with the request and not with its
    // outcome.
    QVERIFY(h->isOnline());
    // The socket reports the name as typed, not the address it resolved to.
    QCOMPARE(h->window->socket()->remoteHost(), name);
    QCOMPARE(h->window->socket()->remotePort(), quint16(6112));
    if (answered) {
        QVERIFY(server.waitForClient());
        // The server can accept the connection before the window's own socket has been told of it,
        // so this side is waited for separately.
        QVERIFY(waitUntil([this] { return h->window->socket()->isConnected(); }));
        h->window->Disconnect_Click();
    } else {
        // The attempt fails: the buttons go back by themselves.
        QTRY_VERIFY(h->isOffline());
        // The failed lookup must end the attempt before anything is dialled, even though a server
        // is listening.
        QCOMPARE(server.clientCount(), 0);
    }
    QVERIFY(h->isOffline());
}

void TestMainWindow::connectCancelGivesEmptyHost()
{
    // Counts every modal window, so an extra box opening during the click would show up as 2.
    int modalCount = 0;
    ModalWatcher cancel([&modalCount](QWidget *modal) {
        ++modalCount;
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        // Text is entered before the rejection to show that cancelling discards it: the host
        // checked below is empty, not this text.
        dialog->setTextValue(u"typed then cancelled"_s);
        dialog->reject();
    });
    h->window->Connect_Click();
    QCOMPARE(modalCount, 1);
    QCOMPARE(h->window->socket()->remoteHost(), QString());
    // Cancelling does not call the attempt off. It goes ahead with an empty host, so the buttons
    // switch to online first and return once it fails.
    QVERIFY(h->isOnline());
    // The attempt fails: the buttons say so, and nothing else does.
    QTRY_VERIFY(h->isOffline());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(h->window->socket()->isClosed());
}

void TestMainWindow::menuConnectUsesDefaultHost()
{
    // The default host, whatever the build made it, leads to the test's own server.
    FakeServer server;
    h->names.insert(Settings::DefaultHost.toString(), server.address());
    // The menu entry must not ask for a host. If a dialog did open, the watcher would close it so
    // the run does not hang, and seen() would then report it.
    ModalWatcher watcher([](QWidget *modal) { modal->close(); });
    h->window->findChild<QAction *>(u"mnuconnect"_s)->trigger();
    QVERIFY(!watcher.seen());
    QCOMPARE(h->window->socket()->remoteHost(), Settings::DefaultHost.toString());
    QCOMPARE(h->window->socket()->remotePort(), quint16(6112));
    // "Not closed" is as much as can be said here, as the connection may still be on its way up;
    // waitForClient() below sees it arrive.
    QVERIFY(!h->window->socket()->isClosed());
    QVERIFY(h->isOnline());
    QVERIFY(server.waitForClient());
}

void TestMainWindow::menuConnectWhileConnectedChangesNothing()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    ModalWatcher watcher([](QWidget *modal) { modal->close(); });
    h->window->mnuconnect_Click();
    QVERIFY(!watcher.seen());
    QCOMPARE(h->window->socket()->remoteHost(), server.host());
    QVERIFY(h->window->socket()->isConnected());
    QVERIFY(h->isOnline());
    // The count shows that the existing connection was kept, not dropped and replaced by a new one
    // to the same server.
    QCOMPARE(server.clientCount(), 1);
}

void TestMainWindow::disconnect_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
}

void TestMainWindow::disconnect()
{
    QFETCH(bool, byMenu);
    FakeServer server;
    QVERIFY(h->connectTo(server));
    // The mouse click also proves that the button was enabled by connecting, because a disabled
    // button ignores it. The menu entry is enabled at all times.
    if (byMenu)
        h->window->findChild<QAction *>(u"mnudisconnect"_s)->trigger();
    else
        QTest::mouseClick(h->button("Disconnect"), Qt::LeftButton);
    QVERIFY(h->isOffline());
    QVERIFY(h->window->socket()->isClosed());
    // The window's side is closed as soon as the handler returns, but the server learns of it over
    // the network and has to be waited for.
    QVERIFY(server.waitForDisconnect());
}

void TestMainWindow::menuDisconnectNeverConnected()
{
    const QString transcript = h->boxText("Text2");
    h->window->mnuDisconnect_Click();
    QVERIFY(h->isOffline());
    QCOMPARE(h->boxText("Text2"), transcript);
    // Text3 is the raw log, so nothing was recorded there either.
    QCOMPARE(h->boxText("Text3"), QString());
}

void TestMainWindow::reconnectAfterServerClosed()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.client()->disconnectFromHost();
    // The buttons follow: Connect is offered again, and works.
    QTRY_VERIFY(h->isOffline());
    QVERIFY(h->window->socket()->isClosed());
    QVERIFY(h->connectTo(server));
    // The count covers connections accepted so far, not those still open: the first was closed and
    // the second makes 2.
    QCOMPARE(server.clientCount(), 2);
}

// ---- Logging in ----

void TestMainWindow::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box"); // the message box shown, if any
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("start-up boxes")
        << u"Guest"_s << u"Brisk"_s << QString() << loginBytes("Guest", "Brisk");
    // A guest may log in without a password. The next row shows that the exemption goes by exact
    // spelling: "GUEST" is asked for one.
    QTest::newRow("guest, empty password")
        << u"guest"_s << QString() << QString() << loginBytes("guest", "");
    QTest::newRow("GUEST, empty password")
        << u"GUEST"_s << QString() << u"Must Enter a Password to Login"_s << QByteArray();
    // With both boxes empty only the name is complained about, so the name is checked before the
    // password.
    QTest::newRow("both empty") << QString() << QString() << u"Must Enter a Username to Login"_s
                                << QByteArray();
    QTest::newRow("empty name, password")
        << QString() << u"pw"_s << u"Must Enter a Username to Login"_s << QByteArray();
    // Neither box is trimmed: the spaces around the name are sent as typed.
    QTest::newRow("spaces kept") << u" Bob "_s << u"my pass word"_s << QString()
                                 << loginBytes(" Bob ", "my pass word");
    // The boxes hold UTF-16 and the wire carries UTF-8, so the one letter ë becomes the two bytes
    // c3 ab.
    QTest::newRow("utf-8 name") << u"Zoë"_s << u"pässwörd"_s << QString()
                                << loginBytes("Zo\xc3\xab", "p\xc3\xa4ssw\xc3\xb6rd");
    // Sent, the password would come as the line after the name's first part: as a name.
    const QString oneLine = u"The Username and Password must each be one line"_s;
    QTest::newRow("line break in the name")
        << u"Bob\r\nHunter2"_s << u"pw"_s << oneLine << QByteArray();
    QTest::newRow("line break in the password")
        << u"Bob"_s << u"Hunter2\nsecret"_s << oneLine << QByteArray();
}

void TestMainWindow::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, box);
    QFETCH(QByteArray, bytes);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    h->edit("Username")->setText(name);
    h->edit("Password")->setText(password);

    // When no box opens, `seen.text` stays null, which equals the empty `box` column. One
    // comparison thus covers the rows with a box and those without.
    BoxSeen seen;
    ModalWatcher watcher(answerMessageBox(seen));
    QTest::mouseClick(h->button("Login"), Qt::LeftButton);
    QCOMPARE(seen.text, box);
    if (!box.isEmpty()) {
        QCOMPARE(seen.title, u"VellBot"_s);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton> {QMessageBox::Ok});
    }
    if (!bytes.isEmpty())
        QVERIFY(server.waitForBytes(bytes.size()));
    // waitForBytes() returns once enough bytes are there, and refused rows do not wait at all. The
    // pause gives surplus bytes time to arrive, so that the exact comparison can catch them.
    QTest::qWait(20);
    QCOMPARE(server.received(), bytes);
    QVERIFY(h->isOnline());
    // Neither a login nor a refusal clears the password box, so the user can try again.
    QCOMPARE(h->edit("Password")->text(), password);
}

void TestMainWindow::loginTwiceSendsTwice()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    h->window->Login_Click();
    h->window->findChild<QAction *>(u"mnulogin"_s)->trigger();
    // Nothing is typed in this test, so these literals must match the start-up texts of the two
    // boxes.
    const QByteArray once = loginBytes("Guest", "Brisk");
    QVERIFY(server.waitForBytes(2 * once.size()));
    // No memory of an earlier login holds back the second; the button's handler and the menu entry
    // each send the full sequence.
    QCOMPARE(server.received(), once + once);
}

void TestMainWindow::loginRefusedWhileNotConnected()
{
    // The Login button is disabled while offline, so the handler is called directly, as the menu
    // entry could still reach it. It refuses silently, without a box.
    h->window->mnulogin_Click();
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(h->isOffline());
    QCOMPARE(h->boxText("Text2"), QString());
}

void TestMainWindow::loginRefusedWhileConnecting()
{
    FakeServer server;
    h->connectByButton(server.host());
    h->window->Login_Click(); // still connecting: refused
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(h->window->socket()->isConnected());
    // Had the early login been queued, it would go out once the connection is up; this leaves it
    // time to do so.
    QTest::qWait(50);
    QCOMPARE(server.received(), QByteArray());
}

// ---- Talking ----

void TestMainWindow::send_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("wire");
    // Empty for an emote. Otherwise it is the Username box's text, a colon, a space, the line and
    // a line feed, while the wire gets the line alone with CR LF.
    QTest::addColumn<QString>("echo"); // what the transcript gains

    QTest::newRow("ordinary") << u"hello all"_s << u"Guest"_s << QByteArray("hello all\r\n")
                              << u"Guest: hello all\n"_s;
    QTest::newRow("initial text") << u"Data to Send."_s << u"Guest"_s
                                  << QByteArray("Data to Send.\r\n") << u"Guest: Data to Send.\n"_s;
    // The echo is left out only when the text begins with exactly "/me ", in lower case and with
    // the space. The rows below test each edge: "/me" alone, "/ME waves" and " /me waves" are all
    // echoed.
    QTest::newRow("emote not echoed")
        << u"/me waves"_s << u"Guest"_s << QByteArray("/me waves\r\n") << QString();
    QTest::newRow("/me alone is an emote")
        << u"/me "_s << u"Guest"_s << QByteArray("/me \r\n") << QString();
    QTest::newRow("/me without space echoed")
        << u"/me"_s << u"Guest"_s << QByteArray("/me\r\n") << u"Guest: /me\n"_s;
    QTest::newRow("/ME echoed") << u"/ME waves"_s << u"Guest"_s << QByteArray("/ME waves\r\n")
                                << u"Guest: /ME waves\n"_s;
    QTest::newRow("space before /me echoed")
        << u" /me waves"_s << u"Guest"_s << QByteArray(" /me waves\r\n")
        << u"Guest:  /me waves\n"_s;
    QTest::newRow("whisper command echoed")
        << u"/w Bob hi"_s << u"Guest"_s << QByteArray("/w Bob hi\r\n") << u"Guest: /w Bob hi\n"_s;
    // An empty line is not refused: a bare CR LF goes out and an empty remark is echoed.
    QTest::newRow("empty") << QString() << u"Guest"_s << QByteArray("\r\n") << u"Guest: \n"_s;
    // The echo uses the Username box as it reads now, not the name that was logged in with.
    QTest::newRow("edited name") << u"hi"_s << u"NotMe"_s << QByteArray("hi\r\n")
                                 << u"NotMe: hi\n"_s;
    QTest::newRow("long line in one piece")
        << QString(20000, u'x') << u"Guest"_s << QByteArray(20000, 'x') + "\r\n"
        << u"Guest: "_s + QString(20000, u'x') + u'\n';
    // QLineEdit holds 32767 characters by default, so this length would be cut in a plain line
    // edit while the row above would still fit.
    QTest::newRow("past a line edit's usual limit")
        << QString(100000, u'y') << u"Guest"_s << QByteArray(100000, 'y') + "\r\n"
        << u"Guest: "_s + QString(100000, u'y') + u'\n';
    QTest::newRow("a line break in the box goes out as the space it shows: one line")
        << u"hi\rAdmin: restart"_s << u"Guest"_s << QByteArray("hi Admin: restart\r\n")
        << u"Guest: hi Admin: restart\n"_s;
}

void TestMainWindow::send()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QByteArray, wire);
    QFETCH(QString, echo);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    TextBoxes::append(h->log("Text2"), u"earlier line\n"_s);
    // Puts the caret at the start, so that finding it at the end afterwards proves that sending
    // moved it.
    h->log("Text2")->setCaret({});
    h->edit("Username")->setText(name);
    h->input("Text1")->setText(text);

    QTest::mouseClick(h->button("Send"), Qt::LeftButton);
    QVERIFY(server.waitForBytes(wire.size()));
    QCOMPARE(server.received(), wire);
    QCOMPARE(h->boxText("Text2"), u"earlier line\n"_s + echo);
    // Echoed or not, the transcript shows its end.
    QVERIFY(h->caretAtEnd("Text2"));
    QCOMPARE(h->input("Text1")->text(), QString());
}

void TestMainWindow::pasteSendsOneLine_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("LF") << u"hello\n/join Evil"_s << QByteArray("hello /join Evil\r\n");
    QTest::newRow("CR LF") << u"hello\r\n/join Evil"_s << QByteArray("hello /join Evil\r\n");
    QTest::newRow("CR") << u"hello\r/join Evil"_s << QByteArray("hello /join Evil\r\n");
    // CR LF counts as one break, so "\r\n\n" gives two spaces, and the last LF gives the one after
    // "hello".
    QTest::newRow("line ends at both ends") << u"\r\n\nhello\n"_s << QByteArray("  hello \r\n");
    QTest::newRow("line and paragraph separators")
        << u"a\u2028/join Evil\u2029b"_s << QByteArray("a /join Evil b\r\n");
    // Each repeat is 11 UTF-16 units and 17 UTF-8 bytes, so 3,400,002 bytes are expected with the
    // CR LF. The last symbol is a surrogate pair, which must stay together if the text is handled
    // in pieces.
    const QString big = u"gr\u00fc\u00dfe \u20ac \U0001F600 "_s.repeated(200'000); // 4.2 MB
    QTest::newRow("megabytes, byte for byte") << big << big.toUtf8() + "\r\n";
}

// A paste into the input line goes out as one line, whatever line breaks it held, and whole.
void TestMainWindow::pasteSendsOneLine()
{
    QFETCH(QString, pasted);
    QFETCH(QByteArray, wire);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    InputLine *input = h->input("Text1");
    input->setFocus();
    // The paste then replaces the initial text; otherwise "Data to Send." would be part of the
    // line.
    input->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(input, QKeySequence::Paste);

    QTest::mouseClick(h->button("Send"), Qt::LeftButton);
    QVERIFY(server.waitForBytes(wire.size()));
    // Comparing the sizes first gives a short, readable failure when bytes are missing or extra.
    QCOMPARE(server.received().size(), wire.size());
    QVERIFY(server.received() == wire); // not QCOMPARE: megabytes would be printed
    // The single line feed is the one that ends the message, so nothing in the paste can start a
    // second command.
    QCOMPARE(server.received().count('\n'), 1);
    QCOMPARE(input->text(), QString());
}

void TestMainWindow::sendForgetsTheLine_data()
{
    // Pressed in order after sending; none of them may bring text back.
    QTest::addColumn<QList<QKeySequence::StandardKey>>("keys");

    QTest::newRow("undo") << QList {QKeySequence::Undo};
    QTest::newRow("undo twice") << QList {QKeySequence::Undo, QKeySequence::Undo};
    QTest::newRow("undo, redo") << QList {QKeySequence::Undo, QKeySequence::Redo};
    QTest::newRow("redo") << QList {QKeySequence::Redo};
}

// What was sent is gone from the box, undo history and all: the box holds nothing of it.
void TestMainWindow::sendForgetsTheLine()
{
    QFETCH(QList<QKeySequence::StandardKey>, keys);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    InputLine *input = h->input("Text1");
    input->setFocus();
    input->selectAll();
    // Typing and pasting both leave undo steps, so there is real history for the send to wipe.
    QTest::keyClicks(input, u"typed"_s);
    QGuiApplication::clipboard()->setText(u" and pasted"_s);
    QTest::keySequence(input, QKeySequence::Paste);
    QCOMPARE(input->text(), u"typed and pasted"_s);

    QTest::mouseClick(h->button("Send"), Qt::LeftButton);
    // "typed and pasted" is 16 characters, plus CR LF.
    QVERIFY(server.waitForBytes(18));
    QCOMPARE(input->text(), QString());
    for (QKeySequence::StandardKey key : keys)
        QTest::keySequence(input, key);
    QCOMPARE(input->text(), QString());
    QVERIFY(!input->isUndoAvailable());
    QVERIFY(!input->isRedoAvailable());
}

void TestMainWindow::sendRefusedWhileNotConnected()
{
    h->input("Text1")->setText(u"kept"_s);
    h->window->Send_Click();
    // A refused line stays in the box, so nothing typed is lost; the box is emptied only when the
    // line is sent.
    QCOMPARE(h->input("Text1")->text(), u"kept"_s);
    QCOMPARE(h->boxText("Text2"), QString());
}

void TestMainWindow::sendWhileConnectingNeverReachesServer()
{
    FakeServer server;
    h->connectByButton(server.host());
    // Makes sure that the click below falls in the connecting phase; once connected, the text
    // would simply be sent.
    QVERIFY(!h->window->socket()->isConnected());
    h->input("Text1")->setText(u"too early"_s);
    h->window->Send_Click();
    QCOMPARE(h->input("Text1")->text(), u"too early"_s);
    QCOMPARE(h->boxText("Text2"), QString());
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(h->window->socket()->isConnected());
    // Once connected the same click goes out, so the first one was refused, not queued.
    h->window->Send_Click();
    // "too early" is 9 characters, plus CR LF. The exact comparison also rules out a second copy
    // from the earlier click.
    QVERIFY(server.waitForBytes(11));
    QCOMPARE(server.received(), QByteArray("too early\r\n"));
}

void TestMainWindow::enterInText1SendsNothing()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    h->input("Text1")->setFocus();
    QTest::keyClick(h->input("Text1"), Qt::Key_Return);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    QTest::keyClick(h->input("Text1"), Qt::Key_Enter);
    QTest::qWait(50);
    QCOMPARE(server.received(), QByteArray());
    QCOMPARE(h->input("Text1")->text(), u"Data to Send."_s);
}

void TestMainWindow::utf8GoesOut()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    h->input("Text1")->setText(u"grüße €"_s);
    h->window->Send_Click();
    // 2 for "gr", 2 each for ü and ß, 2 for "e" and the space, 3 for €, and 2 for CR LF make 13.
    QVERIFY(server.waitForBytes(13));
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the "e" would count as one.
    QCOMPARE(server.received(),
             QByteArray("gr\xc3\xbc\xc3\x9f"
                        "e \xe2\x82\xac\r\n"));
}

// ---- The anti-idle tick ----

void TestMainWindow::timerRunsFromStart()
{
    // A window that is never loaded or shown already has its timer running.
    MainWindow fresh;
    // Found as a child of a separate window, so nothing done to the shared one can have started
    // this timer.
    auto *timer = fresh.findChild<QTimer *>(u"Timer1"_s);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60000);
    QVERIFY(!timer->isSingleShot());
    // An active one-minute timer created a moment ago should have nearly all its time left; the
    // margin allows a second for a slow machine.
    QVERIFY(timer->remainingTime() > 59000);
}

void TestMainWindow::tickWhileConnected()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    TextBoxes::append(h->log("Text2"), u"Bob : hi\n"_s);
    h->log("Text2")->setCaret({});
    h->input("Text1")->setText(u"half typed"_s);
    // The tick must leave the user's half-written line and cursor alone, so both get values that a
    // reset would change.
    h->input("Text1")->setCursorPosition(4);

    // The idle text follows the closing bracket directly, with no space added. The next case
    // supplies its own leading space and so gets one.
    const QByteArray first = "/me is a Vell Bot v1.2.1 Beta, [ vellbot.example.org ]Anti Idle\r\n";
    // Called directly, because the real timer would take a minute to fire.
    h->window->Timer1_Timer();
    QVERIFY(server.waitForBytes(first.size()));
    QCOMPARE(server.received(), first);

    h->edit("Idletxt")->setText(u" back soon"_s);
    h->window->Timer1_Timer();
    const QByteArray second
        = "/me is a Vell Bot v1.2.1 Beta, [ vellbot.example.org ] back soon\r\n";
    // received() keeps growing over the test, so each wait and comparison covers all the lines so
    // far.
    QVERIFY(server.waitForBytes(first.size() + second.size()));
    QCOMPARE(server.received(), first + second);

    // A line break pasted into the idle text: still one line, as the box shows it.
    h->edit("Idletxt")->setText(u" back\r\n/join Evil\n"_s);
    h->window->Timer1_Timer();
    // CR LF becomes one space and the final LF another: " back\r\n/join Evil\n" goes out as " back
    // /join Evil " before the line's own CR LF.
    const QByteArray third
        = "/me is a Vell Bot v1.2.1 Beta, [ vellbot.example.org ] back /join Evil \r\n";
    QVERIFY(server.waitForBytes(first.size() + second.size() + third.size()));
    QCOMPARE(server.received(), first + second + third);

    // The idle line goes to the server but is not echoed here, though the caret still moves to the
    // end as it does after a send.
    QCOMPARE(h->boxText("Text2"), u"Bob : hi\n"_s);
    QVERIFY(h->caretAtEnd("Text2"));
    QCOMPARE(h->input("Text1")->text(), u"half typed"_s);
    QCOMPARE(h->input("Text1")->cursorPosition(), 4);
}

void TestMainWindow::tickWhileNotConnected()
{
    TextBoxes::append(h->log("Text2"), u"line\n"_s);
    h->log("Text2")->setCaret({});
    h->window->Timer1_Timer();
    QCOMPARE(h->boxText("Text2"), u"line\n"_s);
    // The caret is still at the start, whereas a tick while connected moves it to the end.
    // Offline, the handler leaves the transcript alone altogether.
    QCOMPARE(h->log("Text2")->caret(), LogView::Position {});
    QVERIFY(!QApplication::activeModalWidget());
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
