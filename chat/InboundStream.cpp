#include "InboundStream.h"

#include "ServerLine.h"
#include "ShownText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void InboundStream::push(QByteArrayView arrival, InboundEffects &effects)
{
    effects.clear();
    m_raw.push(arrival, effects.raw);
    // The transcript shows less than the lines carry: one allocation covers it.
    effects.transcript.reserve(arrival.size());
    m_framer.push(arrival, [&effects](QByteArrayView line) { applyLine(line, effects); });
}

QString InboundStream::reset()
{
    m_framer.reset();
    return m_raw.flush();
}

void InboundStream::applyLine(QByteArrayView line, InboundEffects &effects)
{
    using Kind = ServerLine::Kind;
    using Change = InboundEffects::RosterChange;

    const std::optional<ServerLine> event = parseServerLine(line);
    if (!event)
        return;
    // The line's own bytes decide how all of it is read, whatever arrival brought them.
    const TextDecoder::Encoding encoding = TextDecoder::detect(line);
    const auto decoded = [encoding](QByteArrayView bytes, QStringView after = {}) {
        QString text;
        text.reserve(bytes.size() + after.size());
        TextDecoder::appendDecoded(text, bytes, encoding);
        return text += after;
    };
    // One transcript line: a name field, what stands between, the text. Written in place:
    // no field decodes to more units than it has bytes, and ASCII to exactly as many.
    const auto show = [&](QByteArrayView name, QStringView between, QByteArrayView text) {
        QString &out = effects.transcript;
        const qsizetype at = out.size();
        const qsizetype room = name.size() + between.size() + text.size() + 1;
        out.resize(at + room);
        auto *const begin = reinterpret_cast<char16_t *>(out.data());
        char16_t *end = TextDecoder::write(begin + at, name, encoding);
        end = std::copy(between.utf16(), between.utf16() + between.size(), end);
        end = TextDecoder::write(end, text, encoding);
        const QStringView written(begin + at, end);
        const bool careful = encoding != TextDecoder::Encoding::PrintableAscii
            && ShownText::needsCareOrIsolation(written);
        *end++ = u'\n';
        if (end - begin < at + room)
            out.resize(end - begin);
        // Rare: a control or direction character, or right-to-left text. Each field is then
        // shown on its own terms, and the name stays first, at the left.
        if (careful) {
            out.resize(at);
            out += ShownText::isolated(ShownText::visibleName(decoded(name)));
            out += between;
            out += ShownText::isolated(ShownText::visible(decoded(text)));
            out += u'\n';
        }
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
        effects.roster.append(
            {Change::Kind::Add, ShownText::visibleName(decoded(event->nameField))});
        break;
    case Kind::Leave:
        // The entry that the user's join wrote: the name and one space.
        effects.roster.append(
            {Change::Kind::Remove, ShownText::visibleName(decoded(event->nameField, u" "))});
        break;
    case Kind::Channel:
        // The server lists the new channel's users next, the user among them.
        effects.roster.append({Change::Kind::Reset, {}});
        effects.channel = ShownText::visibleName(decoded(event->text));
        break;
    case Kind::Error:
    case Kind::Name:
    case Kind::WhisperSent:
        break;
    }
}
