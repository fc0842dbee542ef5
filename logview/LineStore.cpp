#include "LineStore.h"

#include "core/Utf8.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Utf8::Counts;
using Utf8::countsOf;
using Utf8::utf16Length;

// The byte at which `units` UTF-16 code units of the UTF-8 bytes end.
qsizetype utf8Offset(const char *bytes, qsizetype count, qsizetype units)
{
    qsizetype i = 0;
    for (; i < count && units > 0; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80)
            units -= 1 + (b >= 0xF0);
        while (i + 1 < count && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

// Whether a row may break between the two characters without splitting a grapheme cluster (the
// rules of UAX #29), told from these two characters alone: so a few boundaries are not taken
// (between two regional indicators, after a joiner or a virama), and no place that is not one.
bool clusterBoundary(char32_t before, char32_t after)
{
    const auto kind = [](char32_t c) {
        return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    };
    const int b = kind(before);
    const int a = kind(after);
    if (a == U_GCB_EXTEND || a == U_GCB_ZWJ || a == U_GCB_SPACING_MARK)
        return false;
    if (b == U_GCB_PREPEND || b == U_GCB_ZWJ || u_getCombiningClass(UChar32(before)) == 9)
        return false;
    if (b == U_GCB_REGIONAL_INDICATOR && a == U_GCB_REGIONAL_INDICATOR)
        return false;
    // Hangul syllables made of jamo.
    if (b == U_GCB_L && (a == U_GCB_L || a == U_GCB_V || a == U_GCB_LV || a == U_GCB_LVT))
        return false;
    if ((b == U_GCB_LV || b == U_GCB_V) && (a == U_GCB_V || a == U_GCB_T))
        return false;
    if ((b == U_GCB_LVT || b == U_GCB_T) && a == U_GCB_T)
        return false;
    return true;
}

// Whether no line of the bytes is longer than `limit` bytes, the first counting `run` bytes
// before them too. Sixteen bytes at a time, where the line ends of a block are its LFs' bits.
bool linesFit(const char *bytes, qsizetype size, qsizetype run, qsizetype limit)
{
    // Where the last LF was, before the bytes when the line started earlier.
    qsizetype lastLf = -run - 1;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Lines that end in the same block are shorter than the limit (at least sixteen).
    if (limit >= 16) {
        const __m128i lf = _mm_set1_epi8('\n');
        for (; i + 16 <= size; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf)));
            if (mask == 0) {
                if (i + 16 - lastLf - 1 > limit)
                    return false;
                continue;
            }
            if (i + __builtin_ctz(mask) - lastLf - 1 > limit)
                return false;
            lastLf = i + 31 - __builtin_clz(mask);
        }
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] == '\n') {
            if (i - lastLf - 1 > limit)
                return false;
            lastLf = i;
        }
    }
    return size - lastLf - 1 <= limit;
}

// Takes out of `text` (`size` long) the LFs of the row breaks [first, last), which stand before
// `where` of each less `base`; gives the size left.
template<typename Char, typename Break>
qsizetype dropRowBreaks(Char *text, qsizetype size, const Break *first, const Break *last,
                        qsizetype Break::*where, qsizetype base)
{
    if (first == last)
        return size;
    Char *to = text + ((*first).*where - 1 - base);
    for (const Break *b = first; b != last; ++b) {
        const qsizetype from = (*b).*where - base;
        const qsizetype end = b + 1 != last ? (*(b + 1)).*where - 1 - base : size;
        std::memmove(to, text + from, (end - from) * sizeof(Char));
        to += end - from;
    }
    return to - text;
}

} // namespace

// The first chunk is made by the first text: an empty box takes no memory for text.
LineStore::LineStore(qsizetype chunkSize, Packing packing, qsizetype rowLength)
    : m_rowLength(rowLength)
    , m_chunkSize(chunkSize)
    , m_packing(packing)
    , m_inbox(std::make_shared<Inbox>())
    , m_fromEndLines(std::uint32_t(std::max<qsizetype>(1, chunkSize / 256)))
{
    m_chunks.push_back({nullptr, {}, {0}, 0, 0, 0, 0});
    if (m_packing == Packing::InBackground) {
        m_packer = ChunkPacking::Packer::shared();
        if (QCoreApplication::instance())
            m_notifier = makeNotifier();
        readyNotice();
    }
}

