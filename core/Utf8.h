#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// Between text and UTF-8, the form in which the boxes keep text and the inbound path writes it
// (how the server's bytes that are not UTF-8 read is chat/TextDecoder's).
namespace Utf8 {

// Appends the text as UTF-8 to `out`; a lone surrogate becomes U+FFFD, one code unit for one.
inline void encodeInto(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * text.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(encoder.appendToBuffer(out.data() + at, text) - out.constData());
}

// Appends valid UTF-8 to `out` as text, every character kept: unlike QString::fromUtf8, a U+FEFF
// at the start (of a line, of a chunk) is text, not a byte order mark.
inline void decodeInto(QString &out, QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    out.resize(decoder.appendToBuffer(out.data() + at, utf8) - out.constData());
}

inline QString decode(QByteArrayView utf8)
{
    QString out;
    decodeInto(out, utf8);
    return out;
}

// Bytes in the UTF-8 character that `lead` starts.
constexpr int sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// The character of the valid UTF-8 sequence at `p`, `bytes` long.
inline char32_t decodeCharacter(const char *p, int bytes)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    switch (bytes) {
    case 1:
        return u[0];
    case 2:
        return char32_t(((u[0] & 0x1F) << 6) | (u[1] & 0x3F));
    case 3:
        return char32_t(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
    default:
        return char32_t(((u[0] & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6)
                        | (u[3] & 0x3F));
    }
}

// Writes the character `c` (not a surrogate) as UTF-8 at `to`, one to four bytes; gives the end.
constexpr char *encodeCharacter(char *to, char32_t c)
{
    if (c < 0x80) {
        *to++ = char(c);
        return to;
    }
    if (c < 0x800) {
        *to++ = char(0xC0 | (c >> 6));
    } else {
        if (c < 0x10000) {
            *to++ = char(0xE0 | (c >> 12));
        } else {
            *to++ = char(0xF0 | (c >> 18));
            *to++ = char(0x80 | ((c >> 12) & 0x3F));
        }
        *to++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *to++ = char(0x80 | (c & 0x3F));
    return to;
}

// How many UTF-16 code units a UTF-8 byte adds: one when it starts a character, two when that
// character lies outside the Basic Multilingual Plane.
constexpr int unitsOf(unsigned char b)
{
    return ((b & 0xC0) != 0x80) + (b >= 0xF0);
}

// What text is made of: UTF-16 code units, and line ends.
struct Counts
{
    qsizetype units = 0;
    qsizetype lineEnds = 0;
};

// Counted in blocks of a fixed size, which the compiler reads many bytes at a time (a block
// counts at most 128 units).
inline Counts countsOf(const char *bytes, qsizetype count)
{
    constexpr int Block = 64;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    Counts counts;
    qsizetype i = 0;
    for (; i + Block <= count; i += Block) {
        unsigned char units = 0;
        unsigned char lineEnds = 0;
        for (int k = 0; k < Block; ++k) {
            units += unitsOf(p[i + k]);
            lineEnds += p[i + k] == '\n';
        }
        counts.units += units;
        counts.lineEnds += lineEnds;
    }
    for (; i < count; ++i) {
        counts.units += unitsOf(p[i]);
        counts.lineEnds += p[i] == '\n';
    }
    return counts;
}

// How many UTF-16 code units the valid UTF-8 bytes make.
inline qsizetype utf16Length(const char *bytes, qsizetype count)
{
    return countsOf(bytes, count).units;
}

} // namespace Utf8
