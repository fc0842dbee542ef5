// The server's routing of what logged-in users say: channels, talk, commands and whispers.
#include "ChatServer.h"
#include "NameRules.h"
#include "ServerLines.h"
#include "chat/Protocol.h"

namespace {

using Protocol::Event;

const QByteArray Crlf = Protocol::LineEnd.toByteArray();

// A CR, or a line or paragraph separator (in UTF-8, which a client reads as UTF-8 whatever other
// bytes stand beside it), would start a new line on a reader's screen, so it goes out as a space.
QByteArray relayed(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    out.replace('\r', ' ');
    out.replace("\xe2\x80\xa8", " ");
    out.replace("\xe2\x80\xa9", " ");
    return out;
}

// Splits at the first space only: "bob  hi" gives "bob" and " hi", the second space kept. Both
// views point into the caller's bytes.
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

ChatServer::Client *ChatServer::findUser(const NameRules::Key &key) const
{
    for (Client *client : m_clients) {
        // A kicked client stays in m_clients until drop() runs, so it is passed over here and its
        // name is free at once.
        if (!client->gone && client->stage == Client::Stage::Chatting && client->key.meets(key))
            return client;
    }
    return nullptr;
}

void ChatServer::join(Client *client, QByteArrayView name)
{
    const QString key = NameRules::key(name).folded;
    // Creates the channel if the key is new. leaveChannel() erases a channel with its last member,
    // so an empty list here means a new channel, which takes this spelling of the name.
    Channel &channel = m_channels[key];
    if (channel.members.isEmpty())
        channel.name = name.toByteArray();
    QList<Client *> &members = channel.members;
    client->channel = key;
    // Whoever finds a channel empty runs it.
    client->flags
        = (members.isEmpty() ? Protocol::OperatorFlags : Protocol::UserFlags).toByteArray();
    // Added only after the name and flags are chosen: both depend on the list still being empty
    // for a first member.
    members.append(client);
    send(client, textLine(Protocol::head(Event::Channel), channel.name));
    send(client, userLine(Event::User, client) + ServerLines::ChatFlags + Crlf);
    for (const Client *member : std::as_const(members)) {
        if (member != client)
            send(client, userLine(Event::User, member) + ServerLines::ChatFlags + Crlf);
    }
    sendToChannel(key, userLine(Event::Join, client) + ServerLines::ChatFlags + Crlf, client);
}

void ChatServer::leaveChannel(Client *client)
{
    if (client->channel.isEmpty())
        return;
    // Cleared before anything is sent, so a second call, as when drop() follows kick(), returns
    // early and the leave is told once.
    const QString key = std::exchange(client->channel, {});
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    it->members.removeOne(client);
    if (it->members.isEmpty()) {
        m_channels.erase(it);
        return;
    }
    sendToChannel(key, userLine(Event::Leave, client) + Crlf, nullptr);
}

void ChatServer::talk(Client *client, QByteArrayView text)
{
    // The speaker is a member too, so a count of one means nobody else is there.
    if (m_channels.value(client->channel).members.size() <= 1) {
        send(client, textLine(Protocol::head(Event::Info), ServerLines::NoOneHears));
        return;
    }
    // Quotes inside the text go out as they came: servers do not escape them.
    sendToChannel(client->channel, textLine(userLine(Event::Talk, client), relayed(text)), client);
}

void ChatServer::command(Client *client, QByteArrayView line)
{
    QByteArrayView rest;
    const QByteArrayView word = firstWord(line, &rest);
    if (word == "/me" || word == "/emote") {
        if (rest.isEmpty()) {
            send(client, textLine(Protocol::head(Event::Error), ServerLines::EmoteWhat));
            return;
        }
        // Unlike talk, an emote also goes back to its sender, hence no exception.
        sendToChannel(client->channel, textLine(userLine(Event::Emote, client), relayed(rest)),
                      nullptr);
    } else if (word == "/w" || word == "/whisper" || word == "/m" || word == "/msg") {
        whisper(client, rest);
    } else if (word == "/join") {
        // Also refuses an empty name and one with a space, so a bare "/join" leaves the user in
        // the present channel.
        if (!NameRules::isAcceptable(rest)) {
            send(client, textLine(Protocol::head(Event::Error), ServerLines::ChannelNotAllowed));
            return;
        }
        // Must come before join(), which overwrites client->channel; the old channel would
        // otherwise keep the member. Rejoining one's own channel among others puts the user last,
        // with ordinary flags.
        leaveChannel(client);
        join(client, rest);
    } else {
        send(client, textLine(Protocol::head(Event::Error), ServerLines::NotACommand));
    }
}

void ChatServer::whisper(Client *client, QByteArrayView rest)
{
    QByteArrayView text;
    const QByteArrayView target = firstWord(rest, &text);
    Client *to = findUser(NameRules::key(target));
    if (!to) {
        send(client, textLine(Protocol::head(Event::Error), ServerLines::NotLoggedOn));
        return;
    }
    if (text.isEmpty()) {
        send(client, textLine(Protocol::head(Event::Error), ServerLines::SayWhat));
        return;
    }
    const QByteArray shown = relayed(text);
    send(to, textLine(userLine(Event::Whisper, client), shown));
    // Names the recipient, where the line above names the sender. Should that send have kicked the
    // recipient, the object still exists: drop() deletes it later, from a queued call.
    send(client, textLine(userLine(Event::WhisperSent, to), shown));
}

QByteArray ChatServer::userLine(Protocol::Event event, const Client *user)
{
    // Carries no line end: callers add Crlf, or pass it to textLine() as the head, which ends the
    // line itself.
    return Protocol::head(event) + ' ' + user->name + ' ' + user->flags;
}

QByteArray ChatServer::textLine(const QByteArray &head, QByteArrayView text)
{
    return head + " \"" + text.toByteArray() + "\"\r\n";
}

void ChatServer::sendToChannel(const QString &channel, const QByteArray &line, const Client *except)
{
    // Works on a copy of the list, because send() may kick a member, which changes or erases the
    // channel during the loop. The key is read only here: it may refer to a client's own channel
    // field, which a kick empties.
    const QList<Client *> members = m_channels.value(channel).members;
    for (Client *member : members) {
        if (member != except)
            send(member, line);
    }
}