// The worker may be reading chunks of this store: they go with the jobs that read them, not
// waited for. What the worker made for it is dropped.
LineStore::~LineStore()
{
    leaveChunksToJobs();
}

// Gives the chunks to the jobs that still read them, if any: they go with the last. What the
// worker made for this store is dropped. True when the jobs took them.
bool LineStore::leaveChunksToJobs()
{
    if (m_inbox->packing.load() == 0)
        return false;
    const std::lock_guard lock(m_inbox->mutex);
    m_inbox->orphans = std::move(m_chunks);
    m_inbox->done.clear();
    m_inbox->closed = true;
    return true;
}

// What the worker packs or packed and this thread has not kept yet is of the text that goes: it
// stays in the old inbox, which goes with the last job that holds it (jobs not yet handed over
// count there too, and go to the worker as before).
void LineStore::clear()
{
    if (!leaveChunksToJobs()) {
        for (Chunk &chunk : m_chunks) {
            if (chunk.bytes)
                letGo(chunk);
        }
    }
    m_inbox = std::make_shared<Inbox>();
    m_madeKept = 0;
    readyNotice();
    m_chunks.clear();
    m_chunks.push_back({nullptr, {}, {0}, 0, 0, 0, 0});
    m_lineCount = 1;
    m_size = 0;
    m_bytes = 0;
    m_rowBreaks.clear();
    m_lastLineStart = 0;
    m_packedFast.clear();
    for (Unpacked &entry : m_cache)
        entry.chunk = UINT32_MAX;
    m_fromEnd.clear();
}

// As UTF-8, with the encoder the decoder's text goes through: a lone surrogate, which a decoder
// never makes, becomes U+FFFD, one code unit for one.
void LineStore::append(QStringView text)
{
    QByteArray utf8;
    Utf8::encodeInto(utf8, text);
    appendUtf8(utf8);
}

void LineStore::appendUtf8(QByteArrayView text, qsizetype longestLine)
{
    catchUp();
    const Chunk &chunk = m_chunks.back();
    const bool known
        = longestLine >= 0 && qsizetype(chunk.used - chunk.lastStart) + longestLine <= m_rowLength;
    if (known || rowsFit(text))
        appendBytes(text);
    else
        appendInRows(text);
}

bool LineStore::rowsFit(QByteArrayView text) const
{
    // A character takes at least a byte: lines no longer than a row in bytes fit.
    const Chunk &chunk = m_chunks.back();
    return linesFit(text.data(), text.size(), chunk.used - chunk.lastStart, m_rowLength);
}

// The text a line at a time, each line that does not fit in its row a character at a time.
void LineStore::appendInRows(QByteArrayView text)
{
    const qsizetype slack = m_rowLength + m_rowLength / 4;
    const qsizetype cap = 2 * m_rowLength;
    const char *const end = text.data() + text.size();
    const char *written = text.data(); // what is appended already ends here
    const char *p = written;
    qsizetype run = m_size - m_lastLineStart;
    char32_t before = run > 0 ? lastCharacter() : 0;
    while (p < end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *const stop = lf ? lf : end;
        if (run + (stop - p) > m_rowLength) {
            while (p < stop) {
                const int bytes = Utf8::sequenceLength(static_cast<unsigned char>(*p));
                const char32_t c = Utf8::decodeCharacter(p, bytes);
                if (run >= m_rowLength
                    && (run >= cap
                        || (clusterBoundary(before, c) && (run >= slack || before == U' ')))) {
                    appendBytes({written, p - written});
                    breakRow();
                    written = p;
                    run = 0;
                }
                run += bytes == 4 ? 2 : 1;
                before = c;
                p += bytes;
            }
        }
        if (!lf)
            break;
        p = lf + 1;
        run = 0;
    }
    appendBytes({written, end - written});
}

void LineStore::breakRow()
{
    appendBytes("\n");
    m_rowBreaks.push_back({m_lineCount - 1, m_size, m_bytes});
}

