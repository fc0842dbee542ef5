#pragma once

#include "ChunkPacking.h"
#include "Pages.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QEvent;
class QObject;

// The text of a log box, kept compactly: UTF-8 in chunks of about 256 KiB, lines joined by
// LF, with the places where lines start. Full chunks are kept compressed (a worker thread packs
// them; fast while chunks fill faster than it packs them small, small again once it is idle) and
// unpacked on demand into a small cache; the chunk being written stays plain. A plain chunk's
// index of its line starts (four bytes a line) is made as its lines are read: the window reads
// only the last lines of a flood, which are found from the chunk's end, so most chunks are packed
// without ever being indexed. Nothing is ever dropped. As in a text document, the text "a\n" is
// two lines, "a" and an empty last one, and text added later continues the last line.
//
// A line longer than a row (RowLength characters) is kept as rows, each a line of the store
// that the next continues (`continues`): laying out one row then costs what the row shows,
// however long the line. Such a row break is not a line end: the whole text, its offsets and
// every copy hold nothing there. A line no longer than a row is never broken; a longer one
// breaks after the first space past RowLength characters, else at the first place past a quarter
// more that does not split a character from its marks (a grapheme cluster boundary), and only
// past twice RowLength anywhere between two characters (no writing makes a cluster of hundreds of
// characters; stream-safe text keeps a run of marks to 30, and laying out one of thousands takes
// seconds).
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

    // How full chunks are packed: by the packer's workers (the boxes), small at once, fast at once
    // (and small when finishPacking() is called), or never.
    enum class Packing { InBackground, AtOnce, FastAtOnce, Never };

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

    qsizetype lineCount() const { return m_lineCount; }
    // The lines of the text, a long line once however many rows it takes.
    qsizetype textLineCount() const { return m_lineCount - qsizetype(m_rowBreaks.size()); }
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
        ChunkPacking::Codec codec = ChunkPacking::Codec::Small;
        qsizetype firstLine = 0; // the row its bytes start with; each of its rows ends with LF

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
    qsizetype size() const { return m_size - qsizetype(m_rowBreaks.size()); }
    qsizetype utf8Size() const;

    // Between a place in the whole text and a (line, column).
    qsizetype offsetOf(qsizetype line, qsizetype column) const;
    std::pair<qsizetype, qsizetype> positionOf(qsizetype offset) const;

    // What keeping the text takes: packed chunks, plain ones with their line index, the cache.
    qsizetype keptBytes() const;
    Packing packing() const { return m_packing; }
    qsizetype packedChunks() const;
    // Waits for the chunks the worker is packing, and keeps what it made; then packs small every
    // chunk packed fast. For tests and the benchmark: the window never waits for the worker.
    void finishPacking();
    // Chunks kept packed fast, not (yet) packed small.
    qsizetype packedFastChunks() const;

