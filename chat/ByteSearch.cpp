/*
 * Plain linear scans from either end of a byte view, giving -1 when the byte is absent.
 */
#include "ByteSearch.h"

namespace ByteSearch {

qsizetype indexOf(QByteArrayView line, char c, qsizetype from)
{
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == c)
            return i;
    }
    return -1;
}

qsizetype lastIndexOf(QByteArrayView line, char c)
{
    // An empty line starts at -1, so the loop is skipped.
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        if (line[i] == c)
            return i;
    }
    return -1;
}

} // namespace ByteSearch
