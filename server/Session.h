#pragma once

#include "Quota.h"
#include "chat/LineFramer.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <optional>

class QTcpSocket;

// One connection to the local server: where it is in the login, the line it has not finished
// sending, its name and channel once logged in, and its quota. The server steps it through the
// login and routes its lines.
struct Session
{
    // Longer lines from a client are dropped, with an error.
    static constexpr qsizetype MaxLine = 1000;

    // Preamble: the empty lines (the first led by byte 4) that follow the protocol byte.
    enum class Stage { Protocol, Preamble, Username, Password, Chatting };

    QTcpSocket *socket = nullptr;
    Stage stage = Stage::Protocol;
    int preambleLines = 0;
    LineFramer framer {MaxLine};
    QTimer loginTimer;
    QByteArray name;
    bool nameTooLong = false;
    QString key; // the name as names compare: without case
    QString channel; // the key of the channel it is in, empty when none
    QByteArray flags;
    std::optional<TokenBucket> quota; // from the login on
    int refusedInRow = 0;
    bool gone = false; // dropped; freed once the event loop is back
};
