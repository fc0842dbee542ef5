// The decoder's hot parts written with Qt's own calls (QByteArrayView::isValidUtf8, a stateless
// QStringDecoder) instead of by hand, for the benchmark that shows what the hand-written ones in
// chat/TextDecoder.cpp gain on the inbound path. Same header, same results.

#include "chat/TextDecoder.h"
#include "chat/Windows1252.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

char16_t *copyUtf8(QStringDecoder &utf8, QByteArrayView bytes, char16_t *out)
{
    return reinterpret_cast<char16_t *>(utf8.appendToBuffer(reinterpret_cast<QChar *>(out), bytes));
}

// Bytes in the valid UTF-8 character that the bytes start with, 0 when they start none: ASCII
// at once, any other character by its lead byte's length, checked by Qt.
qsizetype characterLength(QByteArrayView bytes)
{
    const auto lead = static_cast<unsigned char>(bytes.front());
    if (lead < 0x80)
        return 1;
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > bytes.size())
        return 0;
    return bytes.first(length).isValidUtf8() ? length : 0;
}

const unsigned char *bytesOf(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

} // namespace

namespace TextDecoder {

bool isValidUtf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

qsizetype validUtf8Prefix(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return bytes.size();
    // Character by character up to the first byte that starts none.
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = characterLength(bytes.sliced(at));
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

bool isPrintableAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    // A lead byte among the last three whose sequence the data ends inside, and that the
    // smallest bytes it allows would make whole.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((lead & 0xC0) == 0x80)
            continue;
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length <= back)
            return 0;
        QByteArray completed = bytes.last(back).toByteArray();
        completed += char(back > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80);
        completed += QByteArray(length - back - 1, char(0x80));
        return completed.isValidUtf8() ? back : 0;
    }
    return 0;
}

Encoding detect(QByteArrayView bytes)
{
    if (isPrintableAscii(bytes))
        return Encoding::PrintableAscii;
    return bytes.isValidUtf8() ? Encoding::Utf8 : Encoding::Mixed;
}

char16_t *write(char16_t *out, QByteArrayView bytes)
{
    // Decoded whole first; bytes that break UTF-8 (nearly never any) have it written again over
    // what the first pass made of them.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    char16_t *const end = copyUtf8(utf8, bytes, out);
    if (!utf8.hasError())
        return end;
    // Valid UTF-8 runs as UTF-8, each byte between them as Windows-1252.
    while (!bytes.isEmpty()) {
        const qsizetype valid = validUtf8Prefix(bytes);
        out = copyUtf8(utf8, bytes.first(valid), out);
        if (valid < bytes.size())
            out = Windows1252::copy(bytesOf(bytes) + valid, bytesOf(bytes) + valid + 1, out);
        bytes = bytes.sliced(qMin(valid + 1, bytes.size()));
    }
    return out;
}

} // namespace TextDecoder
