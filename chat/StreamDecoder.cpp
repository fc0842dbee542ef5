// The raw log's decoder: what it holds back at the end of an arrival (a CR that may be half of a
// CR LF, the start of a UTF-8 character), the arrival as UTF-8, and what is left when the
// connection ends.

#include "TextDecoder.h"

qsizetype StreamDecoder::heldBackTail(QByteArrayView bytes)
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

void StreamDecoder::push(QByteArrayView bytes, QByteArray &out)
{
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = m_held + bytes.toByteArray();
        bytes = joined;
    }
    const qsizetype cut = heldBackTail(bytes);
    QByteArrayView text = bytes.chopped(cut);
    // The bytes are the text up to a line that breaks UTF-8, which is read on its own, as
    // 8-bit text (nearly always, there is none).
    for (;;) {
        const qsizetype valid = TextDecoder::validUtf8Prefix(text);
        if (valid == text.size()) {
            out += text;
            break;
        }
        const qsizetype lineStart = text.first(valid).lastIndexOf('\n') + 1;
        const qsizetype lf = text.indexOf('\n', valid);
        const qsizetype lineEnd = lf < 0 ? text.size() : lf + 1;
        out += text.first(lineStart);
        TextDecoder::appendUtf8(
            out, TextDecoder::decodeLine(text.sliced(lineStart, lineEnd - lineStart)));
        text = text.sliced(lineEnd);
    }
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
