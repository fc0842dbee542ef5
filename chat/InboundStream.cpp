#include "InboundStream.h"

#include "ServerLine.h"
#include "ShownText.h"
#include "core/Utf8.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void InboundStream::push(QByteArrayView arrival, InboundEffects &effects)
{
    effects.clear();
    m_raw.push(arrival, effects.raw);
    // The transcript shows less than the lines carry: one allocation nearly always covers it.
    effects.transcript.reserve(arrival.size());
    m_framer.push(arrival, [this, &effects](QByteArrayView line) { applyLine(line, effects); });
}

QString InboundStream::reset()
{
    m_framer.reset();
    return m_raw.flush();
}

namespace {

using Fields = InboundStream::TranscriptFields;

// The bytes read as text, with `after` behind them.
QString decoded(QByteArrayView bytes, QStringView after = {})
{
    QString text;
    text.reserve(bytes.size() + after.size());
    TextDecoder::appendDecoded(text, bytes);
    return text += after;
}

// The fields as they came, and a line end.
void writeAsItCame(QByteArray &out, const Fields &f)
{
    const qsizetype at = out.size();
    out.resize(at + f.name.size() + f.between.size() + f.text.size() + 1);
    char *end = std::copy(f.name.begin(), f.name.end(), out.data() + at);
    end = std::copy(f.between.begin(), f.between.end(), end);
    end = std::copy(f.text.begin(), f.text.end(), end);
    *end = '\n';
}

// The fields read as text into `line`, whose memory is kept: no field decodes to more units
// than it has bytes.
void readInto(QString &line, const Fields &f)
{
    line.resize(f.name.size() + f.between.size() + f.text.size());
    auto *const begin = reinterpret_cast<char16_t *>(line.data());
    char16_t *end = TextDecoder::write(begin, f.name);
    end = std::copy(f.between.begin(), f.between.end(), end);
    end = TextDecoder::write(end, f.text);
    line.resize(end - begin);
}

} // namespace

void InboundStream::applyLine(QByteArrayView line, InboundEffects &effects)
{
    using Kind = ServerLine::Kind;
    using Change = InboundEffects::RosterChange;

    const std::optional<ServerLine> event = parseServerLine(line);
    if (!event)
        return;
    switch (event->kind) {
    case Kind::Talk:
        show(line, {event->nameField, ": ", event->text}, effects);
        break;
    case Kind::Whisper:
        show(line, {event->nameField, ": (whisper) ", event->text}, effects);
        break;
    case Kind::Info:
        show(line, {{}, {}, event->text}, effects);
        break;
    case Kind::Emote:
        show(line, {event->nameField, " ", event->text}, effects);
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
        break;
    }
}

// The transcript's longest line is kept as lines are written: the box then need not look.
void InboundStream::show(QByteArrayView line, const TranscriptFields &fields,
                         InboundEffects &effects)
{
    const qsizetype start = effects.transcript.size();
    // Read the same whatever arrival brought the line: a byte that is not UTF-8 is read alone.
    write(TextDecoder::detect(line), fields, effects.transcript);
    effects.transcriptLongest
        = std::max(effects.transcriptLongest, effects.transcript.size() - start - 1);
}

void InboundStream::write(TextDecoder::Encoding encoding, const TranscriptFields &fields,
                          QByteArray &out)
{
    // Printable ASCII, nearly every line, is written as it came.
    if (encoding == TextDecoder::Encoding::PrintableAscii) {
        writeAsItCame(out, fields);
        return;
    }
    // Read as text, to see whether it needs care.
    readInto(m_line, fields);
    if (!ShownText::needsCareOrIsolation(m_line)) {
        // UTF-8 is shown as it came; a line with 8-bit bytes as its characters.
        if (encoding == TextDecoder::Encoding::Mixed)
            Utf8::encodeInto(out, m_line += u'\n');
        else
            writeAsItCame(out, fields);
        return;
    }
    // Rare: a control or direction character, or right-to-left text. Each field is then
    // shown on its own terms, and the name stays first, at the left.
    m_line = ShownText::isolated(ShownText::visibleName(decoded(fields.name)));
    m_line += QLatin1StringView(fields.between);
    m_line += ShownText::isolated(ShownText::visible(decoded(fields.text)));
    Utf8::encodeInto(out, m_line += u'\n');
}
