// The store's packing: full chunks handed to the worker and kept packed, their plain memory
// kept for the next chunks, and packed chunks unpacked on demand into a small cache.

#include "LineStore.h"
#include "Pages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace {

// Takes the worker's notices on the store's thread. A notice is an event of its own type, which
// Qt hands to customEvent() and which is not read here.
class Notifier : public QObject
{
public:
    static constexpr QEvent::Type Notice = QEvent::User;

    explicit Notifier(std::function<void()> take)
        : m_take(std::move(take))
    { }

protected:
    void customEvent(QEvent *) override { m_take(); }

private:
    std::function<void()> m_take;
};

} // namespace

std::unique_ptr<QObject> LineStore::makeNotifier()
{
    return std::make_unique<Notifier>([this] { keepPacked(); });
}

// The worker's next notice, made on this thread while nothing waits in the inbox (with its lock
// held, or before any job has the inbox), so that the job that fills the inbox first only posts
// it: nothing that the two threads share is written but under the lock or inside Qt (a queued
// call's functor, made by the worker and read here, is ordered only by Qt's lock, which
// ThreadSanitizer does not see).
void LineStore::readyNotice()
{
    if (m_notifier && !m_inbox->notice)
        m_inbox->notice = std::make_unique<QEvent>(Notifier::Notice);
}

void LineStore::waitForWorker()
{
    if (!m_toHandOver.empty())
        m_packer->give(m_toHandOver);
    std::unique_lock lock(m_inbox->mutex);
    m_inbox->allDone.wait(lock, [this] { return m_inbox->packing == 0; });
}

void LineStore::pack(std::uint32_t index)
{
    using ChunkPacking::Codec;
    Chunk &chunk = m_chunks[index];
    switch (m_packing) {
    case Packing::Never:
        return;
    case Packing::AtOnce:
    case Packing::FastAtOnce: {
        const Codec codec = m_packing == Packing::AtOnce ? Codec::Small : Codec::Fast;
        chunk.packed = ChunkPacking::pack(chunk.bytes.get(), chunk.used, codec);
        if (codec == Codec::Fast)
            m_packedFast.push_back(index);
        letGo(chunk);
        return;
    }
    case Packing::InBackground:
        break;
    }
    // Each worker may be packing one of this store's chunks: those are not waiting.
    const int otherWorkers = m_packer->workers() - 1;
    if (m_inbox->packing.load() >= MaxWaiting + otherWorkers) {
        // The workers are far behind (a flood while every processor is busy): this chunk is
        // packed here, fast, so that its memory serves the next chunk. Packing it costs less
        // than fresh memory for the next would, and the memory stays bounded.
        chunk.packed = ChunkPacking::pack(chunk.bytes.get(), chunk.used, Codec::Fast);
        m_packedFast.push_back(index);
        letGo(chunk);
        return;
    }
    // The worker reads the chunk's bytes, which stay as they are until it is done: a full
    // chunk is never written again, and a store that goes leaves its chunks to the jobs.
    giveWorker(index,
               [bytes = chunk.bytes.get(), used = chunk.used,
                hurryAfter = HurryAfter + otherWorkers](const Inbox &inbox) {
                   const bool hurry = inbox.packing.load() > hurryAfter;
                   return ChunkPacking::pack(bytes, used, hurry ? Codec::Fast : Codec::Small);
               });
}

// The worker runs `work` and hands back what it made, which this thread keeps in keepPacked().
template<typename Work> void LineStore::giveWorker(std::uint32_t index, Work work)
{
    ++m_inbox->packing;
    m_toHandOver.push_back(
        [inbox = m_inbox, index, work = std::move(work), notifier = m_notifier.get()] {
            // A chunk that cannot be packed (no memory, a compressor's error) stays plain, or
            // packed fast: nothing is made, and the program goes on.
            ChunkPacking::Packed packed;
            try {
                packed = work(*inbox);
            } catch (...) { }
            // Told under the lock, only while the store stands (it says under the same lock
            // when it goes, and its notifier with it). The notice goes when `done` was empty:
            // this thread empties it under the same lock, so what comes after it is told anew.
            const std::lock_guard lock(inbox->mutex);
            if (!inbox->closed) {
                const bool first = inbox->done.empty();
                inbox->done.emplace_back(index, std::move(packed));
                inbox->made.fetch_add(1, std::memory_order_release);
                if (first && inbox->notice)
                    QCoreApplication::postEvent(notifier, inbox->notice.release());
            }
            if (--inbox->packing == 0)
                inbox->allDone.notify_all();
        });
    handOver();
}