// The last line's last character; the line is not empty.
char32_t LineStore::lastCharacter() const
{
    const Chunk &chunk = m_chunks.back();
    const char *const bytes = chunk.bytes.get();
    std::uint32_t at = chunk.used - 1;
    while (at > chunk.lastStart && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
        --at;
    return Utf8::decodeCharacter(bytes + at, int(chunk.used - at));
}

void LineStore::appendBytes(QByteArrayView text)
{
    while (!text.isEmpty()) {
        const Chunk &chunk = m_chunks.back();
        const qsizetype room = chunk.capacity - chunk.used;
        // What fits goes in now, as whole lines when it is not all of the text.
        qsizetype take = text.size();
        if (take > room)
            take = text.first(room).lastIndexOf('\n') + 1;
        if (take == 0) {
            startChunk(text.size());
            continue;
        }
        copyIn(text.first(take));
        text = text.sliced(take);
    }
}

// Writes the piece and counts the lines it starts; where they start is found when they are read.
void LineStore::copyIn(QByteArrayView piece)
{
    Chunk &chunk = m_chunks.back();
    std::memcpy(chunk.bytes.get() + chunk.used, piece.data(), piece.size());
    // Lengths are counted in UTF-16 code units, as in the text the store gives back.
    const qsizetype lastLf = piece.lastIndexOf('\n');
    const Counts head = countsOf(piece.data(), lastLf + 1);
    if (lastLf >= 0) {
        chunk.lines += std::uint32_t(head.lineEnds);
        chunk.lastStart = chunk.used + std::uint32_t(lastLf + 1);
        m_lastLineStart = m_size + head.units;
        m_fromEnd.clear();
    }
    chunk.used += std::uint32_t(piece.size());
    m_bytes += piece.size();
    m_lineCount = chunk.firstLine + chunk.lines;
    m_size += head.units + utf16Length(piece.data() + lastLf + 1, piece.size() - lastLf - 1);
}

// Makes room for `room` more bytes after the unfinished last line, which moves along, since a
// line is never split between chunks. The chunk it leaves is full, and is packed.
void LineStore::startChunk(qsizetype room)
{
    Chunk &old = m_chunks.back();
    const std::uint32_t open = old.lastStart;
    const std::uint32_t openBytes = old.used - open;
    m_fromEnd.clear();
    const auto capacity = std::uint32_t(std::max<qsizetype>(m_chunkSize, 2 * (openBytes + room)));
    Chunk next {newChunk(capacity), {}, {}, openBytes, capacity, old.sizeBefore, old.firstLine};
    if (!m_spareStarts.empty()) {
        next.starts = std::move(m_spareStarts.back());
        m_spareStarts.pop_back();
    }
    next.starts.push_back(0);
    if (openBytes > 0)
        std::memcpy(next.bytes.get(), old.bytes.get() + open, openBytes);
    if (open == 0) {
        // The chunk holds nothing but the unfinished line: it grows instead.
        old = std::move(next);
        return;
    }
    next.sizeBefore = m_lastLineStart;
    next.bytesBefore = old.bytesBefore + open;
    next.firstLine = m_lineCount - 1;
    // The old chunk ends with the LF before the line that moved.
    old.used = open;
    old.lines -= 1;
    if (old.searched >= open) {
        old.starts.pop_back();
        old.searched = open - 1;
    }
    m_chunks.push_back(std::move(next));
    pack(std::uint32_t(m_chunks.size() - 2));
}

LineStore::Line LineStore::lineAt(qsizetype index) const
{
    // Nearly every read is of the chunk being written.
    auto c = std::uint32_t(m_chunks.size() - 1);
    if (index < m_chunks.back().firstLine) {
        const auto after = std::upper_bound(
            m_chunks.begin(), m_chunks.end(), index,
            [](qsizetype line, const Chunk &chunk) { return line < chunk.firstLine; });
        c = std::uint32_t(after - m_chunks.begin() - 1);
    }
    return {c, std::uint32_t(index - m_chunks[c].firstLine)};
}

std::uint32_t LineStore::lineStart(const Open &chunk, std::uint32_t index) const
{
    if (index < chunk.starts->size())
        return (*chunk.starts)[index];
    // Only a plain chunk's index is made as it is read; an unpacked one is whole.
    return indexedStart(*chunk.plain, index);
}

// A line among the last of the chunk being written is found from the end, any other by indexing
// the chunk up to it.
std::uint32_t LineStore::indexedStart(const Chunk &chunk, std::uint32_t index) const
{
    if (&chunk == &m_chunks.back() && chunk.lines - index <= m_fromEndLines)
        return startFromEnd(chunk, index);
    indexUpTo(chunk, index);
    return chunk.starts[index];
}

void LineStore::indexUpTo(const Chunk &chunk, std::uint32_t index) const
{
    // Up to the LF that ends a full chunk: the line after it starts the next chunk.
    const std::uint32_t end = &chunk == &m_chunks.back() ? chunk.used : chunk.used - 1;
    chunk.searched = addStarts(chunk.bytes.get(), chunk.searched, end, chunk.starts, index + 1);
}

std::uint32_t LineStore::addStarts(const char *bytes, std::uint32_t from, std::uint32_t end,
                                   std::vector<std::uint32_t> &starts, std::size_t count)
{
    while (starts.size() < count) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes + from, '\n', end - from));
        if (!lf)
            break;
        from = std::uint32_t(lf + 1 - bytes);
        starts.push_back(from);
    }
    return from;
}

