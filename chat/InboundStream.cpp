#include "InboundStream.h"

#include "ServerLine.h"

using namespace Qt::StringLiterals;

InboundEffects InboundStream::push(QByteArrayView arrival)
{
    InboundEffects effects;
    effects.raw = m_raw.push(arrival);
    m_framer.push(arrival, [&effects](QByteArrayView line) {
        applyLine(TextDecoder::decodeLine(line), effects);
    });
    return effects;
}

QString InboundStream::reset()
{
    m_framer.reset();
    return m_raw.flush();
}

void InboundStream::applyLine(QStringView line, InboundEffects &effects)
{
    using Kind = ServerEvent::Kind;
    using Change = InboundEffects::RosterChange;

    const std::optional<ServerEvent> event = parseServerLine(line);
    if (!event)
        return;
    QString &out = effects.transcript;
    switch (event->kind) {
    case Kind::Talk:
        out += event->nameField + u": "_s + event->text + u'\n';
        break;
    case Kind::Whisper:
        out += event->nameField + u": (whisper) "_s + event->text + u'\n';
        break;
    case Kind::Info:
        out += event->text + u'\n';
        break;
    case Kind::Emote:
        out += event->nameField + u' ' + event->text + u'\n';
        break;
    case Kind::Join:
    case Kind::User:
        effects.roster.append({ Change::Kind::Add, event->nameField });
        break;
    case Kind::Leave:
        effects.roster.append({ Change::Kind::Remove, event->nameField });
        break;
    case Kind::Channel:
        // The server lists the new channel's users next, the user among them.
        effects.roster.append({ Change::Kind::Reset, {} });
        effects.channel = event->text;
        break;
    case Kind::Error:
    case Kind::Name:
        break;
    }
}
