#include "LineStore.h"

#include "ChunkedText.h"
#include "PackingQueue.h"
#include "RowBreaker.h"
#include "RowBreaks.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstring>

struct LineStore::Link
{
    std::weak_ptr<const ChunkedText> text;
};

// The source's bytes that an append comes from: from where its unfinished last line started at
// the append before, up to its end.
struct LineStore::Source
{
    std::shared_ptr<const Link> link;
    std::weak_ptr<const ChunkedText> seen; // the text `from` is a byte of
    qsizetype from = 0;
    // While an append is written: the source's text (held for that long only) and its end.
    std::shared_ptr<const ChunkedText> text {};
    qsizetype to = 0;

    void begin()
    {
        text = link->text.lock();
        if (!text)
            return;
        if (seen.lock() != text) {
            // A text of its own again (the source was emptied): it starts at its beginning.
            seen = text;
            from = 0;
        }
        to = text->utf8Size();
    }
    void end()
    {
        if (text)
            from = text->utf8Size() - text->lastLineBytes();
        text.reset();
    }
};

LineStore::LineStore(qsizetype chunkSize, Packing packing, qsizetype rowLength)
    : m_rowLength(rowLength)
    , m_text(std::make_shared<ChunkedText>(chunkSize))
    , m_rows(std::make_unique<RowBreaks>())
    , m_packing(std::make_unique<PackingQueue>(packing, *m_text))
{ }

// The packer's workers may be reading chunks of this store: they hold the text, and it goes with
// the last of them, or of the stores' chunks packed against it; none is waited for.
LineStore::~LineStore()
{
    if (m_link)
        m_link->text.reset();
    m_packing->leave(m_text);
}

void LineStore::clear()
{
    m_packing->leave(m_text);
    if (m_text.use_count() > 1) {
        // Read on by jobs, or by chunks packed against it: it stays as it is, for them.
        auto next = std::make_shared<ChunkedText>(m_text->chunkSize());
        next->takeSpares(*m_text);
        m_text = std::move(next);
        if (m_link)
            m_link->text = m_text;
    } else {
        m_text->clear();
    }
    m_packing->clear(*m_text);
    m_rows->clear();
}

void LineStore::packAgainst(const LineStore &source)
{
    if (&source == this || source.m_source || m_link)
        return;
    if (!source.m_link)
        source.m_link = std::make_shared<Link>(Link {source.m_text});
    const ChunkedText &text = *source.m_text;
    m_source = std::make_unique<Source>(
        Source {source.m_link, source.m_text, text.utf8Size() - text.lastLineBytes()});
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
    m_packing->catchUp();
    if (m_source)
        m_source->begin();
    const qsizetype run = m_text->lastLineBytes();
    const bool known = longestLine >= 0 && run + longestLine <= m_rowLength;
    if (known || RowBreaker::linesFit(text, run, m_rowLength))
        appendBytes(text);
    else
        appendInRows(text);
    if (m_source)
        m_source->end();
}

void LineStore::appendInRows(QByteArrayView text)
{
    const qsizetype run = m_text->lastLineLength();
    std::vector<qsizetype> places;
    RowBreaker::breaks(text, run, run > 0 ? m_text->lastCharacter() : 0, m_rowLength, places);
    qsizetype written = 0;
    for (const qsizetype at : places) {
        appendBytes(text.sliced(written, at - written));
        appendBytes("\n");
        m_rows->add({m_text->lineCount() - 1, m_text->size(), m_text->utf8Size()});
        written = at;
    }
    appendBytes(text.sliced(written));
}

void LineStore::appendBytes(QByteArrayView text)
{
    while (!text.isEmpty()) {
        const qsizetype take = m_text->fitting(text);
        if (take == 0) {
            // The chunk it leaves is full.
            if (const auto full = m_text->startChunk(text.size()))
                m_packing->pack(*full);
            continue;
        }
        m_text->copyIn(text.first(take));
        if (m_source && m_source->text)
            m_text->addSource(m_source->text, m_source->from, m_source->to);
        text = text.sliced(take);
    }
}

qsizetype LineStore::lineCount() const
{
    return m_text->lineCount();
}

qsizetype LineStore::textLineCount() const
{
    return m_text->lineCount() - m_rows->count();
}

QString LineStore::line(qsizetype index) const
{
    QString out;
    Utf8::decodeInto(out, m_text->lineBytes(index));
    return out;
}