std::uint32_t LineStore::startFromEnd(const Chunk &chunk, std::uint32_t index) const
{
    if (m_fromEnd.empty())
        m_fromEnd.push_back(chunk.lastStart);
    const QByteArrayView bytes(chunk.bytes.get(), chunk.used);
    // Each line before the last ends with the LF just before the start of the line after it.
    const std::uint32_t after = chunk.lines - 1 - index;
    while (m_fromEnd.size() <= after) {
        const std::uint32_t next = m_fromEnd.back();
        m_fromEnd.push_back(std::uint32_t(bytes.first(next - 1).lastIndexOf('\n') + 1));
    }
    return m_fromEnd[after];
}

const std::vector<std::uint32_t> &LineStore::allStarts(const Open &chunk) const
{
    if (chunk.plain)
        indexUpTo(*chunk.plain, chunk.plain->lines - 1);
    return *chunk.starts;
}

std::pair<std::uint32_t, std::uint32_t> LineStore::span(const Open &chunk, Line line) const
{
    const std::uint32_t begin = lineStart(chunk, line.index);
    std::uint32_t end;
    if (line.index + 1 < m_chunks[line.chunk].lines)
        end = lineStart(chunk, line.index + 1) - 1;
    else
        end = line.chunk + 1 == m_chunks.size() ? chunk.used : chunk.used - 1;
    return {begin, end - begin};
}

QString LineStore::line(qsizetype index) const
{
    const Line at = lineAt(index);
    const Open chunk = open(at.chunk);
    const auto [begin, bytes] = span(chunk, at);
    QString out;
    Utf8::decodeInto(out, {chunk.bytes + begin, bytes});
    return out;
}

qsizetype LineStore::lineLength(qsizetype index) const
{
    // The last line is the one that grows, and its length is asked after every append.
    if (index + 1 == lineCount())
        return m_size - m_lastLineStart;
    const Line at = lineAt(index);
    const Open chunk = open(at.chunk);
    const auto [begin, bytes] = span(chunk, at);
    return utf16Length(chunk.bytes + begin, bytes);
}

bool LineStore::continues(qsizetype index) const
{
    const auto [first, last] = rowBreaks(index, index);
    return first != last;
}

// The row breaks are in order: those of one line follow each other, a line number apart.
qsizetype LineStore::textLineOf(qsizetype index) const
{
    const auto [first, last] = rowBreaks(0, index);
    return index - (last - first);
}

std::pair<qsizetype, qsizetype> LineStore::rowsOf(qsizetype index) const
{
    const RowBreak *const begin = m_rowBreaks.data();
    const RowBreak *const end = begin + m_rowBreaks.size();
    const RowBreak *const after
        = std::partition_point(begin, end, [index](const RowBreak &b) { return b.line <= index; });
    qsizetype first = index;
    for (const RowBreak *b = after; b != begin && (b - 1)->line == first; --b)
        --first;
    qsizetype last = index;
    for (const RowBreak *b = after; b != end && b->line == last + 1; ++b)
        ++last;
    return {first, last};
}

std::pair<const LineStore::RowBreak *, const LineStore::RowBreak *>
LineStore::rowBreaks(qsizetype first, qsizetype last) const
{
    const RowBreak *const begin = m_rowBreaks.data();
    const RowBreak *const end = begin + m_rowBreaks.size();
    const RowBreak *const from
        = std::partition_point(begin, end, [first](const RowBreak &b) { return b.line < first; });
    return {from,
            std::partition_point(from, end, [last](const RowBreak &b) { return b.line <= last; })};
}

