#include "ChatServer.h"

#include "NameRules.h"
#include "ServerLines.h"
#include "chat/Protocol.h"

#include <QTcpSocket>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Protocol::Event;

const QByteArray Crlf = Protocol::LineEnd.toByteArray();

} // namespace

ChatServer::ChatServer(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &ChatServer::accept);
    // Qt stops accepting for good when an accept fails for want of descriptors; try again a
    // little later, when some may be free.
    m_resumeAccepting.setSingleShot(true);
    m_resumeAccepting.setInterval(100);
    connect(&m_resumeAccepting, &QTimer::timeout, &m_server, &QTcpServer::resumeAccepting);
    connect(&m_server, &QTcpServer::acceptError, &m_resumeAccepting, qOverload<>(&QTimer::start));
}

ChatServer::~ChatServer()
{
    qDeleteAll(m_clients);
}

bool ChatServer::listen(const QHostAddress &address, quint16 port)
{
    // Room for a crowd arriving at once while the server is busy.
    m_server.setListenBacklogSize(256);
    return m_server.listen(address, port);
}

void ChatServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (m_clients.size() >= m_limits.maxClients) {
            // Full: taken and closed at once, so the queue never backs up.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QHostAddress peer = AddressSlots::counted(socket->peerAddress());
        if (!m_slots.take(peer, m_limits.maxPerAddress)) {
            // That address holds its share: told why (the kernel takes the one line at once),
            // and closed.
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(
                    textLine(Protocol::head(Event::Error), ServerLines::TooManyFromAddress));
                socket->flush();
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new Client;
        client->socket = socket;
        client->address = peer;
        m_clients.append(client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, client] {
            client->movedMs = m_clock.elapsed();
            notePending(client);
        });
        // Queued: a client is freed only between events, never under a handler that uses it.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, client] { drop(client); },
            Qt::QueuedConnection);
        client->loginTimer.setSingleShot(true);
        client->loginTimer.setInterval(m_limits.loginTimeoutMs);
        connect(&client->loginTimer, &QTimer::timeout, this, [this, client] { kick(client); });
        client->loginTimer.start();
    }
}

void ChatServer::read(Client *client)
{
    if (client->gone)
        return;
    QByteArray bytes = client->socket->readAll();
    QByteArrayView view(bytes);
    if (client->stage == Client::Stage::Protocol && !view.isEmpty()) {
        // The first byte picks the protocol; only the chat text protocol (3) is spoken here.
        if (view.front() != Protocol::TextProtocol) {
            client->socket->disconnectFromHost();
            return;
        }
        view = view.sliced(1);
        startLogin(client);
    }
    client->framer.push(
        view, [this, client](QByteArrayView line) { handleLine(client, line, false); },
        [this, client] { handleLine(client, {}, true); });
}

void ChatServer::drop(Client *client)
{
    if (!m_clients.removeOne(client))
        return;
    m_slots.give(client->address);
    m_pendingTotal -= std::exchange(client->pending, 0);
    leaveChannel(client);
    client->socket->disconnect(this);
    client->socket->deleteLater();
    delete client;
}

// Ends a client's connection from here; the others go on without it.
void ChatServer::kick(Client *client)
{
    if (client->gone)
        return;
    client->gone = true;
    client->loginTimer.stop();
    client->socket->abort();
    m_pendingTotal -= std::exchange(client->pending, 0);
    leaveChannel(client);
}

void ChatServer::startLogin(Client *client)
{
    client->startLogin();
    const QByteArray peer = client->socket->peerAddress().toString().toLatin1();
    send(client,
         ServerLines::ConnectionFrom + peer + ServerLines::Greeting + ServerLines::UsernamePrompt);
}

