#pragma once

#include <QList>
#include <QString>

// How well and how fast each candidate compressor keeps the text of the two boxes: the
// realistic stream's transcript and raw log as UTF-8, cut into the store's chunks (256 KiB), each
// chunk compressed and decompressed on its own, on the benchmark's processor.
struct CodecFigures
{
    QString codec;
    QString box; // "transcript" or "raw log"
    double megabytes = 0; // of text
    double ratio = 0; // text bytes over compressed bytes
    double compressMBps = 0;
    double decompressMBps = 0;
    double chunkDecompressMs = 0; // one chunk, the longest
};

QList<CodecFigures> measureCompression(qsizetype lines);
