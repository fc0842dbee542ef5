#pragma once

#include "chat/LineFramer.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// Speaks the chat gateway's text protocol the way real chat servers do: a login by prompts,
// then numbered event lines. Single-threaded; every client is bounded in what it may make the
// server hold.
class ChatServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLine = 1000;
    // A client that stops reading is dropped before its unsent lines grow past this.
    static constexpr qint64 MaxPendingWrite = 1024 * 1024;
    static constexpr QByteArrayView DefaultChannel = "Chat";

    explicit ChatServer(QObject *parent = nullptr);
    ~ChatServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    qsizetype clientCount() const { return m_clients.size(); }

private:
    struct Client
    {
        enum class Stage { Protocol, Username, Password, Chatting };

        QTcpSocket *socket = nullptr;
        Stage stage = Stage::Protocol;
        LineFramer framer {MaxLine};
        QByteArray name;
        QByteArray channel;
        QByteArray flags;
        bool gone = false; // dropped; freed once the event loop is back
    };

    void accept();
    void read(Client *client);
    void drop(Client *client);
    void handleLine(Client *client, QByteArrayView line);
    void startLogin(Client *client);
    void logIn(Client *client, const QByteArray &password);
    void talk(Client *client, QByteArrayView text);
    void command(Client *client, QByteArrayView text);
    void whisper(Client *client, QByteArrayView rest);
    void join(Client *client, const QByteArray &channel);
    void leaveChannel(Client *client);

    void send(Client *client, const QByteArray &bytes);
    void sendToChannel(const QByteArray &channel, const QByteArray &line, const Client *except);
    Client *findUser(QByteArrayView name) const;

    static QByteArray userLine(const char *codeAndKeyword, const Client *user);
    static QByteArray textLine(const QByteArray &head, QByteArrayView text);

    QTcpServer m_server;
    QList<Client *> m_clients;
    QHash<QByteArray, QList<Client *>> m_channels; // members in the order they joined
};
