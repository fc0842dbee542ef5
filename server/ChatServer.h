#pragma once

#include "AddressSlots.h"
#include "NameRules.h"
#include "Quota.h"
#include "Session.h"
#include "chat/LineFramer.h"
#include "chat/Protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <optional>

class QTcpSocket;

// Speaks the chat gateway's text protocol the way real chat servers do: a login by prompts,
// then numbered event lines. Single-threaded; every client is bounded in what it may make the
// server hold and in how fast it may talk, and the number of clients is bounded too, in all and
// from one address.
class ChatServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLine = Session::MaxLine;
    static constexpr qsizetype MaxName = NameRules::MaxName;
    // A client that stops reading is dropped before its unsent lines grow past this.
    static constexpr qint64 MaxPendingWrite = 1024 * 1024;
    static constexpr QByteArrayView DefaultChannel = "Chat";

    using Quota = ::Quota;

    struct Limits
    {
        qsizetype maxClients = 10000;
        // Connections from one address (an IPv4 address inside IPv6 counts as itself): enough for
        // a few people on one machine or behind one router, few enough that one host cannot take
        // the room of everyone else. Past it a connection is told so and closed at once.
        qsizetype maxPerAddress = 16;
        int loginTimeoutMs = 30000; // from the connection to a finished login
        Quota quota;
        // Bytes waiting for all clients together: past it, the slowest readers (those whose
        // bytes have waited longest without any taken) are dropped until it holds again.
        qint64 maxPendingTotal = 64 * 1024 * 1024;
    };

    explicit ChatServer(QObject *parent = nullptr);
    ~ChatServer() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    qsizetype clientCount() const { return m_clients.size(); }
    // What waits to be sent to all clients together, as their sockets tell it now.
    qint64 pendingBytes() const;

private:
    using Client = Session;

    struct Channel
    {
        QByteArray name; // as its first member spelt it
        QList<Client *> members; // in the order they joined
    };

    void accept();
    void read(Client *client);
    void drop(Client *client);
    void kick(Client *client);
    void handleLine(Client *client, QByteArrayView line, bool overlong);
    void startLogin(Client *client);
    void logIn(Client *client);
    bool withinQuota(Client *client, qsizetype bytes);
    void chat(Client *client, QByteArrayView line);
    void talk(Client *client, QByteArrayView text);
    void command(Client *client, QByteArrayView text);
    void whisper(Client *client, QByteArrayView rest);
    void join(Client *client, QByteArrayView channel);
    void leaveChannel(Client *client);

    void send(Client *client, const QByteArray &bytes);
    void notePending(Client *client);
    void holdPendingTotal();
    void sendToChannel(const QString &channel, const QByteArray &line, const Client *except);
    Client *findUser(const NameRules::Key &key) const;

    static QByteArray userLine(Protocol::Event event, const Client *user);
    static QByteArray textLine(const QByteArray &head, QByteArrayView text);

    QElapsedTimer m_clock; // the time of the quotas and of each client's movedMs
    QTcpServer m_server;
    QTimer m_resumeAccepting;
    Limits m_limits;
    QList<Client *> m_clients;
    AddressSlots m_slots; // the connections of each address among m_clients
    qint64 m_pendingTotal = 0; // the sum of every client's `pending`
    QHash<QString, Channel> m_channels; // by the channel's key
};
