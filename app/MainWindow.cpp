#include "MainWindow.h"

#include "InfoBoxes.h"
#include "Settings.h"
#include "TextBoxes.h"
#include "chat/ChatLine.h"
#include "chat/ChatSession.h"
#include "chat/Login.h"
#include "core/DisplayMarks.h"
#include "find/FindWindow.h"
#include "idle/AntiIdle.h"
#include "idle/OptionsWindow.h"
#include "logview/LogView.h"
#include "widgets/AppIcon.h"
#include "widgets/DesignLayout.h"
#include "widgets/InputLine.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 ChatPort = 6112;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , m_session(new ChatSession(this))
{
    setWindowTitle(u"Vell Bot V1.1.1"_s);
    setWindowIcon(appIcon());
    DesignLayout::useDesignFont(this);
    createControls();
    createMenus();
    createStatusBar();
    setTabOrder();
    addFindActions(Text2);
    addFindActions(Text3);

    connect(Connect, &QPushButton::clicked, this, &MainWindow::Connect_Click);
    connect(Login, &QPushButton::clicked, this, &MainWindow::Login_Click);
    connect(Disconnect, &QPushButton::clicked, this, &MainWindow::Disconnect_Click);
    connect(Send, &QPushButton::clicked, this, &MainWindow::Send_Click);
    connect(Quit, &QPushButton::clicked, this, &MainWindow::Quit_Click);
    connect(m_session, &ChatSession::arrived, this, &MainWindow::Winsock1_DataArrival);
    connect(m_session, &ChatSession::ended, this, &MainWindow::Winsock1_Close);

    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(AntiIdle::IntervalMs);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1_Timer);
    Timer1->start();

    const int menuHeight = menuBar()->sizeHint().height();
    resize(DesignLayout::MainClientArea.width(),
           DesignLayout::MainClientArea.height() + menuHeight);
    // The window never refuses to get smaller: what falls outside is cut off. (Left to the
    // layout, the status panels' widths would set a floor.)
    setMinimumSize(1, 1);
}

MainWindow::~MainWindow()
{
    delete m_options;
    delete m_find;
}

void MainWindow::Form_Load()
{
    Label2->setText(ChatSession::localAddress());
    Disconnect->setEnabled(false);
    Login->setEnabled(false);
    Connect->setFocus();
}

// ---- Connecting and disconnecting ----

void MainWindow::setOnline(bool online)
{
    if (online) {
        Connect->setEnabled(false);
        Login->setEnabled(true);
        Disconnect->setEnabled(true);
    } else {
        Login->setEnabled(false);
        Disconnect->setEnabled(false);
        Connect->setEnabled(true);
    }
}

void MainWindow::Connect_Click()
{
    if (!m_session->canConnect())
        return;
    QInputDialog box(this);
    box.setWindowTitle(u"0"_s);
    box.setWindowIcon(appIcon());
    box.setLabelText(u"INput Server IP Number To Connect TO"_s);
    box.setTextValue(QString());
    box.setInputMode(QInputDialog::TextInput);
    const QString host = box.exec() == QDialog::Accepted ? box.textValue() : QString();
    requestConnection(host);
}

void MainWindow::mnuconnect_Click()
{
    if (!m_session->canConnect())
        return;
    requestConnection(Settings::DefaultHost.toString());
}

void MainWindow::requestConnection(const QString &host)
{
    if (!m_session->connectTo(host, ChatPort))
        return;
    setOnline(true);
}

void MainWindow::Disconnect_Click()
{
    disconnectFromServer();
}

void MainWindow::mnuDisconnect_Click()
{
    disconnectFromServer();
}

// The attempt failed, or the server closed or broke the connection: the window does what
// Disconnect does, so the buttons show the connection as it is. Nothing else is shown.
void MainWindow::Winsock1_Close()
{
    disconnectFromServer();
}

void MainWindow::disconnectFromServer()
{
    // What the server sent before the close is still shown, in full; the next session starts
    // clean: no half line is glued to its first line, in the transcript or the raw log.
    m_rawLog->endConnection(m_session->close());
    setOnline(false);
}

// ---- Logging in and talking ----

void MainWindow::Login_Click()
{
    logIn();
}

void MainWindow::mnulogin_Click()
{
    logIn();
}

