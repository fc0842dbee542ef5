/*
 * Keeps a growing UTF-8 text in chunks and finds lines, columns and offsets in it. A writer asks
 * `fitting` how much of its text the last chunk takes, hands that piece to `copyIn`, and calls
 * `startChunk` when nothing more fits; the chunk this leaves full may later be given to
 * `keepPacked`. Reads find the chunk by binary search over the running totals each chunk holds,
 * then go through `open`, which hides whether the bytes are plain or come from the cache. Line
 * starts are indexed lazily in mutable fields, so even const reads change shared state.
 */
#include "ChunkedText.h"

#include "LineStarts.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace {

// The byte at which `units` UTF-16 code units of the UTF-8 bytes end.
qsizetype utf8Offset(const char *bytes, qsizetype count, qsizetype units)
{
    // Counts down at each lead byte: one unit, or two from 0xF0 on, where UTF-16 needs a surrogate
    // pair. Asking for 2 units of "a" and a four-byte character leaves 1, then -1, and gives 5: a
    // place inside a pair becomes the byte after the character. Too many units give `count`.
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

} // namespace

ChunkedText::ChunkedText(qsizetype chunkSize)
    : m_chunkSize(chunkSize)
    , m_spares(chunkSize)
    , m_fromEndLines(std::uint32_t(std::max<qsizetype>(1, chunkSize / 256)))
{
    // There is a chunk from the start, so `m_chunks.back()` holds for an empty text too. Its
    // capacity of 0 makes `fitting` give 0 for the first text, which leads to `startChunk`.
    m_chunks.push_back({nullptr, {}, {0}, 0, 0, 0, 0});
}

void ChunkedText::clear()
{
    for (Chunk &chunk : m_chunks) {
        if (chunk.bytes)
            letGo(chunk);
    }
    m_chunks.clear();
    m_chunks.push_back({nullptr, {}, {0}, 0, 0, 0, 0});
    m_lineCount = 1;
    m_size = 0;
    m_bytes = 0;
    m_lastLineStart = 0;
    // The cache knows its copies by chunk index, and the new chunks use the same indexes again.
    m_cache.forget();
    m_fromEnd.clear();
}

qsizetype ChunkedText::lastLineBytes() const
{
    const Chunk &chunk = m_chunks.back();
    return chunk.used - chunk.lastStart;
}