private:
    // A chunk's plain bytes: from the program's heap for the text (Pages::heap()), or the usual
    // allocator for chunks larger than its blocks or as small as tests make them.
    using Bytes = Pages::Bytes;

    struct Chunk
    {
        Bytes bytes; // plain, until packed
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
    };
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
    // The hand-over between this thread and the packer's worker, each part for one need:
    // - the packer's queue (`Packer::tryGive`): full chunks' jobs go to the worker; this thread
    //   never waits for its lock, and `m_toHandOver` keeps the jobs until a try succeeds;
    // - the inbox (`Inbox::mutex`, below): what the worker packed, until this thread keeps it
    //   (`keepPacked`); this thread only tries its lock;
    // - `Inbox::packing`: the chunks with the worker, which tells the worker to hurry and this
    //   thread to pack one itself, and, with `Inbox::allDone`, lets `finishPacking` (tests and
    //   the benchmark alone) wait for the worker;
    // - the notice to `m_notifier`: the worker tells this thread once that packed chunks
    //   wait (when `Inbox::done` was empty), however many it packs before this thread takes
    //   them; and `Inbox::made`, which the next append reads to keep them sooner;
    // - the retry (`tryAgainSoon`): a try that found a lock held is made again by the next
    //   append, or in a millisecond if none comes.
    //
    // What the worker and this thread share, each member under the rule beside it. No thread
    // waits for what another thread writes outside `mutex`: a notice cannot be lost. This thread
    // never waits for the lock (the worker may hold it); it tries again.
    struct Inbox
    {
        std::mutex mutex;
        // Waited on with `mutex` (finishPacking alone), until `packing` is 0.
        std::condition_variable allDone;
        // Chunks handed to the worker and not yet done: counted up by this thread, the one that
        // waits for it to fall, as it hands a chunk over; counted down by the job under `mutex`,
        // with the notice of `allDone`. Read without the lock as a measure of how far behind
        // the workers are.
        std::atomic<int> packing = 0;
        // Under `mutex`: what the worker packed, until this thread takes it all (and so empties
        // it, under the same lock).
        std::vector<std::pair<std::uint32_t, ChunkPacking::Packed>> done;
        // How many chunks the worker has put into `done`, ever: written under `mutex` by the jobs
        // alone, never set back. This thread reads it without the lock only to know that
        // `done` may hold more than it took (`m_madeKept`, read under the lock as it took).
        std::atomic<std::uint64_t> made = 0;
        // Under `mutex`: the notice the job that makes `done` hold something posts to
        // `m_notifier`, made by this thread while `done` is empty (none without a notifier).
        std::unique_ptr<QEvent> notice;
        // Under `mutex`. The store is gone: its chunks wait here for the jobs that still read
        // them, and go with the last (this is shared by the store and its jobs).
        bool closed = false;
        std::vector<Chunk> orphans;
    };
    struct Unpacked
    {
        std::uint32_t chunk = UINT32_MAX;
        Bytes bytes;
        std::uint32_t capacity = 0;
        std::vector<std::uint32_t> starts;
        std::uint64_t lastRead = 0; // the store's read count when it was last read
    };
    static constexpr int CacheSize = 3;
    // More chunks than this waiting for the workers (besides one being packed by each): they
    // pack them fast.
    static constexpr int HurryAfter = 2;

    // A row break: the line `line` continues the one before it. Where it starts in the text as
    // kept (row breaks' LFs included), in UTF-16 code units and in UTF-8 bytes.
    struct RowBreak
    {
        qsizetype line;
        qsizetype start;
        qsizetype byte;
    };

    bool leaveChunksToJobs();
    void appendBytes(QByteArrayView text);
    void appendInRows(QByteArrayView text);
    bool rowsFit(QByteArrayView text) const;
    void breakRow();
    char32_t lastCharacter() const;
    // The row breaks of the lines from `first` to `last`.
    std::pair<const RowBreak *, const RowBreak *> rowBreaks(qsizetype first, qsizetype last) const;
    qsizetype storedOffsetOf(qsizetype line, qsizetype column) const;
    void copyIn(QByteArrayView piece);
    void startChunk(qsizetype room);
    Bytes newChunk(std::uint32_t capacity);
    void letGo(Chunk &chunk);
    void pack(std::uint32_t chunk);
    template<typename Work> void giveWorker(std::uint32_t chunk, Work work);
    void repackWhenIdle();
    void handOver();
    void keepPacked(bool wait = false);
    void tryAgainSoon();
    std::unique_ptr<QObject> makeNotifier();
    void readyNotice();
    void catchUp();
    void waitForWorker();

    Line lineAt(qsizetype index) const;
    Open open(std::uint32_t chunk) const;
    bool isCached(std::uint32_t chunk) const;
    // Where the chunk's line `index` starts.
    std::uint32_t lineStart(const Open &chunk, std::uint32_t index) const;
    std::uint32_t indexedStart(const Chunk &chunk, std::uint32_t index) const;
    void indexUpTo(const Chunk &chunk, std::uint32_t index) const;
    // Adds the start of the line after each LF in bytes [from, end) to `starts`, until it holds
    // `count`; gives back where the search stopped.
    static std::uint32_t addStarts(const char *bytes, std::uint32_t from, std::uint32_t end,
                                   std::vector<std::uint32_t> &starts, std::size_t count);
    std::uint32_t startFromEnd(const Chunk &chunk, std::uint32_t index) const;
    // Every line start of the chunk, read plain or unpacked.
    const std::vector<std::uint32_t> &allStarts(const Open &chunk) const;
    // A line's first byte and its length in bytes, without its LF, in its open chunk.
    std::pair<std::uint32_t, std::uint32_t> span(const Open &chunk, Line line) const;

    std::vector<Chunk> m_chunks;
    qsizetype m_lineCount = 1;
    qsizetype m_size = 0; // row breaks' LFs included
    qsizetype m_bytes = 0;
    qsizetype m_rowLength;
    std::vector<RowBreak> m_rowBreaks;
    qsizetype m_lastLineStart = 0; // where the last line starts in the whole text
    qsizetype m_chunkSize;
    Packing m_packing;
    std::shared_ptr<Inbox> m_inbox;
    std::shared_ptr<ChunkPacking::Packer> m_packer; // the program's, held while packing
    std::unique_ptr<QObject> m_notifier; // takes the worker's news on this thread
    std::vector<ChunkPacking::Job> m_toHandOver; // full chunks not yet given to the worker
    std::vector<std::uint32_t> m_packedFast; // chunks packed fast, to be packed small
    std::uint64_t m_madeKept = 0; // Inbox::made when this thread last emptied Inbox::done
    bool m_tryingAgain = false;
    // Plain chunks let go once packed, kept for the next chunks: a new chunk then takes no
    // fresh memory, and none is given back while the window runs.
    std::vector<Bytes> m_spare;
    // Their line indexes too, emptied: a chunk's index then grows without fresh memory.
    std::vector<std::vector<std::uint32_t>> m_spareStarts;
    static constexpr std::size_t MaxSpare = 4;
    mutable Unpacked m_cache[CacheSize];
    mutable std::uint64_t m_reads = 0;
    // The starts of the last lines of the chunk being written, the last first, as found from its
    // end; kept until lines come. The last m_fromEndLines (1024 in chunks of the usual size) are
    // never indexed from the chunk's start.
    mutable std::vector<std::uint32_t> m_fromEnd;
    std::uint32_t m_fromEndLines;
};
