// The parser's searches with Qt's own calls, for the benchmark's comparison.

#include "chat/ByteSearch.h"

namespace ByteSearch {

qsizetype indexOf(QByteArrayView line, char c, qsizetype from)
{
    return line.indexOf(c, from);
}

qsizetype lastIndexOf(QByteArrayView line, char c)
{
    return line.lastIndexOf(c);
}

} // namespace ByteSearch
