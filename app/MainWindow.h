#pragma once

#include "chat/InboundStream.h"

#include <QMainWindow>
#include <QPointer>

class ChatSocket;
class OptionsWindow;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The client's one permanent window. Each handler reads its controls, calls the chat code and
// writes its controls; everything about bytes and lines lives in chat/.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    ChatSocket *socket() const { return Winsock1; }
    const InboundStream &inbound() const { return m_inbound; }
    OptionsWindow *optionsWindow() const;

    // Bytes read from the socket per pass: a flood is worked off in slices so the window keeps
    // painting and answering clicks.
    static constexpr qint64 ArrivalSlice = 64 * 1024;

public slots:
    void Form_Load();
    void Connect_Click();
    void mnuconnect_Click();
    void Disconnect_Click();
    void mnuDisconnect_Click();
    void Login_Click();
    void mnulogin_Click();
    void Send_Click();
    void Quit_Click();
    void mnuExit_Click();
    void mnuencrypt_Click();
    void mnuoptionsop_Click();
    void mnuabout1_Click();
    void mnuhelp_Click();
    void mnuthanks_Click();
    void Timer1_Timer();
    void Winsock1_DataArrival();
    void Winsock1_Close();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();
    void createStatusBar();
    void setTabOrder();

    void requestConnection(const QString &host);
    void disconnectFromServer();
    void logIn();
    void echoSent(const QString &text);
    void setOnline(bool online);
    // Turns bytes from the server into what the boxes show.
    void showArrival(QByteArrayView arrival);
    static void endProgram();

    QGroupBox *Frame1;
    QPlainTextEdit *Text2;
    QPushButton *Connect;
    QPushButton *Login;
    QPushButton *Disconnect;
    QPushButton *Quit;
    QPlainTextEdit *Roomlist;
    QPlainTextEdit *Text3;
    QLineEdit *Text1;
    QPushButton *Send;
    QLabel *Label3;
    QLineEdit *Idletxt;
    QLineEdit *Username;
    QLineEdit *Password;
    QLabel *Label2;

    QTimer *Timer1;
    ChatSocket *Winsock1;
    QTimer *m_moreArrivals;
    InboundStream m_inbound;
    InboundEffects m_effects; // reused arrival after arrival, so its memory is too
    QPointer<OptionsWindow> m_options;
};
