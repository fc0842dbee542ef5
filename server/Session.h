#pragma once

#include "NameRules.h"
#include "Quota.h"
#include "chat/LineFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QTimer>
#include <optional>

class QTcpSocket;

// One connection to the local server: where it is in the login, the line it has not finished
// sending, its name and channel once logged in, and its quota. It steps itself through the
// login; the server does what each step asks (prompts, checks the name against the others,
// routes chat lines).
class Session
{
public:
    // Longer lines from a client are dropped; once it is logged in, with an error.
    static constexpr qsizetype MaxLine = 1000;

    // Preamble: the empty lines (the first led by byte 4) that follow the protocol byte.
    enum class Stage { Protocol, Preamble, Username, Password, Chatting };

    // What a line from the client asks of the server.
    enum class Step {
        Nothing, // a line of the preamble, an empty chat line
        AskPassword, // a name was taken (or one past the bound): prompt for the password
        LogIn, // the password came: check the name and log in, or refuse
        Chat,
        TooLong, // a chat line past the bound
        LogInAgain, // the protocol byte again: a new login, the rest of the line its preamble
    };

    // Reads one line, or the mark of one past the bound (`overlong`). During login every line
    // counts, the over-long ones too: the line after a name is always read as the password,
    // never as a name.
    Step take(QByteArrayView line, bool overlong);

    void startLogin();
    void logIn(const NameRules::Key &key);
    // Takes one line of `bytes` from the connection's quota at `nowMs`: the one quota it keeps
    // for its whole life, however often it logs in, made full by the first take.
    bool takeFromQuota(const Quota &limits, qint64 nowMs, qsizetype bytes);
    void refuseLogin();
    bool loginRefused() const { return m_nameTooLong; }

    QTcpSocket *socket = nullptr;
    QHostAddress address; // the peer's, as connections from one address are counted
    Stage stage = Stage::Protocol;
    LineFramer framer {MaxLine};
    QTimer loginTimer;
    QByteArray name;
    NameRules::Key key; // what the name is compared by
    QString channel; // the key of the channel it is in, empty when none
    QByteArray flags;
    std::optional<TokenBucket> quota; // from the first login on
    int refusedInRow = 0; // refused lines in a row, over logins too
    qint64 pending = 0; // bytes waiting to be sent, as last noted
    qint64 movedMs = 0; // when it last took some of what waits for it, or had nothing waiting
    bool gone = false; // dropped; freed once the event loop is back

private:
    int m_preambleLines = 0;
    bool m_nameTooLong = false; // a name (or password) past the bound cannot be the one meant
};
