#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// Between text and the UTF-8 the store keeps.
namespace Utf8 {

// Appends the text as UTF-8 to `out`; a lone surrogate becomes U+FFFD, one code unit for one.
inline void encodeInto(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * text.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(encoder.appendToBuffer(out.data() + at, text) - out.constData());
}

// Appends valid UTF-8 to `out` as text, every character kept: a U+FEFF at the start (of a line,
// of a chunk) is text, not a byte order mark.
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

// UTF-16 code units in the valid UTF-8 bytes.
inline qsizetype utf16Length(const char *bytes, qsizetype size)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}

} // namespace Utf8
