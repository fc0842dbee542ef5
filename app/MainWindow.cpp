#include "MainWindow.h"

#include "InfoBoxes.h"
#include "Settings.h"
#include "chat/ChatLine.h"
#include "chat/ChatSession.h"
#include "chat/Login.h"
#include "idle/AntiIdle.h"
#include "idle/OptionsWindow.h"
#include "widgets/AppIcon.h"
#include "widgets/DesignLayout.h"
#include "widgets/LogView.h"
#include "widgets/TextBoxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 ChatPort = 6112;

// The application's style, but a password box masks with '*'.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

template<typename Widget> Widget *makeControl(QWidget *parent, QStringView name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name.toString());
    return widget;
}

QPushButton *makeButton(QWidget *parent, QStringView name, const QString &caption)
{
    auto *button = makeControl<QPushButton>(parent, name);
    button->setText(caption);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Selectable and copyable, never typed into; Tab moves on instead of being swallowed.
QPlainTextEdit *makeReadOnlyBox(QWidget *parent, QStringView name)
{
    auto *box = makeControl<QPlainTextEdit>(parent, name);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setTabChangesFocus(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setUndoRedoEnabled(false);
    return box;
}

// No length limit of its own: a long line goes out whole.
QLineEdit *makeLineEdit(QWidget *parent, QStringView name, const QString &text)
{
    auto *edit = makeControl<QLineEdit>(parent, name);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setText(text);
    return edit;
}

// A label guesses rich text from anything that looks like a tag; text from the server is
// only ever text.
QLabel *makeLabel(QWidget *parent, QStringView name, const QString &text)
{
    auto *label = makeControl<QLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString webLink()
{
    return u"http://"_s + Settings::WebAddress.toString();
}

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
}

void MainWindow::createControls()
{
    auto *central = makeControl<QWidget>(this, u"central");
    setCentralWidget(central);

    Frame1 = makeControl<QGroupBox>(central, u"Frame1");
    Frame1->setTitle(u"Vell Bot v1.1.1  [  "_s + Settings::WebAddress.toString() + u"  ]"_s);
    Frame1->setGeometry(DesignLayout::toPixels(DesignLayout::Frame1));
    Frame1->setAccessibleName(DesignLayout::Frame1.accessibleName.toString());

    // The transcript and the raw log only grow, by millions of lines in a week: log views keep
    // them. Like the user list, selectable and copyable, never typed into; Tab moves on.
    Text2 = makeControl<LogView>(Frame1, u"Text2");
    Connect = makeButton(Frame1, u"Connect", u"Connect"_s);
    Login = makeButton(Frame1, u"Login", u"Login"_s);
    Disconnect = makeButton(Frame1, u"Disconnect", u"Disconnect"_s);
    Quit = makeButton(Frame1, u"Quit", u"Quit"_s);
    Roomlist = makeReadOnlyBox(Frame1, u"Roomlist");
    m_userList = std::make_unique<TextBoxes::UserList>(Roomlist);
    Text3 = makeControl<LogView>(Frame1, u"Text3");
    m_rawLog = std::make_unique<TextBoxes::RawLog>(Text3);

    Text1 = makeLineEdit(Frame1, u"Text1", u"Data to Send."_s);
    Text1->setToolTip(u"This is where you type the shit to send!"_s);
    // One line, at the top of a tall box.
    Text1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Send = makeButton(Frame1, u"Send", u"Send"_s);

    Label3 = makeLabel(Frame1, u"Label3", u"Idle Text"_s);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Idletxt = makeLineEdit(Frame1, u"Idletxt", u"Anti Idle"_s);
    Username = makeLineEdit(Frame1, u"Username", u"Guest"_s);
    Password = makeLineEdit(Frame1, u"Password", Settings::DefaultPassword.toString());
    Password->setEchoMode(QLineEdit::Password);
    // Every character as '*', whatever the style would draw.
    auto *stars = new StarPasswordStyle;
    stars->setParent(Password);
    Password->setStyle(stars);

    Label2 = makeLabel(Frame1, u"Label2", u"IP"_s);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    DesignLayout::place(Frame1, DesignLayout::MainControls);
}

void MainWindow::createMenus()
{
    struct Entry
    {
        QStringView name;
        QString caption; // empty for a separator
        void (MainWindow::*handler)();
    };
    struct Menu
    {
        QStringView name;
        QString caption;
        QList<Entry> entries;
    };
    const Menu menus[] = {
        {u"mnuMain",
         u"&Main"_s,
         {{u"mnuconnect", u"&Connect"_s, &MainWindow::mnuconnect_Click},
          {u"mnulogin", u"&Login"_s, &MainWindow::mnulogin_Click},
          {u"mnudisconnect", u"&Disconnect"_s, &MainWindow::mnuDisconnect_Click},
          {u"mnumspace", {}, nullptr},
          {u"mnuencrypt", u"&Encryption"_s, &MainWindow::mnuencrypt_Click},
          {u"mnumspace2", {}, nullptr},
          {u"mnuexit", u"E&xit"_s, &MainWindow::mnuExit_Click}}},
        {u"mnuoptions",
         u"&Options"_s,
         {{u"mnuoptionsop", u"O&ptions"_s, &MainWindow::mnuoptionsop_Click}}},
        {u"mnuabout",
         u"&About"_s,
         {{u"mnuabout1", u"A&bout"_s, &MainWindow::mnuabout1_Click},
          {u"mnuhelp", u"&Help"_s, &MainWindow::mnuhelp_Click},
          {u"mnuthanks", u"&Thanks"_s, &MainWindow::mnuthanks_Click}}},
    };
    menuBar()->setObjectName(u"menuBar"_s);
    for (const Menu &menu : menus) {
        QMenu *head = menuBar()->addMenu(menu.caption);
        head->setObjectName(menu.name.toString());
        for (const Entry &entry : menu.entries) {
            QAction *action = entry.handler ? head->addAction(entry.caption) : head->addSeparator();
            action->setObjectName(entry.name.toString());
            if (entry.handler)
                connect(action, &QAction::triggered, this, entry.handler);
        }
    }
}

void MainWindow::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    bar->setFixedHeight(DesignLayout::toPixels(DesignLayout::StatusBarHeight));
    bar->setFocusPolicy(Qt::NoFocus);
    struct Panel
    {
        QStringView name;
        QString text;
        QString tip;
    };
    const Panel panels[] = {
        {u"StatusPanel1", u"Quorrin is God."_s, u"Vell is God."_s},
        {u"StatusPanel2", u"You are using the Vell Bot v1.1.1    [ "_s + webLink() + u" ]"_s,
         u"Vell Bot"_s},
    };
    for (int i = 0; i < 2; ++i) {
        auto *label = makeLabel(bar, panels[i].name, panels[i].text);
        label->setToolTip(panels[i].tip);
        label->setAccessibleName(u"Status"_s);
        // The design width is the least a panel takes; a longer text widens it to stay readable.
        label->setMinimumWidth(DesignLayout::toPixels(DesignLayout::StatusPanelWidths[i]));
        bar->addWidget(label);
    }
}

void MainWindow::setTabOrder()
{
    const QList<QWidget *> chain = {Connect, Login,    Disconnect, Send,  Roomlist, Text2,
                                    Text3,   Password, Username,   Text1, Quit,     Idletxt};
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    QWidget::setTabOrder(chain.last(), chain.first());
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
    // clean: no half line is glued to its first line.
    m_rawLog->append(m_session->close());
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
    if (!m_session->send(ChatLine::wireLine(text)))
        return;
    echoSent(text);
    Text1->clear();
}

void MainWindow::Timer1_Timer()
{
    const QString text = AntiIdle::text(Settings::WebAddress, Idletxt->text());
    if (!m_session->send(ChatLine::wireLine(text)))
        return;
    echoSent(text);
}

// The user's own line goes into the transcript; an emote does not, the server shows it.
void MainWindow::echoSent(const QString &text)
{
    if (ChatLine::isEmote(text))
        TextBoxes::moveCaretToEnd(Text2);
    else
        TextBoxes::append(Text2, ChatLine::echoLine(Username->text(), text) + u'\n');
}

// ---- What the server sends ----

void MainWindow::Winsock1_DataArrival(const InboundEffects &effects)
{
    m_rawLog->append(effects.raw);
    TextBoxes::append(Text2, effects.transcript);
    m_userList->apply(effects.roster);
    if (effects.channel)
        Label2->setText(*effects.channel);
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
