#include "TextDecoder.h"

#include <array>
#include <cstring>

namespace TextDecoder {

namespace {

constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the sequence a lead byte starts, 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The allowed range of the byte after the lead; the rest are plain continuation bytes.
bool secondByteFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Checks a sequence that may be cut short by the end of the data. Returns its full length
// when complete and valid, 0 when invalid, and -1 when valid so far but cut short.
int checkSequence(const unsigned char *p, qsizetype available)
{
    const int length = sequenceLength(p[0]);
    if (length <= 1)
        return length;
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return -1;
        const bool fits = i == 1 ? secondByteFits(p[0], p[1]) : isContinuation(p[i]);
        if (!fits)
            return 0;
    }
    return length;
}

} // namespace

namespace {

// Index of the first byte that is not ASCII, or the size.
qsizetype asciiPrefix(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // Most chat text is ASCII: step over it eight bytes at a time.
    while (i + 8 <= size) {
        quint64 word;
        std::memcpy(&word, p + i, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < size && p[i] < 0x80)
        ++i;
    return i;
}

qsizetype firstInvalidFrom(const unsigned char *p, qsizetype size, qsizetype i)
{
    while (i < size) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = checkSequence(p + i, size - i);
        if (length <= 0)
            return i;
        i += length;
    }
    return -1;
}

} // namespace

qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    return firstInvalidFrom(p, bytes.size(), asciiPrefix(bytes));
}

bool isValidUtf8(QByteArrayView bytes)
{
    return firstInvalidUtf8(bytes) < 0;
}

Encoding detect(QByteArrayView bytes)
{
    const qsizetype ascii = asciiPrefix(bytes);
    if (ascii == bytes.size())
        return Encoding::Ascii;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    return firstInvalidFrom(p, bytes.size(), ascii) < 0 ? Encoding::Utf8 : Encoding::Windows1252;
}

void appendDecoded(QString &out, QByteArrayView bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Ascii:
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    case Encoding::Utf8:
        // Most fields of a UTF-8 line are ASCII all the same.
        if (asciiPrefix(bytes) == bytes.size())
            out.append(QLatin1StringView(bytes.data(), bytes.size()));
        else
            out.append(QString::fromUtf8(bytes));
        return;
    case Encoding::Windows1252: {
        const qsizetype at = out.size();
        out.resize(at + bytes.size());
        char16_t *dest = reinterpret_cast<char16_t *>(out.data()) + at;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            *dest++ = (byte >= 0x80 && byte < 0xA0) ? Cp1252High[byte - 0x80] : char16_t(byte);
        }
        return;
    }
    }
}

qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const qsizetype at = size - back;
        if (!isContinuation(p[at]))
            return checkSequence(p + at, back) < 0 ? back : 0;
    }
    return 0;
}

QString decodeLine(QByteArrayView bytes)
{
    QString text;
    appendDecoded(text, bytes, detect(bytes));
    return text;
}

} // namespace TextDecoder

namespace {

// Bytes at the end that must wait for the next arrival: the start of a split character, or a
// CR whose LF may follow, so that a split CR LF still shows as one line end.
qsizetype holdBack(QByteArrayView bytes)
{
    if (bytes.endsWith('\r'))
        return 1;
    const qsizetype cut = TextDecoder::incompleteUtf8Tail(bytes);
    if (cut == 0)
        return 0;
    // Only a line that is UTF-8 so far can be finishing a UTF-8 character.
    const QByteArrayView lastLine = bytes.sliced(bytes.lastIndexOf('\n') + 1);
    return TextDecoder::isValidUtf8(lastLine.chopped(cut)) ? cut : 0;
}

} // namespace

QString StreamDecoder::push(QByteArrayView bytes, Seen *seen)
{
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = m_held + bytes.toByteArray();
        bytes = joined;
    }
    const qsizetype cut = holdBack(bytes);
    const QByteArrayView shown = bytes.chopped(cut);
    // Whole stretches of valid UTF-8 are decoded at once; a line that breaks UTF-8 is read as
    // Windows-1252 on its own.
    QString text;
    const auto note = [seen](QByteArrayView span, TextDecoder::Encoding encoding) {
        if (seen && !span.isEmpty())
            seen->spans.push_back({span.data(), span.data() + span.size(), encoding});
    };
    QByteArrayView rest = shown;
    while (!rest.isEmpty()) {
        const qsizetype bad = TextDecoder::firstInvalidUtf8(rest);
        if (bad < 0) {
            text += QString::fromUtf8(rest);
            note(rest, TextDecoder::Encoding::Utf8);
            break;
        }
        const qsizetype lineStart = rest.first(bad).lastIndexOf('\n') + 1;
        qsizetype lineEnd = rest.indexOf('\n', bad);
        lineEnd = lineEnd < 0 ? rest.size() : lineEnd + 1;
        if (lineStart > 0) {
            text += QString::fromUtf8(rest.first(lineStart));
            note(rest.first(lineStart), TextDecoder::Encoding::Utf8);
        }
        const QByteArrayView line = rest.sliced(lineStart, lineEnd - lineStart);
        TextDecoder::appendDecoded(text, line, TextDecoder::Encoding::Windows1252);
        note(line, TextDecoder::Encoding::Windows1252);
        rest = rest.sliced(lineEnd);
    }
    m_held = bytes.last(cut).toByteArray();
    return text;
}

QString StreamDecoder::flush()
{
    const QString text = TextDecoder::decodeLine(m_held);
    m_held.clear();
    return text;
}
