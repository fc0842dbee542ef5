#include "LineStore.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace {

// How many UTF-16 code units the UTF-8 bytes make: one for every byte that starts a character,
// and one more for every character outside the Basic Multilingual Plane.
qsizetype utf16Length(const char *bytes, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}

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

void appendDecoded(QString &out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    // A U+FEFF that starts a line or a chunk is text like any other, not a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QChar *end = decoder.appendToBuffer(out.data() + at, bytes);
    out.resize(end - out.constData());
}

} // namespace

// The first chunk is made by the first text: an empty box takes no memory for text, and the
// window starts without mapping any.
LineStore::LineStore(qsizetype chunkSize)
    : m_chunkSize(chunkSize)
{
    m_chunks.push_back({Bytes(nullptr, Unmap {}), 0, 0, 0});
    m_starts.push_back({0, 0});
}

void LineStore::append(QStringView text)
{
    while (!text.isEmpty()) {
        const Chunk &chunk = m_chunks.back();
        const qsizetype room = chunk.capacity - chunk.used;
        // A character takes at most three bytes. What surely fits goes in now, as whole lines
        // when it is not all of the text; each round fills at least a third of the room left,
        // so a chunk ends a line or two short of full.
        qsizetype take = text.size();
        if (3 * take > room)
            take = text.first(room / 3).lastIndexOf(u'\n') + 1;
        if (take == 0) {
            startChunk(3 * text.size());
            continue;
        }
        encodeIn(text.first(take));
        text = text.sliced(take);
    }
}

// Writes the piece as UTF-8 and indexes the lines it starts. A lone surrogate, which a decoder
// never makes, becomes U+FFFD, one code unit for one.
void LineStore::encodeIn(QStringView piece)
{
    const auto index = std::uint32_t(m_chunks.size() - 1);
    Chunk &chunk = m_chunks.back();
    char *const begin = chunk.bytes.get();
    char *const from = begin + chunk.used;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *const end = encoder.appendToBuffer(from, piece);
    for (char *lf = from; (lf = static_cast<char *>(std::memchr(lf, '\n', end - lf))); ++lf)
        m_starts.push_back({index, std::uint32_t(lf + 1 - begin)});
    if (const qsizetype lastLf = piece.lastIndexOf(u'\n'); lastLf >= 0)
        m_lastLineStart = m_size + lastLf + 1;
    chunk.used = std::uint32_t(end - begin);
    m_size += piece.size();
}

// Makes room for `room` more bytes after the unfinished last line, which moves along, since a
// line is never split between chunks.
void LineStore::startChunk(qsizetype room)
{
    Start &open = m_starts.back();
    Chunk &old = m_chunks.back();
    const std::uint32_t openBytes = old.used - open.offset;
    const auto capacity = std::uint32_t(std::max<qsizetype>(m_chunkSize, 2 * (openBytes + room)));
    Chunk next {allocate(capacity), openBytes, capacity, old.sizeBefore};
    if (openBytes > 0)
        std::memcpy(next.bytes.get(), old.bytes.get() + open.offset, openBytes);
    if (open.offset == 0) {
        // The chunk holds nothing but the unfinished line: it grows instead.
        old = std::move(next);
        return;
    }
    next.sizeBefore = m_lastLineStart;
    old.used = open.offset;
    m_chunks.push_back(std::move(next));
    open = {std::uint32_t(m_chunks.size() - 1), 0};
}

const char *LineStore::lineBegin(qsizetype index) const
{
    const Start s = m_starts[index];
    return m_chunks[s.chunk].bytes.get() + s.offset;
}

qsizetype LineStore::lineBytes(qsizetype index) const
{
    const Start s = m_starts[index];
    if (index + 1 == lineCount())
        return m_chunks[s.chunk].used - s.offset;
    const Start next = m_starts[index + 1];
    const std::uint32_t end = next.chunk == s.chunk ? next.offset : m_chunks[s.chunk].used;
    return end - s.offset - 1; // without its LF
}

QByteArrayView LineStore::lineUtf8(qsizetype index) const
{
    return {lineBegin(index), lineBytes(index)};
}