qsizetype LineStore::lineLength(qsizetype index) const
{
    // The last line is the one that grows, and its length is asked after every append.
    if (index + 1 == lineCount())
        return m_text->lastLineLength();
    const QByteArrayView bytes = m_text->lineBytes(index);
    return Utf8::utf16Length(bytes.data(), bytes.size());
}

bool LineStore::continues(qsizetype index) const
{
    return !m_rows->of(index, index).empty();
}

qsizetype LineStore::textLineOf(qsizetype index) const
{
    return index - qsizetype(m_rows->of(0, index).size());
}

std::pair<qsizetype, qsizetype> LineStore::rowsOf(qsizetype index) const
{
    return m_rows->rowsOf(index);
}

QString LineStore::text() const
{
    QString out;
    out.reserve(m_text->size());
    for (std::uint32_t c = 0; c < m_text->chunkCount(); ++c) {
        const ChunkedText::Open chunk = m_text->open(c);
        Utf8::decodeInto(out, {chunk.bytes, chunk.used});
    }
    out.resize(
        RowBreaks::dropFrom(out.data(), out.size(), m_rows->all(), &RowBreaks::Break::start, 0));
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
        const ChunkedText::Line from = m_text->lineAt(fromLine + 1);
        const ChunkedText::Line to = m_text->lineAt(toLine);
        const std::uint32_t fromByte = m_text->lineStart(m_text->open(from.chunk), from.index);
        const std::uint32_t toByte = m_text->lineStart(m_text->open(to.chunk), to.index);
        for (std::uint32_t c = from.chunk; c <= to.chunk; ++c) {
            const ChunkedText::Open chunk = m_text->open(c);
            const std::uint32_t begin = c == from.chunk ? fromByte : 0;
            const std::uint32_t end = c == to.chunk ? toByte : chunk.used;
            Utf8::decodeInto(out, {chunk.bytes + begin, end - begin});
        }
    }
    out += line(toLine).left(toColumn);
    const auto breaks = m_rows->of(fromLine + 1, toLine);
    if (!breaks.empty())
        out.resize(RowBreaks::dropFrom(out.data(), out.size(), breaks, &RowBreaks::Break::start,
                                       storedOffsetOf(fromLine, fromColumn)));
    return out;
}

QByteArray LineStore::utf8(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                           qsizetype toColumn) const
{
    const auto [fromChunk, fromByte] = m_text->place(fromLine, fromColumn);
    const auto [toChunk, toByte] = m_text->place(toLine, toColumn);
    if (fromChunk == toChunk && toByte <= fromByte)
        return {};
    qsizetype size = 0;
    for (std::uint32_t c = fromChunk; c <= toChunk; ++c)
        size += (c == toChunk ? toByte : m_text->chunk(c).used) - (c == fromChunk ? fromByte : 0);
    QByteArray out(size, Qt::Uninitialized);
    char *to = out.data();
    std::vector<char> reference;
    for (std::uint32_t c = fromChunk; c <= toChunk; ++c) {
        const ChunkedText::Chunk &whole = m_text->chunk(c);
        const std::uint32_t begin = c == fromChunk ? fromByte : 0;
        const std::uint32_t end = c == toChunk ? toByte : whole.used;
        // A packed chunk taken whole, and not unpacked already, is unpacked straight into the
        // copy: made once, and the view's cache of unpacked chunks stays as it was.
        if (begin == 0 && end == whole.used && whole.isPacked() && !m_text->isCached(c)) {
            ChunkPacking::unpack(whole.packed, to, whole.used, m_text->reference(whole, reference));
        } else {
            const ChunkedText::Open chunk = m_text->open(c);
            std::memcpy(to, chunk.bytes + begin, end - begin);
        }
        to += end - begin;
    }
    const auto breaks = m_rows->of(fromLine + 1, toLine);
    if (!breaks.empty())
        out.resize(RowBreaks::dropFrom(out.data(), out.size(), breaks, &RowBreaks::Break::byte,
                                       m_text->chunk(fromChunk).bytesBefore + fromByte));
    return out;
}

void LineStore::readChunks(const std::function<void(QByteArrayView)> &take,
                           QByteArray &scratch) const
{
    std::vector<char> reference;
    for (std::uint32_t c = 0; c < m_text->chunkCount(); ++c) {
        const ChunkedText::Chunk &chunk = m_text->chunk(c);
        if (!chunk.isPacked()) {
            take(QByteArrayView(chunk.bytes.get(), chunk.used));
            continue;
        }
        if (scratch.size() < chunk.used)
            scratch.resize(chunk.used);
        ChunkPacking::unpack(chunk.packed, scratch.data(), chunk.used,
                             m_text->reference(chunk, reference));
        take(QByteArrayView(scratch.constData(), chunk.used));
    }
}

