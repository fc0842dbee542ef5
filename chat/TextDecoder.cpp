// Whole lines: each decoded by how its own bytes read (the hot parts are in Utf8FastPath.cpp).

#include "TextDecoder.h"

namespace TextDecoder {

void appendDecoded(QString &out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    auto *const begin = reinterpret_cast<char16_t *>(out.data());
    out.resize(write(begin + at, bytes) - begin);
}

QString decodeLine(QByteArrayView bytes)
{
    QString text;
    appendDecoded(text, bytes);
    return text;
}

} // namespace TextDecoder
