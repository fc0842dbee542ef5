#pragma once

#include <QByteArrayView>

// The parser's searches. Its fields are a few bytes long, shorter than a library call is
// worth: plain loops (bench/RESULTS.md shows what they gain on the inbound path; the benchmark
// builds the parser with Qt's own calls instead, bench/qt/ByteSearchQt.cpp).
namespace ByteSearch {

qsizetype indexOf(QByteArrayView line, char c, qsizetype from);
qsizetype lastIndexOf(QByteArrayView line, char c);

} // namespace ByteSearch
