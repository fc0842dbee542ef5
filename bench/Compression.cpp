/*
 * Times each candidate compressor on two texts made from one realistic stream, the transcript and
 * the raw log. A codec is a name with two functions, so one routine measures zstd and LZ4 alike.
 * It cuts a text into chunks, packs them all, then unpacks each into its own place in one buffer.
 * That buffer must equal the text before the ratio and the speeds are worked out.
 */
#include "Compression.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "logview/LineStore.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

using namespace Qt::StringLiterals;

namespace {

struct Codec
{
    QString name;
    std::function<QByteArray(QByteArrayView)> compress;
    // The last argument is the unpacked size. The caller works it out from the chunk's position,
    // as the codec does not store it beside the packed bytes.
    std::function<void(QByteArrayView, char *, qsizetype)> decompress;
};

Codec zstdAt(int level)
{
    return {u"zstd, level %1"_s.arg(level),
            [level](QByteArrayView in) {
                // The bound is the most zstd can need for this input, so a chunk that does not
                // shrink still fits. The resize then cuts the buffer to the size zstd returns.
                QByteArray out(qsizetype(ZSTD_compressBound(in.size())), Qt::Uninitialized);
                out.resize(
                    qsizetype(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level)));
                return out;
            },
            [](QByteArrayView in, char *out, qsizetype size) {
                ZSTD_decompress(out, size, in.data(), in.size());
            }};
}

Codec lz4(bool high)
{
    return {high ? u"LZ4 HC, level 9"_s : u"LZ4"_s,
            [high](QByteArrayView in) {
                QByteArray out(LZ4_compressBound(int(in.size())), Qt::Uninitialized);
                // LZ4 takes its sizes as int, which a chunk of the store fits easily.
                const int size = high
                    ? LZ4_compress_HC(in.data(), out.data(), int(in.size()), int(out.size()), 9)
                    : LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
                out.resize(size);
                return out;
            },
            [](QByteArrayView in, char *out, qsizetype size) {
                LZ4_decompress_safe(in.data(), out, int(in.size()), int(size));
            }};
}

CodecFigures measure(const Codec &codec, const QString &box, const QByteArray &text)
{
    // As the log boxes keep it.
    constexpr qsizetype Chunk = LineStore::ChunkSize;
    CodecFigures f {codec.name, box, text.size() / 1e6};
    QList<QByteArray> packed;
    const double compressSeconds = seconds([&] {
        // The last chunk takes what is left: 600,000 bytes give two chunks of 262,144 and one of
        // 75,712.
        for (qsizetype at = 0; at < text.size(); at += Chunk)
            packed.append(codec.compress(
                QByteArrayView(text).sliced(at).first(qMin(Chunk, text.size() - at))));
    });
    qsizetype packedBytes = 0;
    for (const QByteArray &p : packed)
        packedBytes += p.size();
    // Into memory already touched, as the store's cache is: a fresh page costs more than
    // decompressing into it.
    QByteArray back(text.size(), '\0');
    double decompressSeconds = 0;
    for (qsizetype i = 0; i < packed.size(); ++i) {
        // Packed chunk i began at i * Chunk, so the list must keep the order of the text.
        const qsizetype at = i * Chunk;
        // Each chunk is timed alone, since the sum gives the speed and the largest gives the
        // longest wait for one chunk.
        const double s = seconds(
            [&] { codec.decompress(packed[i], back.data() + at, qMin(Chunk, text.size() - at)); });
        decompressSeconds += s;
        f.chunkDecompressMs = qMax(f.chunkDecompressMs, s * 1e3);
    }
    if (back != text)
        qFatal("%s did not give back the text.", qPrintable(codec.name));
    f.ratio = double(text.size()) / double(packedBytes);
    f.compressMBps = f.megabytes / compressSeconds;
    f.decompressMBps = f.megabytes / decompressSeconds;
    return f;
}

} // namespace

QList<CodecFigures> measureCompression(qsizetype lines)
{
    const OneProcessor pinned;
    const Stream s = makeRealisticStream(lines);
    const QByteArray transcript = s.transcript.toUtf8();
    const QByteArray rawLog = rawLogText(s.bytes).toUtf8();
    QList<CodecFigures> figures;
    // Negative zstd levels give up ratio for speed, so -2 stands on the fast side of level 1.
    for (const Codec &codec :
         {lz4(false), lz4(true), zstdAt(-2), zstdAt(1), zstdAt(3), zstdAt(6)}) {
        figures.append(measure(codec, u"transcript"_s, transcript));
        figures.append(measure(codec, u"raw log"_s, rawLog));
    }
    return figures;
}
