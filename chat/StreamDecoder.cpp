// The raw log's decoder: what it holds back at the end of an arrival (a CR that may be half of a
// CR LF, the start of a UTF-8 character), the arrival as UTF-8, and what is left when the
// connection ends.

#include "TextDecoder.h"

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
    const QByteArrayView text = bytes.chopped(cut);
    // Valid UTF-8 as it came; from the first byte that breaks it (nearly always, there is none)
    // on, read character by character, as a line is.
    const qsizetype valid = TextDecoder::validUtf8Prefix(text);
    out += text.first(valid);
    if (valid < text.size())
        TextDecoder::appendUtf8(out, TextDecoder::decodeLine(text.sliced(valid)));
    m_held = bytes.last(cut).toByteArray();
}

QString StreamDecoder::push(QByteArrayView bytes)
{
    QByteArray text;
    push(bytes, text);
    return TextDecoder::fromUtf8(text);
}

QString StreamDecoder::flush()
{
    const QString text = TextDecoder::decodeLine(m_held);
    m_held.clear();
    return text;
}