void ChatServer::handleLine(Client *client, QByteArrayView line, bool overlong)
{
    if (client->gone)
        return;
    switch (client->take(line, overlong)) {
    case Client::Step::Nothing:
        return;
    case Client::Step::AskPassword:
        // The prompt echoes the name; a name that cannot be used is not echoed.
        send(client,
             (NameRules::isAcceptable(client->name) ? client->name : QByteArray()) + Crlf
                 + ServerLines::PasswordPrompt);
        return;
    case Client::Step::LogIn:
        logIn(client);
        return;
    case Client::Step::LogInAgain:
        leaveChannel(client);
        startLogin(client);
        client->loginTimer.start();
        handleLine(client, line.sliced(1), false);
        return;
    case Client::Step::Chat:
        if (withinQuota(client, line.size() + Crlf.size()))
            chat(client, line);
        return;
    case Client::Step::TooLong:
        if (withinQuota(client, MaxLine))
            send(client, textLine(Protocol::head(Event::Error), ServerLines::TooLong));
        return;
    }
}

void ChatServer::logIn(Client *client)
{
    send(client, Crlf);
    const NameRules::Key key = NameRules::key(client->name);
    // A login that may go ahead takes from the connection's quota like a line: logging in again
    // and again cannot make the server tell the whole channel of every leave and join.
    if (client->loginRefused() || !NameRules::isAcceptable(client->name) || findUser(key)
        || !withinQuota(client, client->name.size() + Crlf.size())) {
        client->refuseLogin();
        send(client, ServerLines::LoginFailed + ServerLines::UsernamePrompt);
        return;
    }
    client->logIn(key);
    send(client, Protocol::head(Event::Name) + ' ' + client->name + Crlf);
    join(client, DefaultChannel);
    send(client,
         textLine(Protocol::head(Event::Info), ServerLines::WelcomeTo + client->name + '.'));
    send(client, textLine(Protocol::head(Event::Info), ServerLines::Help));
}

bool ChatServer::withinQuota(Client *client, qsizetype bytes)
{
    const Quota &quota = m_limits.quota;
    if (!quota.enabled)
        return true;
    if (client->takeFromQuota(quota, m_clock.elapsed(), bytes)) {
        client->refusedInRow = 0;
        return true;
    }
    if (++client->refusedInRow > quota.refusalsBeforeDrop) {
        kick(client);
        return false;
    }
    send(client, textLine(Protocol::head(Event::Error), ServerLines::TooFast));
    return false;
}

void ChatServer::chat(Client *client, QByteArrayView line)
{
    if (line.startsWith('/'))
        command(client, line);
    else
        talk(client, line);
}

void ChatServer::send(Client *client, const QByteArray &bytes)
{
    QTcpSocket *socket = client->socket;
    if (client->gone || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Hand the kernel what it takes now before judging: a reader that keeps up never hits it.
    if (socket->bytesToWrite() + bytes.size() > MaxPendingWrite)
        socket->flush();
    if (socket->bytesToWrite() + bytes.size() > MaxPendingWrite) {
        // It no longer reads what it is sent; the others go on without it.
        kick(client);
        return;
    }
    if (client->pending == 0)
        client->movedMs = m_clock.elapsed();
    socket->write(bytes);
    notePending(client);
    holdPendingTotal();
}

void ChatServer::notePending(Client *client)
{
    if (client->gone)
        return;
    const qint64 now = client->socket->bytesToWrite();
    m_pendingTotal += now - std::exchange(client->pending, now);
}

void ChatServer::holdPendingTotal()
{
    while (m_pendingTotal > m_limits.maxPendingTotal) {
        // The slowest reader: the one whose bytes have waited longest without any taken.
        Client *slowest = nullptr;
        const auto slower = [](const Client *a, const Client *b) {
            return std::pair(a->movedMs, -a->pending) < std::pair(b->movedMs, -b->pending);
        };
        for (Client *client : std::as_const(m_clients)) {
            if (!client->gone && client->pending > 0 && (!slowest || slower(client, slowest)))
                slowest = client;
        }
        if (!slowest)
            return;
        kick(slowest);
    }
}

qint64 ChatServer::pendingBytes() const
{
    qint64 total = 0;
    for (const Client *client : m_clients) {
        if (!client->gone)
            total += client->socket->bytesToWrite();
    }
    return total;
}
