// What both ways of decoding share: appending, whole lines, and what a stream holds back.

#include "TextDecoder.h"

namespace TextDecoder {

void appendDecoded(QString &out, QByteArrayView bytes, Encoding encoding)
{
    const qsizetype at = out.size();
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

} // namespace TextDecoder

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

QString StreamDecoder::flush()
{
    const QString text = TextDecoder::decodeLine(m_held);
    m_held.clear();
    return text;
}
