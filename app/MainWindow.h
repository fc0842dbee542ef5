#pragma once

#include "MemoryTuning.h"
#include "chat/ChatSession.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class ChatSocket;
class FindWindow;
class InputLine;
class OptionsWindow;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class LogView;
class QPushButton;
class QTimer;
namespace TextBoxes {
class UserList;
class RawLog;
} // namespace TextBoxes

// Each handler reads its controls, hands the work to plain code and writes its controls; the
// window never parses what the server sends.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    ChatSocket *socket() const { return m_session->socket(); }
    const TextBoxes::UserList *userList() const { return m_userList.get(); }
    const InboundStream &inbound() const { return m_session->inbound(); }
    OptionsWindow *optionsWindow() const;
    // The Find window, made when first asked for.
    FindWindow *findWindow();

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
    void Winsock1_DataArrival(const InboundEffects &effects);
    void Winsock1_Close();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();
    void createStatusBar();
    void addFindActions(LogView *box);
    void setTabOrder();

    void requestConnection(const QString &host);
    void disconnectFromServer();
    void logIn();
    void echoSent(const QString &text);
    void setOnline(bool online);
    // Ends the program: Quit, Main > Exit and the window's close box.
    static void endProgram();

    // The controls, by their design names (objectName is the same).
    QGroupBox *Frame1; // the frame around every control but the menu and status bars
    LogView *Text2; // the transcript: what is said in the channel, read-only
    QPushButton *Connect; // asks for a server address and connects
    QPushButton *Login;
    QPushButton *Disconnect;
    QPushButton *Quit;
    LogView *Roomlist; // the user list: "Roomlist", then one user a line, read-only
    LogView *Text3; // the raw log: everything the server sent, read-only
    InputLine *Text1; // the input line: what Send sends (one line: it holds no line end)
    QPushButton *Send; // sends the input line, echoes it (not an emote) and empties it
    QLabel *Label3; // "Idle Text", the caption of Idletxt
    QLineEdit *Idletxt; // the text at the end of the anti-idle emote
    QLineEdit *Username;
    QLineEdit *Password; // the login password, masked
    QLabel *Label2; // the channel label: this machine's address, then the channel's name

    QTimer *Timer1; // the anti-idle tick, once a minute
    ChatSession *m_session; // the connection to the chat server (the socket, Winsock1)
    std::unique_ptr<TextBoxes::UserList> m_userList; // writes Roomlist
    std::unique_ptr<TextBoxes::RawLog> m_rawLog; // writes Text3
    QPointer<OptionsWindow> m_options;
    QPointer<FindWindow> m_find;
    FreedMemoryReturn m_freedMemory; // once a flood is over
};
