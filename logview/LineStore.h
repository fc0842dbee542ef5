#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChunkedText;
class PackingQueue;
class RowBreaks;
namespace ChunkPacking {
enum class Codec : std::uint8_t;
struct Slice;
} // namespace ChunkPacking

// The text of a log box, kept compactly: UTF-8 in chunks of about 256 KiB, lines joined by
// LF, with the places where lines start. Full chunks are kept compressed (small by the packer's
// workers, or fast by the store when they are far behind and small again once they are idle;
// hard once no chunk has filled for a second: ChunkPacking.h, PackingQueue.h) and unpacked on
// demand into a small cache; the chunk being written stays plain. A plain
// chunk's index of its line starts (four bytes a line) is made as its lines are read: the window
// reads only the last lines of a flood, which are found from the chunk's end, so most chunks are
// packed without ever being indexed. Nothing is dropped but by clear(). As in a text document,
// the text "a\n" is two lines, "a" and an empty last one, and text added later continues the last
// line.
//
// A line longer than a row (RowLength characters) is kept as rows, each a line of the store
// that the next continues (`continues`): laying out one row then costs what the row shows,
// however long the line. Such a row break is not a line end: the whole text, its offsets and
// every copy hold nothing there. A line no longer than a row is never broken; a longer one
// breaks after the first space past RowLength characters, else at a grapheme cluster boundary
// past a quarter more, and past twice RowLength anywhere (RowBreaker.h says why).
//
// A store may be packed against another whose text its own comes from (the transcript against the
// raw log): each full chunk is then packed with the bytes of the other store that came in while
// it filled as zstd's reference, and unpacked with them, read through the other's cache. What the
// other keeps of them stays as long as a chunk needs it, whatever becomes of that store.
//
// Positions and lengths are in UTF-16 code units, as in QString.
class LineStore
{
public:
    static constexpr qsizetype ChunkSize = 256 * 1024;
    // Rows break past this many characters; past a quarter more at a cluster boundary, past twice
    // as many anywhere.
    static constexpr qsizetype RowLength = 1024;
    // More full chunks than this waiting for the packer's workers (besides those they pack): the
    // next is packed fast at once, on the writing thread, so that a flood while every processor
    // is busy holds this many plain chunks at most.
    static constexpr int MaxWaiting = 8;

    // How full chunks are packed: by the packer's workers (the boxes), small at once, hard at
    // once, fast at once (and small when finishPacking() is called), or never.
    enum class Packing { InBackground, AtOnce, HardAtOnce, FastAtOnce, Never };

    // A smaller chunk size or row length is for tests, which reach the chunks' ends and the
    // rows' with little text.
    explicit LineStore(qsizetype chunkSize = ChunkSize, Packing packing = Packing::InBackground,
                       qsizetype rowLength = RowLength);
    ~LineStore();
    LineStore(const LineStore &) = delete;
    LineStore &operator=(const LineStore &) = delete;

    // The text is whole characters: a surrogate pair is never split between two appends.
    void append(QStringView text);
    // The same as valid UTF-8 (as a decoder makes it), kept as it comes. A writer that knows the
    // longest line of the text in bytes (between its line ends, its first and last piece
    // included) says so, and the store need not look for lines longer than a row; -1: it looks.
    void appendUtf8(QByteArrayView text, qsizetype longestLine = -1);

    // Empties the store, as a new one is; the memory of its plain chunks is kept for the text
    // that comes next.
    void clear();

    // From now on, what comes is packed against what `source` holds by then: each append is
    // taken to come from the text `source` got since the append before (with its unfinished last
    // line then), so `source` is written first. A store that is packed against another is no
    // source itself (nor is this store its own): those calls do nothing.
    void packAgainst(const LineStore &source);