QString LineStore::text() const
{
    QString out;
    out.reserve(m_size);
    for (std::uint32_t c = 0; c < m_chunks.size(); ++c) {
        const Open chunk = open(c);
        Utf8::decodeInto(out, {chunk.bytes, chunk.used});
    }
    const RowBreak *const breaks = m_rowBreaks.data();
    out.resize(dropRowBreaks(out.data(), out.size(), breaks, breaks + m_rowBreaks.size(),
                             &RowBreak::start, 0));
    return out;
}

QString LineStore::text(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                        qsizetype toColumn) const
{
    if (fromLine == toLine)
        return line(fromLine).mid(fromColumn, toColumn - fromColumn);
    QString out = line(fromLine).mid(fromColumn);
    out += u'\n';
    // The lines between, whole and with their line ends, chunk by chunk.
    if (fromLine + 1 < toLine) {
        const Line from = lineAt(fromLine + 1);
        const Line to = lineAt(toLine);
        const std::uint32_t fromByte = lineStart(open(from.chunk), from.index);
        const std::uint32_t toByte = lineStart(open(to.chunk), to.index);
        for (std::uint32_t c = from.chunk; c <= to.chunk; ++c) {
            const Open chunk = open(c);
            const std::uint32_t begin = c == from.chunk ? fromByte : 0;
            const std::uint32_t end = c == to.chunk ? toByte : chunk.used;
            Utf8::decodeInto(out, {chunk.bytes + begin, end - begin});
        }
    }
    out += line(toLine).left(toColumn);
    const auto [first, last] = rowBreaks(fromLine + 1, toLine);
    if (first != last)
        out.resize(dropRowBreaks(out.data(), out.size(), first, last, &RowBreak::start,
                                 storedOffsetOf(fromLine, fromColumn)));
    return out;
}

QByteArray LineStore::utf8(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                           qsizetype toColumn) const
{
    // Where the range starts and ends, as (chunk, byte).
    const auto place = [this](qsizetype line, qsizetype column) {
        const Line at = lineAt(line);
        const Open chunk = open(at.chunk);
        const auto [begin, bytes] = span(chunk, at);
        return std::pair(at.chunk,
                         begin + std::uint32_t(utf8Offset(chunk.bytes + begin, bytes, column)));
    };
    const auto [fromChunk, fromByte] = place(fromLine, fromColumn);
    const auto [toChunk, toByte] = place(toLine, toColumn);
    if (fromChunk == toChunk && toByte <= fromByte)
        return {};
    qsizetype size = 0;
    for (std::uint32_t c = fromChunk; c <= toChunk; ++c)
        size += (c == toChunk ? toByte : m_chunks[c].used) - (c == fromChunk ? fromByte : 0);
    QByteArray out(size, Qt::Uninitialized);
    char *to = out.data();
    for (std::uint32_t c = fromChunk; c <= toChunk; ++c) {
        const Chunk &whole = m_chunks[c];
        const std::uint32_t begin = c == fromChunk ? fromByte : 0;
        const std::uint32_t end = c == toChunk ? toByte : whole.used;
        // A packed chunk taken whole, and not unpacked already, is unpacked straight into the
        // copy: made once, and the view's cache of unpacked chunks stays as it was.
        if (begin == 0 && end == whole.used && !whole.bytes && whole.packed.bytes && !isCached(c)) {
            ChunkPacking::unpack(whole.packed, to, whole.used);
        } else {
            const Open chunk = open(c);
            std::memcpy(to, chunk.bytes + begin, end - begin);
        }
        to += end - begin;
    }
    const auto [first, last] = rowBreaks(fromLine + 1, toLine);
    if (first != last)
        out.resize(dropRowBreaks(out.data(), out.size(), first, last, &RowBreak::byte,
                                 m_chunks[fromChunk].bytesBefore + fromByte));
    return out;
}

void LineStore::readChunks(const std::function<void(QByteArrayView)> &take,
                           QByteArray &scratch) const
{
    for (const Chunk &chunk : m_chunks) {
        if (chunk.bytes || !chunk.packed.bytes) {
            take(QByteArrayView(chunk.bytes.get(), chunk.used));
            continue;
        }
        if (scratch.size() < chunk.used)
            scratch.resize(chunk.used);
        ChunkPacking::unpack(chunk.packed, scratch.data(), chunk.used);
        take(QByteArrayView(scratch.constData(), chunk.used));
    }
}

