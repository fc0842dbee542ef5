#include "ChatServer.h"

#include <QTcpSocket>

namespace {

const QByteArray Crlf = "\r\n";
const QByteArray OperatorFlags = "0012";
const QByteArray UserFlags = "0010";

// A name goes into every line that speaks of its user, so it may hold no space or control
// byte that would break those lines for the clients that read them.
bool isAcceptableName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '"' || byte == 0x7F)
            return false;
    }
    return true;
}

QByteArrayView firstWord(QByteArrayView text, QByteArrayView *rest)
{
    const qsizetype space = text.indexOf(' ');
    if (space < 0) {
        *rest = {};
        return text;
    }
    *rest = text.sliced(space + 1);
    return text.first(space);
}

} // namespace

ChatServer::ChatServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ChatServer::accept);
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
        auto *client = new Client;
        client->socket = socket;
        socket->setParent(this);
        m_clients.append(client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        // Queued: a client is freed only between events, never under a handler that uses it.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, client] { drop(client); },
            Qt::QueuedConnection);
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
        if (view.front() != '\x03') {
            client->socket->disconnectFromHost();
            return;
        }
        view = view.sliced(1);
        startLogin(client);
    }
    client->framer.push(view, [this, client](QByteArrayView line) { handleLine(client, line); });
}

void ChatServer::drop(Client *client)
{
    if (!m_clients.removeOne(client))
        return;
    leaveChannel(client);
    client->socket->disconnect(this);
    client->socket->deleteLater();
    delete client;
}

void ChatServer::startLogin(Client *client)
{
    client->stage = Client::Stage::Username;
    const QByteArray peer = client->socket->peerAddress().toString().toLatin1();
    send(client,
         "Connection from [" + peer
             + "]\r\n\r\nEnter your account name and password.\r\n\r\n"
               "Username: ");
}

void ChatServer::handleLine(Client *client, QByteArrayView line)
{
    if (client->gone)
        return;
    switch (client->stage) {
    case Client::Stage::Protocol:
        return;
    case Client::Stage::Username: {
        // Byte 4 and empty lines come with the protocol byte; they are no name.
        while (line.startsWith('\x04'))
            line = line.sliced(1);
        if (line.isEmpty())
            return;
        client->name = line.toByteArray();
        client->stage = Client::Stage::Password;
        send(client, client->name + Crlf + "Password: ");
        return;
    }
    case Client::Stage::Password:
        logIn(client, line.toByteArray());
        return;
    case Client::Stage::Chatting:
        if (line.startsWith('\x03')) {
            // The protocol byte again: the client logs in anew.
            leaveChannel(client);
            client->framer.reset();
            startLogin(client);
            return;
        }
        if (line.isEmpty())
            return;
        if (line.startsWith('/'))
            command(client, line);
        else
            talk(client, line);
        return;
    }
}

void ChatServer::logIn(Client *client, const QByteArray &password)
{
    Q_UNUSED(password); // any password is accepted
    send(client, Crlf);
    if (!isAcceptableName(client->name) || findUser(client->name)) {
        client->name.clear();
        client->stage = Client::Stage::Username;
        send(client, "Login failed.\r\nUsername: ");
        return;
    }
    client->stage = Client::Stage::Chatting;
    send(client, "2010 NAME " + client->name + Crlf);
    join(client, DefaultChannel.toByteArray());
    send(client, textLine("1018 INFO", "Welcome to vellbot-server, " + client->name + "."));
    send(client,
         textLine("1018 INFO",
                  "Type /join <channel> to change channels, /w <user> "
                  "<text> to whisper, /me <text> to emote."));
}

ChatServer::Client *ChatServer::findUser(QByteArrayView name) const
{
    for (Client *client : m_clients) {
        if (!client->gone && client->stage == Client::Stage::Chatting && client->name == name)
            return client;
    }
    return nullptr;
}

void ChatServer::join(Client *client, const QByteArray &channel)
{
    QList<Client *> &members = m_channels[channel];
    client->channel = channel;
    // Whoever finds a channel empty runs it.
    client->flags = members.isEmpty() ? OperatorFlags : UserFlags;
    members.append(client);
    send(client, textLine("1007 CHANNEL", channel));
    send(client, userLine("1001 USER", client) + " [CHAT]\r\n");
    for (const Client *member : std::as_const(members)) {
        if (member != client)
            send(client, userLine("1001 USER", member) + " [CHAT]\r\n");
    }
    sendToChannel(channel, userLine("1002 JOIN", client) + " [CHAT]\r\n", client);
}

void ChatServer::leaveChannel(Client *client)
{
    if (client->channel.isEmpty())
        return;
    const QByteArray channel = std::exchange(client->channel, {});
    auto it = m_channels.find(channel);
    if (it == m_channels.end())
        return;
    it->removeOne(client);
    if (it->isEmpty()) {
        m_channels.erase(it);
        return;
    }
    sendToChannel(channel, userLine("1003 LEAVE", client) + Crlf, nullptr);
}

void ChatServer::talk(Client *client, QByteArrayView text)
{
    if (m_channels.value(client->channel).size() <= 1) {
        send(client, textLine("1018 INFO", "No one hears you."));
        return;
    }
    // Quotes inside the text go out as they came: servers do not escape them.
    sendToChannel(client->channel, textLine(userLine("1005 TALK", client), text), client);
}

void ChatServer::command(Client *client, QByteArrayView line)
{
    QByteArrayView rest;
    const QByteArrayView word = firstWord(line, &rest);
    if (word == "/me" || word == "/emote") {
        sendToChannel(client->channel, textLine(userLine("1023 EMOTE", client), rest), nullptr);
    } else if (word == "/w" || word == "/whisper" || word == "/m" || word == "/msg") {
        whisper(client, rest);
    } else if (word == "/join" && !rest.isEmpty()) {
        if (!isAcceptableName(rest)) {
            send(client, textLine("1019 ERROR", "That channel name is not allowed."));
            return;
        }
        leaveChannel(client);
        join(client, rest.toByteArray());
    } else {
        send(client, textLine("1019 ERROR", "That is not a command."));
    }
}

void ChatServer::whisper(Client *client, QByteArrayView rest)
{
    QByteArrayView text;
    const QByteArrayView target = firstWord(rest, &text);
    Client *to = findUser(target);
    if (!to) {
        send(client, textLine("1019 ERROR", "That user is not logged on."));
        return;
    }
    send(to, textLine(userLine("1004 WHISPER", client), text));
    send(client, textLine(userLine("1010 WHISPER", to), text));
}

QByteArray ChatServer::userLine(const char *codeAndKeyword, const Client *user)
{
    return QByteArray(codeAndKeyword) + ' ' + user->name + ' ' + user->flags;
}

QByteArray ChatServer::textLine(const QByteArray &head, QByteArrayView text)
{
    return head + " \"" + text.toByteArray() + "\"\r\n";
}

void ChatServer::sendToChannel(const QByteArray &channel, const QByteArray &line,
                               const Client *except)
{
    const QList<Client *> members = m_channels.value(channel);
    for (Client *member : members) {
        if (member != except)
            send(member, line);
    }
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
        client->gone = true;
        leaveChannel(client);
        socket->abort();
        return;
    }
    socket->write(bytes);
}