char32_t ChunkedText::lastCharacter() const
{
    const Chunk &chunk = m_chunks.back();
    const char *const bytes = chunk.bytes.get();
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, but not past the line's
    // start. On an empty line this would read the LF before it, or wrap below zero at the chunk's
    // start.
    std::uint32_t at = chunk.used - 1;
    while (at > chunk.lastStart && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
        --at;
    return Utf8::decodeCharacter(bytes + at, int(chunk.used - at));
}

qsizetype ChunkedText::fitting(QByteArrayView text) const
{
    const Chunk &chunk = m_chunks.back();
    const qsizetype room = chunk.capacity - chunk.used;
    if (text.size() <= room)
        return text.size();
    // With room for 10 bytes, "abc\ndefghijkl" gives 4: the LF is at 3. Without an LF in the room,
    // -1 + 1 gives 0, and the caller has to start a chunk.
    return text.first(room).lastIndexOf('\n') + 1;
}

// Where the lines start is found when they are read.
void ChunkedText::copyIn(QByteArrayView piece)
{
    // The piece must fit in the room left; nothing here checks it.
    Chunk &chunk = m_chunks.back();
    std::memcpy(chunk.bytes.get() + chunk.used, piece.data(), piece.size());
    const qsizetype lastLf = piece.lastIndexOf('\n');
    // The head runs through the last LF, and is empty when there is none (-1 + 1). With 10 bytes
    // used, "ab\ncd" adds one line, puts `lastStart` at 13 and `used` at 15.
    const Utf8::Counts head = Utf8::countsOf(piece.data(), lastLf + 1);
    if (lastLf >= 0) {
        chunk.lines += std::uint32_t(head.lineEnds);
        chunk.lastStart = chunk.used + std::uint32_t(lastLf + 1);
        // Needs `m_size` as it was before this piece, so it comes ahead of the sum below.
        m_lastLineStart = m_size + head.units;
        m_fromEnd.clear();
    }
    chunk.used += std::uint32_t(piece.size());
    m_bytes += piece.size();
    m_lineCount = chunk.firstLine + chunk.lines;
    m_size += head.units + Utf8::utf16Length(piece.data() + lastLf + 1, piece.size() - lastLf - 1);
}

std::optional<std::uint32_t> ChunkedText::startChunk(qsizetype room)
{
    Chunk &old = m_chunks.back();
    const std::uint32_t open = old.lastStart;
    const std::uint32_t openBytes = old.used - open;
    m_fromEnd.clear();
    // Doubling keeps a very long line from being copied again for every piece: with chunks of 1000
    // bytes, 700 open and 300 to come, the new chunk has 2000.
    const auto capacity = std::uint32_t(std::max<qsizetype>(m_chunkSize, 2 * (openBytes + room)));
    Chunk next {m_spares.take(capacity), {},           m_spares.takeStarts(), openBytes, capacity,
                old.sizeBefore,          old.firstLine};
    next.starts.push_back(0);
    next.bytesBefore = old.bytesBefore;
    if (openBytes > 0)
        std::memcpy(next.bytes.get(), old.bytes.get() + open, openBytes);
    // This is also the way the first text gets its memory: the empty chunk's open line starts at
    // 0.
    if (open == 0) {
        // The chunk holds nothing but the unfinished line: it grows instead.
        next.source = std::move(old.source);
        next.sourceFrom = old.sourceFrom;
        next.sourceTo = old.sourceTo;
        old = std::move(next);
        return std::nullopt;
    }
    next.sizeBefore = m_lastLineStart;
    next.bytesBefore = old.bytesBefore + open;
    next.firstLine = m_lineCount - 1;
    // The old chunk ends with the LF before the line that moved.
    old.used = open;
    old.lines -= 1;
    // If the index already reached the LF at `open - 1`, its last entry is the line that moved.
    // For "ab\ncd", starts {0, 3} become {0} and `searched` becomes 2, just before the LF, where
    // `indexUpTo` stops in a full chunk.
    if (old.searched >= open) {
        old.starts.pop_back();
        old.searched = open - 1;
    }
    // May move the chunks in memory, after which `old` refers to nothing: every change to it has
    // to come before.
    m_chunks.push_back(std::move(next));
    return std::uint32_t(m_chunks.size() - 2);
}

ChunkedText::Line ChunkedText::lineAt(qsizetype index) const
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

ChunkedText::Open ChunkedText::open(std::uint32_t index) const
{
    const Chunk &chunk = m_chunks[index];
    if (!chunk.isPacked())
        return {chunk.bytes.get(), chunk.used, &chunk.starts, &chunk};
    std::string_view against;
    // The reference is read only when the chunk has to be unpacked, since it may itself cost the
    // unpacking of the source's chunks. The source uses its own cache and buffer for that.
    if (chunk.packed.referenced && !m_cache.holds(index))
        against = reference(chunk, m_reference);
    const UnpackedCache::Copy &copy = m_cache.open(index, chunk.packed, chunk.used, against);
    return {copy.bytes.get(), chunk.used, &copy.starts, nullptr};
}

std::uint32_t ChunkedText::lineStart(const Open &chunk, std::uint32_t index) const
{
    if (index < chunk.starts->size())
        return (*chunk.starts)[index];
    // Only a plain chunk's index is made as it is read; an unpacked one is whole.
    return indexedStart(*chunk.plain, index);
}

// A line among the last of the chunk being written is found from the end, any other by indexing
// the chunk up to it.
std::uint32_t ChunkedText::indexedStart(const Chunk &chunk, std::uint32_t index) const
{
    // The lines near the end are what is read while text streams in; going backwards for them
    // spares a scan of the whole chunk.
    if (&chunk == &m_chunks.back() && chunk.lines - index <= m_fromEndLines)
        return startFromEnd(chunk, index);
    indexUpTo(chunk, index);
    return chunk.starts[index];
}

void ChunkedText::indexUpTo(const Chunk &chunk, std::uint32_t index) const
{
    // Up to the LF that ends a full chunk: the line after it starts the next chunk.
    const std::uint32_t end = &chunk == &m_chunks.back() ? chunk.used : chunk.used - 1;
    // Goes on from where the last search stopped, until `index + 1` starts are known.
    chunk.searched
        = LineStarts::add(chunk.bytes.get(), chunk.searched, end, chunk.starts, index + 1);
}

std::uint32_t ChunkedText::startFromEnd(const Chunk &chunk, std::uint32_t index) const
{
    if (m_fromEnd.empty())
        m_fromEnd.push_back(chunk.lastStart);
    const QByteArrayView bytes(chunk.bytes.get(), chunk.used);
    // Each line before the last ends with the LF just before the start of the line after it.
    const std::uint32_t after = chunk.lines - 1 - index;
    while (m_fromEnd.size() <= after) {
        const std::uint32_t next = m_fromEnd.back();
        // `next - 1` is the LF that ends the line sought, so the search looks before it. In
        // "a\nbc\nd" the starts found are 5, then 2, then 0, the last from -1 + 1.
        m_fromEnd.push_back(std::uint32_t(bytes.first(next - 1).lastIndexOf('\n') + 1));
    }
    return m_fromEnd[after];
}

const std::vector<std::uint32_t> &ChunkedText::allStarts(const Open &chunk) const
{
    // Asks for the last line, which indexes the whole chunk, even the one being written.
    if (chunk.plain)
        indexUpTo(*chunk.plain, chunk.plain->lines - 1);
    return *chunk.starts;
}

std::pair<std::uint32_t, std::uint32_t> ChunkedText::span(const Open &chunk, Line line) const
{
    const std::uint32_t begin = lineStart(chunk, line.index);
    std::uint32_t end;
    // A line ends before the LF that precedes the next start. The last line of a full chunk has
    // its LF as the chunk's last byte, while the last line of the text has none yet.
    if (line.index + 1 < m_chunks[line.chunk].lines)
        end = lineStart(chunk, line.index + 1) - 1;
    else
        end = line.chunk + 1 == m_chunks.size() ? chunk.used : chunk.used - 1;
    return {begin, end - begin};
}

QByteArrayView ChunkedText::lineBytes(qsizetype line) const
{
    const Line at = lineAt(line);
    const Open chunk = open(at.chunk);
    const auto [begin, bytes] = span(chunk, at);
    // The view owns nothing: `startChunk` or `keepPacked` may take away the bytes it points to.
    return {chunk.bytes + begin, bytes};
}

std::pair<std::uint32_t, std::uint32_t> ChunkedText::place(qsizetype line, qsizetype column) const
{
    const Line at = lineAt(line);
    const Open chunk = open(at.chunk);
    const auto [begin, bytes] = span(chunk, at);
    // A column past the line's end gives the line's end.
    return {at.chunk, begin + std::uint32_t(utf8Offset(chunk.bytes + begin, bytes, column))};
}

qsizetype ChunkedText::offsetOf(qsizetype line, qsizetype column) const
{
    const Line at = lineAt(line);
    const Open chunk = open(at.chunk);
    // The column is added as it is, without a check against the line's length.
    return m_chunks[at.chunk].sizeBefore
        + Utf8::utf16Length(chunk.bytes, lineStart(chunk, at.index)) + column;
}

std::pair<qsizetype, qsizetype> ChunkedText::positionOf(qsizetype offset) const
{
    const auto chunkAfter
        = std::upper_bound(m_chunks.begin(), m_chunks.end(), offset,
                           [](qsizetype at, const Chunk &chunk) { return at < chunk.sizeBefore; });
    const auto c = std::uint32_t(chunkAfter - m_chunks.begin() - 1);
    const Open chunk = open(c);
    // In a chunk with 100 units before it that holds "ab\ncd", offset 104 is byte 4. Of the starts
    // {0, 3} the last not after it is 3, which is offset 103: the second line, column 1.
    const auto byte
        = std::uint32_t(utf8Offset(chunk.bytes, chunk.used, offset - m_chunks[c].sizeBefore));
    // The last line that starts at or before the byte.
    const std::vector<std::uint32_t> &starts = allStarts(chunk);
    const auto index
        = std::uint32_t(std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin() - 1);
    const qsizetype start = m_chunks[c].sizeBefore + Utf8::utf16Length(chunk.bytes, starts[index]);
    return {m_chunks[c].firstLine + index, offset - start};
}

void ChunkedText::keepPacked(std::uint32_t index, ChunkPacking::Packed packed)
{
    Chunk &chunk = m_chunks[index];
    // A chunk already packed just changes its packed form; a cached copy stays right, as the plain
    // bytes are the same. The last chunk must stay plain, because `copyIn` writes to it.
    chunk.packed = std::move(packed);
    if (chunk.bytes)
        letGo(chunk);
}

void ChunkedText::takeSpares(ChunkedText &other)
{
    m_spares = std::move(other.m_spares);
    other.m_spares = SpareChunks(m_chunkSize);
}

void ChunkedText::addSource(const std::shared_ptr<const ChunkedText> &source, qsizetype from,
                            qsizetype to)
{
    Chunk &chunk = m_chunks.back();
    if (chunk.source == source) {
        // One range covers all that came from the source: 100 to 200 and then 200 to 350 make 100
        // to 350.
        chunk.sourceFrom = std::min(chunk.sourceFrom, from);
        chunk.sourceTo = std::max(chunk.sourceTo, to);
    } else if (from < to) {
        // Lines that came from a source before this one (emptied since) have no reference.
        chunk.source = source;
        chunk.sourceFrom = from;
        chunk.sourceTo = to;
    }
}

std::uint32_t ChunkedText::chunkAtByte(qsizetype byte) const
{
    const auto after
        = std::upper_bound(m_chunks.begin(), m_chunks.end(), byte,
                           [](qsizetype at, const Chunk &chunk) { return at < chunk.bytesBefore; });
    return std::uint32_t(after - m_chunks.begin() - 1);
}

std::string_view ChunkedText::reference(const Chunk &chunk, std::vector<char> &out) const
{
    if (!chunk.source)
        return {};
    // Packing and unpacking must see the same bytes, so a chunk's range may not change once it is
    // packed against it. `addSource` keeps to this by changing the last chunk only.
    const qsizetype from = chunk.referenceFrom();
    out.resize(std::size_t(chunk.sourceTo - from));
    chunk.source->readBytes(from, chunk.sourceTo, out.data());
    return {out.data(), out.size()};
}

void ChunkedText::readBytes(qsizetype from, qsizetype to, char *out) const
{
    // `to` may not pass the text's end, or the walk runs off the chunks. With chunks of 100 and 80
    // bytes, 90 to 130 copies 10 bytes from the first and 30 from the second.
    for (std::uint32_t c = chunkAtByte(from); from < to; ++c) {
        const Open chunk = open(c);
        const qsizetype before = m_chunks[c].bytesBefore;
        const qsizetype end = std::min<qsizetype>(to - before, chunk.used);
        std::memcpy(out, chunk.bytes + (from - before), std::size_t(end - (from - before)));
        out += end - (from - before);
        from = before + end;
    }
}

ChunkPacking::Slices ChunkedText::slices(qsizetype from, qsizetype to) const
{
    ChunkPacking::Slices out;
    for (std::uint32_t c = chunkAtByte(from); from < to; ++c) {
        const Chunk &chunk = m_chunks[c];
        const auto begin = std::uint32_t(from - chunk.bytesBefore);
        const auto end = std::uint32_t(std::min<qsizetype>(to - chunk.bytesBefore, chunk.used));
        // The packed bytes are shared, so they outlive a later `keepPacked` or `clear` for as long
        // as the slice is held.
        if (chunk.isPacked() && !chunk.packed.referenced) {
            out.push_back({chunk.packed.bytes, chunk.packed.size, chunk.packed.codec, chunk.used,
                           begin, end, chunk.packed.dictionary});
        } else {
            // Plain, or packed against a reference of its own, which a slice cannot hold: copied
            // into the plain chunks' heap, whose pages are taken again without a fault each.
            Pages::Bytes copy = Pages::take(end - begin);
            std::memcpy(copy.get(), open(c).bytes + begin, end - begin);
            // Taken before the release, so that the shared pointer frees the pages the way their
            // owner would have.
            const Pages::Release release = copy.get_deleter();
            out.push_back({std::shared_ptr<const char[]>(copy.release(), release), 0,
                           ChunkPacking::Codec::Small, 0, 0, end - begin, {}});
        }
        from = chunk.bytesBefore + end;
    }
    return out;
}

// A packed chunk's plain bytes and line index go.
void ChunkedText::letGo(Chunk &chunk)
{
    m_spares.letGo(chunk.bytes, chunk.capacity, chunk.starts);
}

qsizetype ChunkedText::keptBytes() const
{
    // Counts capacities rather than what is used, as that is the memory held.
    qsizetype bytes = qsizetype(m_chunks.capacity() * sizeof(Chunk));
    for (const Chunk &chunk : m_chunks) {
        bytes += chunk.bytes ? chunk.capacity : chunk.packed.size;
        bytes += qsizetype(chunk.starts.capacity() * sizeof(std::uint32_t));
    }
    return bytes + m_spares.keptBytes() + m_cache.keptBytes() + qsizetype(m_reference.capacity());
}

qsizetype ChunkedText::packedFastChunks() const
{
    // The codec alone does not tell: a plain chunk has one too, by default.
    return std::count_if(m_chunks.begin(), m_chunks.end(), [](const Chunk &chunk) {
        return chunk.isPacked() && chunk.packed.codec == ChunkPacking::Codec::Fast;
    });
}

qsizetype ChunkedText::packedHardChunks() const
{
    return std::count_if(m_chunks.begin(), m_chunks.end(), [](const Chunk &chunk) {
        return chunk.isPacked() && chunk.packed.codec == ChunkPacking::Codec::Hard;
    });
}

qsizetype ChunkedText::packedChunks() const
{
    return std::count_if(m_chunks.begin(), m_chunks.end(),
                         [](const Chunk &chunk) { return chunk.isPacked(); });
}