// When the workers have nothing of this store's to pack, a chunk packed fast is given to them to
// be packed small: one at a time, so that chunks that fill meanwhile wait for one at most. The
// chunk's packed bytes stay as they are until what the worker makes takes their place.
void LineStore::repackWhenIdle()
{
    if (m_packing != Packing::InBackground || m_packedFast.empty() || m_inbox->packing.load() > 0
        || !m_toHandOver.empty())
        return;
    const std::uint32_t index = m_packedFast.back();
    m_packedFast.pop_back();
    const Chunk &chunk = m_chunks[index];
    giveWorker(index,
               [fast = chunk.packed.bytes.get(), fastSize = chunk.packed.size, used = chunk.used](
                   const Inbox &) { return ChunkPacking::repack(fast, fastSize, used); });
}

void LineStore::handOver()
{
    if (!m_packer->tryGive(m_toHandOver))
        tryAgainSoon();
}

// Keeps what the worker packed in place of the plain chunks, which are let go.
void LineStore::keepPacked(bool wait)
{
    std::vector<std::pair<std::uint32_t, ChunkPacking::Packed>> done;
    {
        std::unique_lock lock(m_inbox->mutex, std::defer_lock);
        if (wait) {
            lock.lock();
        } else if (!lock.try_lock()) {
            tryAgainSoon();
            return;
        }
        done.swap(m_inbox->done);
        m_madeKept = m_inbox->made.load(std::memory_order_relaxed);
        readyNotice();
    }
    for (auto &[index, packed] : done) {
        if (!packed.bytes)
            continue; // not packed: kept as it was
        Chunk &chunk = m_chunks[index];
        if (packed.codec == ChunkPacking::Codec::Fast)
            m_packedFast.push_back(index);
        chunk.packed = std::move(packed);
        // A chunk packed small again has let its plain bytes go already.
        if (chunk.bytes)
            letGo(chunk);
    }
    repackWhenIdle();
}

// The worker held a lock this thread would have waited for: the next append tries again, or the
// event loop, in a millisecond.
void LineStore::tryAgainSoon()
{
    if (!m_notifier || m_tryingAgain)
        return;
    m_tryingAgain = true;
    QTimer::singleShot(1, m_notifier.get(), [this] {
        m_tryingAgain = false;
        catchUp();
    });
}

// Hands over the chunks still waiting for the worker, and keeps what it has packed: at once,
// rather than at the worker's notice, which waits for the event loop's next turn.
void LineStore::catchUp()
{
    if (!m_toHandOver.empty())
        handOver();
    if (m_inbox->made.load(std::memory_order_acquire) != m_madeKept)
        keepPacked();
}

void LineStore::finishPacking()
{
    if (m_packing == Packing::FastAtOnce) {
        for (const std::uint32_t index : m_packedFast) {
            Chunk &chunk = m_chunks[index];
            chunk.packed
                = ChunkPacking::repack(chunk.packed.bytes.get(), chunk.packed.size, chunk.used);
        }
        m_packedFast.clear();
        return;
    }
    // Each time what the worker made is kept, the next chunk packed fast goes to it: done when
    // nothing waits for the worker, nothing it made waits to be kept, and no chunk is left
    // packed fast.
    do {
        waitForWorker();
        keepPacked(true);
    } while (m_inbox->packing.load() > 0 || m_inbox->made.load() != m_madeKept
             || !m_packedFast.empty() || !m_toHandOver.empty());
}

