#include "InboundStream.h"

#include "ServerLine.h"

#include <functional>

using namespace Qt::StringLiterals;

InboundEffects InboundStream::push(QByteArrayView arrival)
{
    InboundEffects effects;
    m_seen.clear();
    effects.raw = m_raw.push(arrival, &m_seen);
    // The transcript shows less than the lines carry: one allocation covers it.
    effects.transcript.reserve(arrival.size());
    // The raw-log decoder has already found each line's encoding; lines come in the same order.
    std::size_t next = 0;
    m_framer.push(arrival, [this, &effects, &next](QByteArrayView line) {
        const std::less<const char *> before;
        const char *begin = line.data();
        const char *end = begin + line.size();
        const auto &spans = m_seen.spans;
        while (next < spans.size() && !before(begin, spans[next].end))
            ++next;
        std::optional<TextDecoder::Encoding> encoding;
        if (next < spans.size() && !before(begin, spans[next].begin)
            && !before(spans[next].end, end))
            encoding = spans[next].encoding;
        applyLine(line, effects, encoding);
    });
    return effects;
}

QString InboundStream::reset()
{
    m_framer.reset();
    return m_raw.flush();
}

void InboundStream::applyLine(QByteArrayView line, InboundEffects &effects,
                              std::optional<TextDecoder::Encoding> encoding)
{
    using Kind = ServerLine::Kind;
    using Change = InboundEffects::RosterChange;

    const std::optional<ServerLine> event = parseServerLine(line);
    if (!event)
        return;
    // The fields are decoded straight into the transcript, the whole line read one way.
    if (!encoding)
        encoding = TextDecoder::detect(line);
    const auto append = [encoding](QString &out, QByteArrayView bytes) {
        TextDecoder::appendDecoded(out, bytes, *encoding);
    };
    const auto decoded = [&append](QByteArrayView bytes) {
        QString text;
        append(text, bytes);
        return text;
    };
    // One transcript line: a name field, what stands between, the text.
    const auto show = [&](QByteArrayView name, QStringView between, QByteArrayView text) {
        QString &out = effects.transcript;
        append(out, name);
        out += between;
        append(out, text);
        out += u'\n';
    };
    switch (event->kind) {
    case Kind::Talk:
        show(event->nameField, u": ", event->text);
        break;
    case Kind::Whisper:
        show(event->nameField, u": (whisper) ", event->text);
        break;
    case Kind::Info:
        show({}, {}, event->text);
        break;
    case Kind::Emote:
        show(event->nameField, u" ", event->text);
        break;
    case Kind::Join:
    case Kind::User:
        effects.roster.append({Change::Kind::Add, decoded(event->nameField)});
        break;
    case Kind::Leave:
        // The entry that the user's join wrote: the name and one space.
        effects.roster.append({Change::Kind::Remove, decoded(event->nameField) + u' '});
        break;
    case Kind::Channel:
        // The server lists the new channel's users next, the user among them.
        effects.roster.append({Change::Kind::Reset, {}});
        effects.channel = decoded(event->text);
        break;
    case Kind::Error:
    case Kind::Name:
        break;
    }
}
