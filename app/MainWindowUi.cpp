// The building of the main window, as a form's setupUi would do it: its controls, with their
// design names, places and sizes, its menus, its status bar and its tab order. The handlers
// are in MainWindow.cpp.

#include "MainWindow.h"
#include "Settings.h"
#include "TextBoxes.h"
#include "logview/LogView.h"
#include "widgets/AppIcon.h"
#include "widgets/Controls.h"
#include "widgets/DesignLayout.h"
#include "widgets/InputLine.h"
#include "widgets/SteadyScrollBar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace {

QString webLink()
{
    return u"http://"_s + Settings::WebAddress.toString();
}

} // namespace

void MainWindow::createControls()
{
    auto *central = Controls::make<QWidget>(this, u"central");
    setCentralWidget(central);

    Frame1 = Controls::make<QGroupBox>(central, u"Frame1");
    Frame1->setTitle(u"Vell Bot v1.1.1  [  "_s + Settings::WebAddress.toString() + u"  ]"_s);
    Frame1->setGeometry(DesignLayout::toPixels(DesignLayout::Frame1));
    Frame1->setAccessibleName(DesignLayout::Frame1.accessibleName.toString());

    // The transcript and the raw log only grow, by millions of lines in a week: log views keep
    // them. The user list is one too: a channel of thousands, shown once a frame, a name of any
    // length laid out in what shows of it. Selectable and copyable, never typed into; Tab moves
    // on.
    Text2 = Controls::make<LogView>(Frame1, u"Text2");
    Connect = Controls::button(Frame1, u"Connect", u"Connect"_s);
    Login = Controls::button(Frame1, u"Login", u"Login"_s);
    Disconnect = Controls::button(Frame1, u"Disconnect", u"Disconnect"_s);
    Quit = Controls::button(Frame1, u"Quit", u"Quit"_s);
    Roomlist = new LogView(Frame1, LineStore::Packing::Never);
    Roomlist->setObjectName(u"Roomlist"_s);
    m_userList = std::make_unique<TextBoxes::UserList>(Roomlist);
    Text3 = Controls::make<LogView>(Frame1, u"Text3");
    m_rawLog = std::make_unique<TextBoxes::RawLog>(Text3);
    // Nearly every transcript line repeats one the raw log got just before (the arrival is
    // written there first): kept against it, the transcript takes a third of what it would alone.
    Text2->packAgainst(*Text3);
    // A line that comes moves their sliders by less than a pixel once they hold a screenful:
    // their scroll bars then paint nothing.
    for (LogView *box : {Text2, Roomlist, Text3})
        box->setScrollBar(new SteadyScrollBar(Qt::Vertical));

    // A paste of megabytes stays quick in it, and any line break in it becomes a space: one
    // Send, one line.
    Text1 = Controls::inputLine(Frame1, u"Text1", u"Data to Send."_s);
    Text1->setToolTip(u"This is where you type the shit to send!"_s);
    // One line, at the top of a tall box.
    Text1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Send = Controls::button(Frame1, u"Send", u"Send"_s);

    Label3 = Controls::label(Frame1, u"Label3", u"Idle Text"_s);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Idletxt = Controls::lineEdit(Frame1, u"Idletxt", u"Anti Idle"_s);
    Username = Controls::lineEdit(Frame1, u"Username", u"Guest"_s);
    Password = Controls::lineEdit(Frame1, u"Password", Settings::DefaultPassword.toString());
    Password->setEchoMode(QLineEdit::Password);
    // Every character as '*', whatever the style would draw.
    auto *stars = new Controls::StarPasswordStyle;
    stars->setParent(Password);
    Password->setStyle(stars);

    Label2 = Controls::label(Frame1, u"Label2", u"IP"_s);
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
        auto *label = Controls::label(bar, panels[i].name, panels[i].text);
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