// A packed chunk's plain bytes and line index go; bytes of the usual size wait for the next
// chunk.
void LineStore::letGo(Chunk &chunk)
{
    if (chunk.capacity == m_chunkSize && m_spare.size() < MaxSpare)
        m_spare.push_back(std::move(chunk.bytes));
    chunk.bytes.reset();
    if (m_spareStarts.size() < MaxSpare) {
        chunk.starts.clear();
        m_spareStarts.push_back(std::move(chunk.starts));
    }
    std::vector<std::uint32_t>().swap(chunk.starts);
}

LineStore::Bytes LineStore::newChunk(std::uint32_t capacity)
{
    if (capacity != m_chunkSize)
        return Pages::take(capacity);
    if (m_spare.empty()) {
        // A chunk of the usual size is filled whole: its pages are taken at once. A larger one
        // (a line longer than a chunk) has room to grow, which it may never fill.
        Bytes bytes = Pages::take(capacity);
        Pages::takeNow(bytes.get(), capacity);
        return bytes;
    }
    Bytes bytes = std::move(m_spare.back());
    m_spare.pop_back();
    return bytes;
}

bool LineStore::isCached(std::uint32_t index) const
{
    return std::any_of(std::begin(m_cache), std::end(m_cache),
                       [index](const Unpacked &entry) { return entry.chunk == index; });
}

// A packed chunk is unpacked into the cache, in place of the one read longest ago.
LineStore::Open LineStore::open(std::uint32_t index) const
{
    const Chunk &chunk = m_chunks[index];
    if (chunk.bytes || !chunk.packed.bytes)
        return {chunk.bytes.get(), chunk.used, &chunk.starts, &chunk};
    ++m_reads;
    Unpacked *slot = &m_cache[0];
    for (Unpacked &entry : m_cache) {
        if (entry.chunk == index) {
            entry.lastRead = m_reads;
            return {entry.bytes.get(), chunk.used, &entry.starts, nullptr};
        }
        if (entry.lastRead < slot->lastRead)
            slot = &entry;
    }
    if (slot->capacity < chunk.used) {
        // Touched at once, so that the pages are taken here, not while the chunk unpacks.
        slot->bytes = Pages::take(chunk.used);
        Pages::takeNow(slot->bytes.get(), chunk.used);
        slot->capacity = chunk.used;
    }
    ChunkPacking::unpack(chunk.packed, slot->bytes.get(), chunk.used);
    // Every line start of a full chunk: its first byte, and the byte after each LF but its last,
    // which ends the chunk.
    slot->starts.assign(1, 0);
    addStarts(slot->bytes.get(), 0, chunk.used - 1, slot->starts, SIZE_MAX);
    slot->chunk = index;
    slot->lastRead = m_reads;
    return {slot->bytes.get(), chunk.used, &slot->starts, nullptr};
}

qsizetype LineStore::keptBytes() const
{
    qsizetype bytes = qsizetype(m_chunks.capacity() * sizeof(Chunk));
    for (const Chunk &chunk : m_chunks) {
        bytes += chunk.bytes ? chunk.capacity : chunk.packed.size;
        bytes += qsizetype(chunk.starts.capacity() * sizeof(std::uint32_t));
    }
    bytes += qsizetype(m_spare.size()) * m_chunkSize;
    for (const std::vector<std::uint32_t> &starts : m_spareStarts)
        bytes += qsizetype(starts.capacity() * sizeof(std::uint32_t));
    for (const Unpacked &entry : m_cache)
        bytes += entry.capacity + qsizetype(entry.starts.capacity() * sizeof(std::uint32_t));
    return bytes;
}

qsizetype LineStore::packedFastChunks() const
{
    return std::count_if(m_chunks.begin(), m_chunks.end(), [](const Chunk &chunk) {
        return !chunk.bytes && chunk.packed.bytes
            && chunk.packed.codec == ChunkPacking::Codec::Fast;
    });
}

qsizetype LineStore::packedChunks() const
{
    return std::count_if(m_chunks.begin(), m_chunks.end(),
                         [](const Chunk &chunk) { return !chunk.bytes && chunk.packed.bytes; });
}