LineStore::Extract LineStore::extract(qsizetype fromLine) const
{
    Extract out;
    out.fromLine = std::max<qsizetype>(fromLine, 0);
    out.endLine = std::max(out.fromLine, rowsOf(m_lineCount - 1).first);
    if (out.endLine == out.fromLine)
        return out;
    const Line first = lineAt(out.fromLine);
    const Line end = lineAt(out.endLine);
    for (std::uint32_t c = first.chunk; c <= end.chunk; ++c) {
        const Chunk &chunk = m_chunks[c];
        const std::uint32_t from = c == first.chunk ? first.index : 0;
        if (c == end.chunk && end.index == from)
            break;
        if (!chunk.bytes && chunk.packed.bytes) {
            // Whole: the rows before fromLine and from endLine on are passed over.
            out.pieces.push_back({chunk.packed.bytes, chunk.used, chunk.packed.size,
                                  chunk.packed.codec, chunk.firstLine});
            continue;
        }
        const Open open = this->open(c);
        const std::uint32_t begin = lineStart(open, from);
        const std::uint32_t stop = c == end.chunk ? lineStart(open, end.index) : chunk.used;
        std::shared_ptr<char[]> copy(new char[stop - begin]);
        std::memcpy(copy.get(), open.bytes + begin, stop - begin);
        out.pieces.push_back(
            {std::move(copy), stop - begin, 0, ChunkPacking::Codec::Small, chunk.firstLine + from});
    }
    // The row breaks of the rows the pieces hold, and of the row after them.
    const qsizetype lastRow = m_chunks[end.chunk].firstLine + m_chunks[end.chunk].lines;
    const auto [breaksFrom, breaksTo] = rowBreaks(out.pieces.front().firstLine, lastRow);
    for (const RowBreak *b = breaksFrom; b != breaksTo; ++b)
        out.rowBreaks.push_back(b->line);
    return out;
}

const char *LineStore::Piece::read(std::vector<char> &scratch) const
{
    if (packedSize == 0)
        return bytes.get();
    if (scratch.size() < size)
        scratch.resize(size);
    ChunkPacking::unpack(bytes.get(), packedSize, codec, scratch.data(), size);
    return scratch.data();
}

qsizetype LineStore::utf8Size() const
{
    return m_bytes - qsizetype(m_rowBreaks.size());
}

qsizetype LineStore::offsetOf(qsizetype line, qsizetype column) const
{
    // Less the row breaks' LFs before it.
    const auto [first, last] = rowBreaks(0, line);
    return storedOffsetOf(line, column) - (last - first);
}

qsizetype LineStore::storedOffsetOf(qsizetype line, qsizetype column) const
{
    const Line at = lineAt(line);
    const Open chunk = open(at.chunk);
    return m_chunks[at.chunk].sizeBefore + utf16Length(chunk.bytes, lineStart(chunk, at.index))
        + column;
}

std::pair<qsizetype, qsizetype> LineStore::positionOf(qsizetype offset) const
{
    const qsizetype shown = std::clamp<qsizetype>(offset, 0, size());
    // Plus the LFs of the row breaks before it: of each row that starts at or before it (a
    // place where rows meet is the start of the later one).
    const RowBreak *const breaks = m_rowBreaks.data();
    const RowBreak *const after = std::partition_point(
        breaks, breaks + m_rowBreaks.size(),
        [breaks, shown](const RowBreak &b) { return b.start - (&b - breaks + 1) <= shown; });
    offset = shown + (after - breaks);
    const auto chunkAfter
        = std::upper_bound(m_chunks.begin(), m_chunks.end(), offset,
                           [](qsizetype at, const Chunk &chunk) { return at < chunk.sizeBefore; });
    const auto c = std::uint32_t(chunkAfter - m_chunks.begin() - 1);
    const Open chunk = open(c);
    const auto byte
        = std::uint32_t(utf8Offset(chunk.bytes, chunk.used, offset - m_chunks[c].sizeBefore));
    // The last line that starts at or before the byte.
    const std::vector<std::uint32_t> &starts = allStarts(chunk);
    const auto index
        = std::uint32_t(std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin() - 1);
    const qsizetype start = m_chunks[c].sizeBefore + utf16Length(chunk.bytes, starts[index]);
    return {m_chunks[c].firstLine + index, offset - start};
}