LineStore::Extract LineStore::extract(qsizetype fromLine) const
{
    Extract out;
    out.fromLine = std::max<qsizetype>(fromLine, 0);
    out.endLine = std::max(out.fromLine, rowsOf(lineCount() - 1).first);
    if (out.endLine == out.fromLine)
        return out;
    const ChunkedText::Line first = m_text->lineAt(out.fromLine);
    const ChunkedText::Line end = m_text->lineAt(out.endLine);
    for (std::uint32_t c = first.chunk; c <= end.chunk; ++c) {
        const ChunkedText::Chunk &chunk = m_text->chunk(c);
        const std::uint32_t from = c == first.chunk ? first.index : 0;
        if (c == end.chunk && end.index == from)
            break;
        if (chunk.isPacked()) {
            // Whole: the rows before fromLine and from endLine on are passed over.
            Piece piece {chunk.packed.bytes, chunk.used, chunk.packed.size, chunk.packed.codec,
                         chunk.firstLine};
            piece.dictionary = chunk.packed.dictionary;
            if (chunk.packed.referenced)
                piece.reference = std::make_shared<const ChunkPacking::Slices>(
                    chunk.source->slices(chunk.referenceFrom(), chunk.sourceTo));
            out.pieces.push_back(std::move(piece));
            continue;
        }
        const ChunkedText::Open open = m_text->open(c);
        const std::uint32_t begin = m_text->lineStart(open, from);
        const std::uint32_t stop = c == end.chunk ? m_text->lineStart(open, end.index) : chunk.used;
        std::shared_ptr<char[]> copy(new char[stop - begin]);
        std::memcpy(copy.get(), open.bytes + begin, stop - begin);
        out.pieces.push_back(
            {std::move(copy), stop - begin, 0, ChunkPacking::Codec::Small, chunk.firstLine + from});
    }
    // The row breaks of the rows the pieces hold, and of the row after them.
    const ChunkedText::Chunk &last = m_text->chunk(end.chunk);
    for (const RowBreaks::Break &b :
         m_rows->of(out.pieces.front().firstLine, last.firstLine + last.lines))
        out.rowBreaks.push_back(b.line);
    return out;
}

const char *LineStore::Piece::read(std::vector<char> &scratch) const
{
    if (packedSize == 0)
        return bytes.get();
    if (scratch.size() < size)
        scratch.resize(size);
    thread_local std::vector<char> against;
    if (reference)
        ChunkPacking::assemble(*reference, against);
    ChunkPacking::unpack(bytes.get(), packedSize, codec, scratch.data(), size,
                         reference ? std::string_view(against.data(), against.size())
                                   : std::string_view(),
                         dictionary.get());
    return scratch.data();
}

qsizetype LineStore::size() const
{
    return m_text->size() - m_rows->count();
}

qsizetype LineStore::utf8Size() const
{
    return m_text->utf8Size() - m_rows->count();
}

qsizetype LineStore::offsetOf(qsizetype line, qsizetype column) const
{
    // Less the row breaks' LFs before it.
    return storedOffsetOf(line, column) - qsizetype(m_rows->of(0, line).size());
}

qsizetype LineStore::storedOffsetOf(qsizetype line, qsizetype column) const
{
    return m_text->offsetOf(line, column);
}

std::pair<qsizetype, qsizetype> LineStore::positionOf(qsizetype offset) const
{
    const qsizetype shown = std::clamp<qsizetype>(offset, 0, size());
    // Plus the LFs of the row breaks before it.
    return m_text->positionOf(shown + m_rows->before(shown));
}

qsizetype LineStore::keptBytes() const
{
    return m_text->keptBytes();
}

LineStore::Packing LineStore::packing() const
{
    return m_packing->packing();
}

qsizetype LineStore::packedChunks() const
{
    return m_text->packedChunks();
}

void LineStore::finishPacking()
{
    m_packing->finishPacking();
}

qsizetype LineStore::packedFastChunks() const
{
    return m_text->packedFastChunks();
}

qsizetype LineStore::packedHardChunks() const
{
    return m_text->packedHardChunks();
}