QString LineStore::line(qsizetype index) const
{
    QString out;
    appendDecoded(out, lineUtf8(index));
    return out;
}

qsizetype LineStore::lineLength(qsizetype index) const
{
    // The last line is the one that grows, and its length is asked after every append.
    if (index + 1 == lineCount())
        return m_size - m_lastLineStart;
    return utf16Length(lineBegin(index), lineBytes(index));
}

QString LineStore::text() const
{
    QString out;
    out.reserve(m_size);
    for (const Chunk &chunk : m_chunks)
        appendDecoded(out, {chunk.bytes.get(), chunk.used});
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
        const Start from = m_starts[fromLine + 1];
        const Start to = m_starts[toLine];
        for (std::uint32_t c = from.chunk; c <= to.chunk; ++c) {
            const std::uint32_t begin = c == from.chunk ? from.offset : 0;
            const std::uint32_t end = c == to.chunk ? to.offset : m_chunks[c].used;
            appendDecoded(out, {m_chunks[c].bytes.get() + begin, end - begin});
        }
    }
    out += line(toLine).left(toColumn);
    return out;
}

QByteArray LineStore::utf8(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                           qsizetype toColumn) const
{
    const QByteArrayView first = lineUtf8(fromLine);
    const qsizetype firstFrom = utf8Offset(first.data(), first.size(), fromColumn);
    if (fromLine == toLine) {
        const qsizetype firstTo = utf8Offset(first.data(), first.size(), toColumn);
        return firstTo > firstFrom ? first.sliced(firstFrom, firstTo - firstFrom).toByteArray()
                                   : QByteArray();
    }
    const QByteArrayView last = lineUtf8(toLine);
    const qsizetype lastTo = utf8Offset(last.data(), last.size(), toColumn);
    // The first line's rest with its line end, every line between whole, the last line's start.
    const Start from = m_starts[fromLine];
    const Start to = m_starts[toLine];
    const auto bytesIn = [&](std::uint32_t c) -> QByteArrayView {
        const std::uint32_t begin = c == from.chunk ? from.offset + std::uint32_t(firstFrom) : 0;
        const std::uint32_t end
            = c == to.chunk ? to.offset + std::uint32_t(lastTo) : m_chunks[c].used;
        return {m_chunks[c].bytes.get() + begin, end - begin};
    };
    qsizetype size = 0;
    for (std::uint32_t c = from.chunk; c <= to.chunk; ++c)
        size += bytesIn(c).size();
    QByteArray out;
    out.reserve(size);
    for (std::uint32_t c = from.chunk; c <= to.chunk; ++c)
        out.append(bytesIn(c));
    return out;
}

qsizetype LineStore::utf8Size() const
{
    qsizetype bytes = 0;
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.used;
    return bytes;
}

qsizetype LineStore::offsetOf(qsizetype line, qsizetype column) const
{
    const Start s = m_starts[line];
    const Chunk &chunk = m_chunks[s.chunk];
    return chunk.sizeBefore + utf16Length(chunk.bytes.get(), s.offset) + column;
}

std::pair<qsizetype, qsizetype> LineStore::positionOf(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_size);
    const auto chunkAfter
        = std::upper_bound(m_chunks.begin(), m_chunks.end(), offset,
                           [](qsizetype at, const Chunk &chunk) { return at < chunk.sizeBefore; });
    const auto c = std::uint32_t(chunkAfter - m_chunks.begin() - 1);
    const Chunk &chunk = m_chunks[c];
    const auto byte
        = std::uint32_t(utf8Offset(chunk.bytes.get(), chunk.used, offset - chunk.sizeBefore));
    // The last line that starts at or before the byte.
    qsizetype line = 0;
    for (qsizetype count = m_starts.size(); count > 1;) {
        const qsizetype half = count / 2;
        const Start s = m_starts[line + half];
        if (s.chunk < c || (s.chunk == c && s.offset <= byte)) {
            line += half;
            count -= half;
        } else {
            count = half;
        }
    }
    return {line, offset - offsetOf(line, 0)};
}
