// The decoder's hot parts written with Qt's own calls (QByteArrayView::isValidUtf8, a stateless
// QStringDecoder) instead of by hand, for the benchmark that shows what the hand-written ones in
// chat/TextDecoder.cpp gain on the inbound path. Same header, same results.

#include "chat/TextDecoder.h"
#include "chat/Windows1252.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

char16_t *copyUtf8(QByteArrayView bytes, char16_t *out)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return reinterpret_cast<char16_t *>(utf8.appendToBuffer(reinterpret_cast<QChar *>(out), bytes));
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
    return bytes.isValidUtf8() ? Encoding::Utf8 : Encoding::Windows1252;
}

char16_t *write(char16_t *out, QByteArrayView bytes, Encoding encoding)
{
    if (encoding != Encoding::Windows1252 && bytes.isValidUtf8())
        return copyUtf8(bytes, out);
    return Windows1252::copy(bytesOf(bytes), bytesOf(bytes) + bytes.size(), out);
}

} // namespace TextDecoder

void StreamDecoder::push(QByteArrayView bytes, QString &out)
{
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = m_held + bytes.toByteArray();
        bytes = joined;
    }
    const qsizetype cut = heldBackTail(bytes);
    const QByteArrayView text = bytes.chopped(cut);
    const qsizetype at = out.size();
    out.resize(at + text.size());
    auto *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *end = begin + at;
    if (text.isValidUtf8()) {
        end = copyUtf8(text, end);
    } else {
        // Line by line, each read by its own bytes.
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype lf = text.indexOf('\n', from);
            const qsizetype to = lf < 0 ? text.size() : lf + 1;
            end = TextDecoder::write(end, text.sliced(from, to - from),
                                     TextDecoder::Encoding::Utf8);
            from = to;
        }
    }
    out.resize(end - begin);
    m_held = bytes.last(cut).toByteArray();
}