    qsizetype lineCount() const;
    // The lines of the text, a long line once however many rows it takes.
    qsizetype textLineCount() const;
    QString line(qsizetype index) const;
    qsizetype lineLength(qsizetype index) const;
    // Whether the line is a row that continues the line before it, with no line end between.
    bool continues(qsizetype index) const;
    // The first and the last row of the line that the row `index` is part of.
    std::pair<qsizetype, qsizetype> rowsOf(qsizetype index) const;
    // The line of the text (counted as textLineCount counts) that the row `index` is part of.
    qsizetype textLineOf(qsizetype index) const;

    // The whole text: every line, joined by LF (rows joined by nothing).
    QString text() const;
    // From (fromLine, fromColumn) up to (toLine, toColumn), lines joined by LF (rows by nothing).
    QString text(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                 qsizetype toColumn) const;

    // The same range as UTF-8, read straight from the chunks: a packed chunk taken whole is
    // unpacked straight into it.
    QByteArray utf8(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                    qsizetype toColumn) const;
    // Every chunk's text in turn, a packed one unpacked into `scratch`: reading everything once,
    // the floor of what a copy of all of it costs.
    void readChunks(const std::function<void(QByteArrayView)> &take, QByteArray &scratch) const;

    // What a search reads of the store, apart from it: the whole lines from `fromLine` on (a
    // line's first row), each chunk's bytes as it keeps them, packed ones shared and plain text
    // copied. Read on any thread while the store goes on: the bytes stay while they are held.
    struct Piece
    {
        std::shared_ptr<const char[]> bytes;
        std::uint32_t size = 0; // plain
        std::uint32_t packedSize = 0; // 0: the bytes are plain
        ChunkPacking::Codec codec {}; // how the bytes are packed, when they are
        qsizetype firstLine = 0; // the row its bytes start with; each of its rows ends with LF
        // What the packed bytes were packed against, or with, when they were.
        std::shared_ptr<const std::vector<ChunkPacking::Slice>> reference {};
        std::shared_ptr<const std::string> dictionary {};

        // Its plain bytes: its own, or unpacked into `scratch`.
        const char *read(std::vector<char> &scratch) const;
    };
    struct Extract
    {
        std::vector<Piece> pieces;
        std::vector<qsizetype> rowBreaks; // the rows among them that continue the one before
        qsizetype fromLine = 0;
        qsizetype endLine = 0; // the first row not in it: the last line's, which may go on
    };
    Extract extract(qsizetype fromLine) const;

    // Its length as text, line ends included.
    qsizetype size() const;
    qsizetype utf8Size() const;

    // Between a place in the whole text and a (line, column).
    qsizetype offsetOf(qsizetype line, qsizetype column) const;
    std::pair<qsizetype, qsizetype> positionOf(qsizetype offset) const;

    // What keeping the text takes: packed chunks, plain ones with their line index, the cache.
    qsizetype keptBytes() const;
    Packing packing() const;
    qsizetype packedChunks() const;
    // Waits for the chunks the workers are packing, and keeps what they made; then packs small
    // every chunk packed fast. For tests: the window never waits for the workers.
    void finishPacking();
    // Chunks kept packed fast, not (yet) packed small.
    qsizetype packedFastChunks() const;
    // Chunks kept packed hard.
    qsizetype packedHardChunks() const;

private:
    struct Source;

    void appendBytes(QByteArrayView text);
    void appendInRows(QByteArrayView text);
    qsizetype storedOffsetOf(qsizetype line, qsizetype column) const;

    qsizetype m_rowLength;
    // The text as kept: a row break is an LF in it (ChunkedText.h). Shared with the chunks of
    // the stores packed against it, and with the packer's jobs that read it as the store goes.
    std::shared_ptr<ChunkedText> m_text;
    std::unique_ptr<RowBreaks> m_rows;
    // What the stores packed against this one see of it (its text, which clear() may replace);
    // made by the first.
    struct Link;
    mutable std::shared_ptr<Link> m_link;
    std::unique_ptr<Source> m_source; // the store this one is packed against, if any
    // Last: it leaves the text's chunks to the jobs that read them as the store goes.
    std::unique_ptr<PackingQueue> m_packing;
};
