#pragma once

#include "ChunkPacking.h"
#include "Pages.h"
#include "SpareChunks.h"
#include "UnpackedCache.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The text as a store keeps it: UTF-8 in chunks, lines joined by LF (a row break's LF is one of
// them), with the places where lines start. A line is never split between chunks: the unfinished
// last one moves to the next chunk when the one it is in is full. A plain chunk's index of its
// line starts (four bytes a line) is made as its lines are read; the last lines of the chunk
// being written are found from its end, so that a chunk a flood fills need never be indexed. A
// full chunk may be kept packed instead of plain, and is then read from a cache of unpacked
// copies. Lengths and places of the text are in UTF-16 code units, as in QString.
class ChunkedText
{
public:
    struct Chunk
    {
        Pages::Bytes bytes; // plain, until packed
        ChunkPacking::Packed packed;
        // While plain: where its lines start, as far as its bytes before `searched` tell (made as
        // the lines are read).
        mutable std::vector<std::uint32_t> starts;
        std::uint32_t used = 0;
        std::uint32_t capacity = 0;
        qsizetype sizeBefore = 0; // the text's length before the chunk's first byte
        qsizetype firstLine = 0; // the line it starts with
        std::uint32_t lines = 1; // the lines that start in it
        std::uint32_t lastStart = 0; // where its last line starts
        mutable std::uint32_t searched = 0;
        qsizetype bytesBefore = 0; // the text's bytes before its first byte
        // The text its lines came from, and the bytes of it they came from (from `sourceFrom` up
        // to `sourceTo`): its reference, when it is packed against one (`packed.referenced`).
        std::shared_ptr<const ChunkedText> source {};
        qsizetype sourceFrom = 0;
        qsizetype sourceTo = 0;

        bool isPacked() const { return !bytes && packed.bytes; }
        // Up to MaxReference bytes of the source, the last.
        qsizetype referenceFrom() const { return std::max(sourceFrom, sourceTo - MaxReference); }
    };
    // A reference longer than this is cut to its end: zstd reads a prefix as far back as its
    // window reaches (2 MiB at level 3), and indexes all of it for each chunk.
    static constexpr qsizetype MaxReference = 1024 * 1024;
    // A chunk's text and line starts, plain or unpacked.
    struct Open
    {
        const char *bytes;
        std::uint32_t used;
        const std::vector<std::uint32_t> *starts;
        const Chunk *plain; // the chunk, read plain: its index is made as it is read
    };
    struct Line
    {
        std::uint32_t chunk;
        std::uint32_t index; // among the chunk's lines
    };

    // The first chunk is made by the first text: an empty text takes no memory.
    explicit ChunkedText(qsizetype chunkSize);

    qsizetype chunkSize() const { return m_chunkSize; }
    qsizetype lineCount() const { return m_lineCount; }
    qsizetype size() const { return m_size; }
    qsizetype utf8Size() const { return m_bytes; }
    qsizetype lastLineLength() const { return m_size - m_lastLineStart; }
    // The last line's bytes so far.
    qsizetype lastLineBytes() const;
    // The last line's last character; the line is not empty.
    char32_t lastCharacter() const;

    // How much of `text` goes into the last chunk now: all of it, or the whole lines that fit.
    qsizetype fitting(QByteArrayView text) const;
    // Writes what fits, and counts the lines it starts.
    void copyIn(QByteArrayView piece);
    // Makes room for `room` more bytes after the unfinished last line, which moves along; gives
    // the chunk it left full, which is to be packed.
    std::optional<std::uint32_t> startChunk(qsizetype room);

    std::uint32_t chunkCount() const { return std::uint32_t(m_chunks.size()); }
    const Chunk &chunk(std::uint32_t index) const { return m_chunks[index]; }
    Line lineAt(qsizetype index) const;
    Open open(std::uint32_t chunk) const;
    bool isCached(std::uint32_t chunk) const { return m_cache.holds(chunk); }
    // Where the chunk's line `index` starts.
    std::uint32_t lineStart(const Open &chunk, std::uint32_t index) const;
    // A line's first byte and its length in bytes, without its LF, in its open chunk.
    std::pair<std::uint32_t, std::uint32_t> span(const Open &chunk, Line line) const;
    // The line's bytes, without its LF.
    QByteArrayView lineBytes(qsizetype line) const;
    // Where (line, column) is, as (chunk, byte).
    std::pair<std::uint32_t, std::uint32_t> place(qsizetype line, qsizetype column) const;

    // Between a place in the whole text and a (line, column).
    qsizetype offsetOf(qsizetype line, qsizetype column) const;
    std::pair<qsizetype, qsizetype> positionOf(qsizetype offset) const;

    // Keeps the full chunk packed: its plain bytes, if it still has them, go.
    void keepPacked(std::uint32_t chunk, ChunkPacking::Packed packed);
    // Empty, as new; the memory of its plain chunks is kept for the text that comes next.
    void clear();
    // The spare memory of `other`, which goes on as it is, for this one.
    void takeSpares(ChunkedText &other);

    // The text of the last chunk came from the bytes `from` to `to` of `source` (which only grows
    // at its end, as a text does: bytes it has never change).
    void addSource(const std::shared_ptr<const ChunkedText> &source, qsizetype from, qsizetype to);
    // The chunk's reference, on this thread: its source's bytes, read through the source's cache;
    // empty when the chunk has no source. `out` keeps its memory for the next.
    std::string_view reference(const Chunk &chunk, std::vector<char> &out) const;
    // The same for a reader apart from the store (a worker): what the bytes of this text from
    // `from` to `to` are kept in, packed chunks shared and plain bytes copied.
    ChunkPacking::Slices slices(qsizetype from, qsizetype to) const;
    // The bytes from `from` to `to`, written to `out`.
    void readBytes(qsizetype from, qsizetype to, char *out) const;

    // Packed chunks, plain ones with their line index, spare ones and the cache.
    qsizetype keptBytes() const;
    qsizetype packedChunks() const;
    qsizetype packedFastChunks() const;
    qsizetype packedHardChunks() const;

private:
    std::uint32_t indexedStart(const Chunk &chunk, std::uint32_t index) const;
    void indexUpTo(const Chunk &chunk, std::uint32_t index) const;
    std::uint32_t startFromEnd(const Chunk &chunk, std::uint32_t index) const;
    // Every line start of the chunk, read plain or unpacked.
    const std::vector<std::uint32_t> &allStarts(const Open &chunk) const;
    void letGo(Chunk &chunk);
    std::uint32_t chunkAtByte(qsizetype byte) const;

    std::vector<Chunk> m_chunks;
    qsizetype m_lineCount = 1;
    qsizetype m_size = 0;
    qsizetype m_bytes = 0;
    qsizetype m_lastLineStart = 0; // where the last line starts in the whole text
    qsizetype m_chunkSize;
    SpareChunks m_spares;
    mutable UnpackedCache m_cache;
    mutable std::vector<char> m_reference; // a chunk's reference, read to unpack it
    // The starts of the last lines of the chunk being written, the last first, as found from its
    // end; kept until lines come. The last m_fromEndLines (1024 in chunks of the usual size) are
    // never indexed from the chunk's start.
    mutable std::vector<std::uint32_t> m_fromEnd;
    std::uint32_t m_fromEndLines;
};
