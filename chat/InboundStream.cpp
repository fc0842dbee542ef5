#include "InboundStream.h"

#include "ServerLine.h"
#include "ShownText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void InboundStream::push(QByteArrayView arrival, InboundEffects &effects)
{
    effects.clear();
    m_raw.push(arrival, effects.raw);
    // The transcript shows less than the lines carry: one allocation nearly always covers it.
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
    // Read the same whatever arrival brought the line: a byte that is not UTF-8 is read alone.
    const TextDecoder::Encoding encoding = TextDecoder::detect(line);
    const auto decoded = [encoding](QByteArrayView bytes, QStringView after = {}) {
        QString text;
        text.reserve(bytes.size() + after.size());
        TextDecoder::appendDecoded(text, bytes, encoding);
        return text += after;
    };
    // One transcript line: a name field, what stands between, the text. Printable ASCII, nearly
    // every line, is written as it came.
    const auto write = [&](QByteArrayView name, QByteArrayView between, QByteArrayView text) {
        QByteArray &out = effects.transcript;
        const auto writeAsItCame = [&] {
            const qsizetype at = out.size();
            out.resize(at + name.size() + between.size() + text.size() + 1);
            char *end = std::copy(name.begin(), name.end(), out.data() + at);
            end = std::copy(between.begin(), between.end(), end);
            end = std::copy(text.begin(), text.end(), end);
            *end = '\n';
        };
        if (encoding == TextDecoder::Encoding::PrintableAscii) {
            writeAsItCame();
            return;
        }
        // Read as text, to see whether it needs care. No field decodes to more units than it
        // has bytes. The line's memory is kept for the next such line.
        thread_local QString line;
        line.resize(name.size() + between.size() + text.size());
        auto *const begin = reinterpret_cast<char16_t *>(line.data());
        char16_t *end = TextDecoder::write(begin, name, encoding);
        end = std::copy(between.begin(), between.end(), end);
        end = TextDecoder::write(end, text, encoding);
        line.resize(end - begin);
        if (!ShownText::needsCareOrIsolation(line)) {
            // UTF-8 is shown as it came; a line with 8-bit bytes as its characters.
            if (encoding == TextDecoder::Encoding::Mixed)
                TextDecoder::encodeInto(out, line += u'\n');
            else
                writeAsItCame();
            return;
        }
        // Rare: a control or direction character, or right-to-left text. Each field is then
        // shown on its own terms, and the name stays first, at the left.
        line = ShownText::isolated(ShownText::visibleName(decoded(name)));
        line += QLatin1StringView(between);
        line += ShownText::isolated(ShownText::visible(decoded(text)));
        TextDecoder::encodeInto(out, line += u'\n');
    };
    // The transcript's longest line is kept as lines are written: the box then need not look.
    const auto show = [&](QByteArrayView name, QByteArrayView between, QByteArrayView text) {
        const qsizetype start = effects.transcript.size();
        write(name, between, text);
        effects.transcriptLongest
            = std::max(effects.transcriptLongest, effects.transcript.size() - start - 1);
    };
    switch (event->kind) {
    case Kind::Talk:
        show(event->nameField, ": ", event->text);
        break;
    case Kind::Whisper:
        show(event->nameField, ": (whisper) ", event->text);
        break;
    case Kind::Info:
        show({}, {}, event->text);
        break;
    case Kind::Emote:
        show(event->nameField, " ", event->text);
        break;
    case Kind::Join:
    case Kind::User:
        effects.roster.append({Change::Kind::Add, decoded(event->nameField)});
        break;
    case Kind::Leave:
        // The entry that the user's join wrote: the name and one space.
        effects.roster.append({Change::Kind::Remove, decoded(event->nameField, u" ")});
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
