// The raw log's decoder: what it holds back at the end of an arrival (a CR that may be half of a
// CR LF, the start of a UTF-8 character), the arrival as UTF-8, and what is left when the
// connection ends.

#include "StreamDecoder.h"

#include "TextDecoder.h"
#include "Windows1252.h"
#include "core/Utf8.h"

qsizetype StreamDecoder::heldBackTail(QByteArrayView bytes)
{
    if (bytes.endsWith('\r'))
        return 1;
    return TextDecoder::incompleteUtf8Tail(bytes);
}

void StreamDecoder::push(QByteArrayView bytes, QByteArray &out)
{
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = m_held + bytes.toByteArray();
        bytes = joined;
    }
    const qsizetype cut = heldBackTail(bytes);
    QByteArrayView text = bytes.chopped(cut);
    // Valid UTF-8 as it came; a byte that breaks it (nearly always, there is none) as its
    // Windows-1252 character, and the valid UTF-8 after it as it came again.
    for (;;) {
        const qsizetype valid = TextDecoder::validUtf8Prefix(text);
        out += text.first(valid);
        if (valid == text.size())
            break;
        char16_t stray;
        const auto *byte = reinterpret_cast<const unsigned char *>(text.data() + valid);
        Windows1252::copy(byte, byte + 1, &stray);
        Utf8::encodeInto(out, QStringView(&stray, 1));
        text = text.sliced(valid + 1);
    }
    m_held = bytes.last(cut).toByteArray();
}

QString StreamDecoder::push(QByteArrayView bytes)
{
    QByteArray text;
    push(bytes, text);
    return Utf8::decode(text);
}

QString StreamDecoder::flush()
{
    const QString text = TextDecoder::decodeLine(m_held);
    m_held.clear();
    return text;
}