void MainWindow::logIn()
{
    const QString name = Username->text();
    const QString password = Password->text();
    switch (Login::check(name, password)) {
    case Login::Check::NeedUsername:
        InfoBoxes::show(this, InfoBoxes::AppTitle.toString(), u"Must Enter a Username to Login"_s);
        return;
    case Login::Check::NeedPassword:
        InfoBoxes::show(this, InfoBoxes::AppTitle.toString(), u"Must Enter a Password to Login"_s);
        return;
    case Login::Check::LineBreak:
        InfoBoxes::show(this, InfoBoxes::AppTitle.toString(),
                        u"The Username and Password must each be one line"_s);
        return;
    case Login::Check::Ok:
        break;
    }
    if (!m_session->sendBytes(Login::preamble()))
        return;
    if (!m_session->send(Login::usernameLine(name)))
        return;
    m_session->send(Login::passwordLine(password));
}

void MainWindow::Send_Click()
{
    const QString text = Text1->text();
    if (!m_session->sendLine(ChatLine::wireBytes(text)))
        return;
    echoSent(text);
    // setText, not clear(): what was sent leaves the undo history too.
    Text1->setText(QString());
}

void MainWindow::Timer1_Timer()
{
    // A line break pasted into the box goes out as the space the box shows for it: one tick
    // is one line, never a second line the user did not see.
    const QString text = AntiIdle::text(Settings::WebAddress, InputLine::oneLine(Idletxt->text()));
    if (!m_session->send(ChatLine::wireLine(text)))
        return;
    echoSent(text);
}

// The user's own line goes into the transcript; an emote does not, the server shows it.
void MainWindow::echoSent(const QString &text)
{
    if (ChatLine::isEmote(text))
        TextBoxes::moveCaretToEnd(Text2);
    else {
        // Encoded once, and the store told its one line's length: a line may be megabytes.
        const QByteArray line = ChatLine::echoUtf8(Username->text(), text);
        TextBoxes::appendUtf8(Text2, line, line.size() - 1);
    }
}

// ---- What the server sends ----

void MainWindow::Winsock1_DataArrival(const InboundEffects &effects)
{
    m_rawLog->appendUtf8(effects.raw);
    TextBoxes::appendUtf8(Text2, effects.transcript, effects.transcriptLongest);
    m_userList->apply(effects.roster);
    if (effects.channel)
        Label2->setText(DisplayMarks::shown(*effects.channel));
    m_freedMemory.somethingCame();
}

// ---- Menus and ending ----

void MainWindow::mnuencrypt_Click()
{
    InfoBoxes::show(this, InfoBoxes::encryptionTitle(), InfoBoxes::encryptionText());
}

void MainWindow::mnuabout1_Click()
{
    InfoBoxes::show(this, InfoBoxes::aboutTitle(), InfoBoxes::aboutText());
}

void MainWindow::mnuhelp_Click()
{
    InfoBoxes::show(this, InfoBoxes::helpTitle(), InfoBoxes::helpText(Settings::ContactAddress));
}

void MainWindow::mnuthanks_Click()
{
    InfoBoxes::show(this, InfoBoxes::thanksTitle(), InfoBoxes::thanksText());
}

void MainWindow::mnuoptionsop_Click()
{
    if (!m_options)
        m_options = new OptionsWindow;
    m_options->show();
    m_options->raise();
    m_options->activateWindow();
}

void MainWindow::Quit_Click()
{
    endProgram();
}

void MainWindow::mnuExit_Click()
{
    endProgram();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram();
}

void MainWindow::endProgram()
{
    // Ends the event loop at once, whatever other window is open or hidden; main() then
    // destroys the windows and the connection drops with the process.
    QCoreApplication::exit(0);
}

OptionsWindow *MainWindow::optionsWindow() const
{
    return m_options;
}

FindWindow *MainWindow::findWindow()
{
    if (!m_find)
        m_find = new FindWindow({{u"Transcript"_s, Text2}, {u"Raw log"_s, Text3}});
    return m_find;
}

// Find, and the next and previous line found, from the box's keys and its context menu.
void MainWindow::addFindActions(LogView *box)
{
    const auto add = [box](const QString &text, QKeySequence::StandardKey key, auto slot) {
        auto *action = new QAction(text, box);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, box, slot);
        box->addAction(action);
    };
    add(u"&Find\u2026"_s, QKeySequence::Find, [this, box] { findWindow()->findIn(box); });
    add(u"Find &Next"_s, QKeySequence::FindNext, [this, box] { findWindow()->findNext(box); });
    add(u"Find Pre&vious"_s, QKeySequence::FindPrevious,
        [this, box] { findWindow()->findPrevious(box); });
}
