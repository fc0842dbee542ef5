#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The text of a log box, kept compactly: UTF-8 in chunks of about a mebibyte, lines joined by
// LF, and an index of where each line starts. A line costs its bytes and eight more; nothing is
// ever dropped. As in a text document, the text "a\n" is two lines, "a" and an empty last one,
// and text added later continues the last line.
//
// Positions and lengths are in UTF-16 code units, as in QString.
class LineStore
{
public:
    static constexpr qsizetype ChunkSize = 1024 * 1024;

    // A smaller chunk size is for tests, which reach the chunks' ends with little text.
    explicit LineStore(qsizetype chunkSize = ChunkSize);

    // The text is whole characters: a surrogate pair is never split between two appends.
    void append(QStringView text);

    qsizetype lineCount() const { return m_starts.size(); }
    QString line(qsizetype index) const;
    QByteArrayView lineUtf8(qsizetype index) const;
    qsizetype lineLength(qsizetype index) const;

    // The whole text: every line, joined by LF.
    QString text() const;
    // From (fromLine, fromColumn) up to (toLine, toColumn), lines joined by LF.
    QString text(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                 qsizetype toColumn) const;

    // The same range as UTF-8, read straight from the chunks.
    QByteArray utf8(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                    qsizetype toColumn) const;

    // Its length as text, line ends included.
    qsizetype size() const { return m_size; }
    qsizetype utf8Size() const;

    // Between a place in the whole text and a (line, column).
    qsizetype offsetOf(qsizetype line, qsizetype column) const;
    std::pair<qsizetype, qsizetype> positionOf(qsizetype offset) const;

private:
    struct Unmap
    {
        std::size_t size = 0;
        void operator()(char *p) const;
    };
    using Bytes = std::unique_ptr<char[], Unmap>;
    static Bytes allocate(qsizetype capacity);

    struct Chunk
    {
        Bytes bytes;
        std::uint32_t used = 0;
        std::uint32_t capacity = 0;
        qsizetype sizeBefore = 0; // the text's length before the chunk's first byte
    };
    struct Start
    {
        std::uint32_t chunk;
        std::uint32_t offset;
    };
    // The line starts. A deque grows without ever copying what it holds, which for a week of
    // lines would be tens of megabytes at a time.
    using Starts = std::deque<Start>;

    void encodeIn(QStringView piece);
    void startChunk(qsizetype room);
    const char *lineBegin(qsizetype index) const;
    qsizetype lineBytes(qsizetype index) const;

    std::vector<Chunk> m_chunks;
    Starts m_starts;
    qsizetype m_size = 0;
    qsizetype m_lastLineStart = 0; // where the last line starts in the whole text
    qsizetype m_chunkSize;
};
