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

// Valid UTF-8 as text, every character kept: a U+FEFF at the start is text, not a byte order
// mark.
inline QString decode(QByteArrayView utf8)
{
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(utf8);
}

} // namespace Utf8
