// The raw log's decoder: what it holds back at the end of an arrival (a CR that may be half of a
// CR LF, the start of a UTF-8 character), and what is left when the connection ends. Its one
// pass over each arrival is in Utf8FastPath.cpp, with the other hot parts.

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

QString StreamDecoder::flush()
{
    const QString text = TextDecoder::decodeLine(m_held);
    m_held.clear();
    return text;
}
