// Whole lines: each decoded by how its own bytes read (the hot parts are in Utf8FastPath.cpp).

#include "TextDecoder.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextDecoder {

void appendDecoded(QString &out, QByteArrayView bytes, Encoding encoding)
{
    const qsizetype at = out.size();
    // One unit per byte is the most needed: a three-byte character gives one unit, a four-byte one
    // two. Growing may move the buffer, so the pointer is taken afterwards.
    out.resize(at + bytes.size());
    auto *const begin = reinterpret_cast<char16_t *>(out.data());
    out.resize(write(begin + at, bytes, encoding) - begin);
}

QString decodeLine(QByteArrayView bytes)
{
    QString text;
    appendDecoded(text, bytes, detect(bytes));
    return text;
}

void encodeInto(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    // Three bytes per unit always suffice: a surrogate pair takes four bytes for its two units.
    // The last resize cuts off what stayed unused.
    out.resize(at + 3 * text.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(encoder.appendToBuffer(out.data() + at, text) - out.constData());
}

QString fromUtf8(QByteArrayView utf8)
{
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(utf8);
}

} // namespace TextDecoder
