#pragma once

#include <QByteArrayView>

// The parser's searches. Its fields are a few bytes long, shorter than a library call is
// worth: plain loops (bench/RESULTS.md shows what they gain on the inbound path; the benchmark
// builds the parser with Qt's own calls instead, VELLBOT_QT_SEARCH).
namespace ByteSearch {

#if defined(VELLBOT_QT_SEARCH)
inline qsizetype indexOf(QByteArrayView line, char c, qsizetype from)
{
    return line.indexOf(c, from);
}

inline qsizetype lastIndexOf(QByteArrayView line, char c)
{
    return line.lastIndexOf(c);
}
#else
inline qsizetype indexOf(QByteArrayView line, char c, qsizetype from)
{
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == c)
            return i;
    }
    return -1;
}

inline qsizetype lastIndexOf(QByteArrayView line, char c)
{
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        if (line[i] == c)
            return i;
    }
    return -1;
}
#endif

} // namespace ByteSearch
