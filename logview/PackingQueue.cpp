#include "PackingQueue.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// What a worker packs a chunk against.
std::string_view assembled(const ChunkPacking::Slices &slices)
{
    thread_local std::vector<char> reference;
    ChunkPacking::assemble(slices, reference);
    return {reference.data(), reference.size()};
}

ChunkPacking::Slices slicesOf(const ChunkedText::Chunk &chunk)
{
    if (!chunk.source)
        return {};
    return chunk.source->slices(chunk.referenceFrom(), chunk.sourceTo);
}

} // namespace

PackingQueue::PackingQueue(LineStore::Packing packing, ChunkedText &text)
    : m_packing(packing)
    , m_text(&text)
    , m_inbox(std::make_shared<Inbox>())
{
    if (m_packing == LineStore::Packing::InBackground) {
        m_packer = ChunkPacking::Packer::shared();
        if (QCoreApplication::instance())
            m_wake = std::make_unique<Wake>([this] { keepPacked(); });
    }
}

void PackingQueue::leave(const std::shared_ptr<const ChunkedText> &text)
{
    if (m_inbox->packing.load() == 0)
        return;
    const std::lock_guard lock(m_inbox->mutex);
    m_inbox->left = text;
    m_inbox->done.clear();
    m_inbox->closed = true;
}

// What the workers pack or packed and this thread has not kept yet is of the text that went: it
// stays in the old inbox, which goes with the last job that holds it (jobs not yet handed over
// count there too, and go to the workers as before).
void PackingQueue::clear(ChunkedText &text)
{
    m_text = &text;
    m_inbox = std::make_shared<Inbox>();
    m_madeKept = 0;
    m_packedFast.clear();
    m_hardFrom = 0;
    m_dictionary.reset();
    m_training = false;
}

void PackingQueue::waitForWorker()
{
    if (!m_toHandOver.empty())
        m_packer->give(m_toHandOver);
    std::unique_lock lock(m_inbox->mutex);
    m_inbox->allDone.wait(lock, [this] { return m_inbox->packing == 0; });
}

void PackingQueue::pack(std::uint32_t index)
{
    using ChunkPacking::Codec;
    using Packing = LineStore::Packing;
    const ChunkedText::Chunk &chunk = m_text->chunk(index);
    m_lastFull = std::chrono::steady_clock::now();
    switch (m_packing) {
    case Packing::Never:
        return;
    case Packing::AtOnce:
    case Packing::HardAtOnce:
    case Packing::FastAtOnce: {
        const Codec codec = m_packing == Packing::AtOnce ? Codec::Small
            : m_packing == Packing::HardAtOnce           ? Codec::Hard
                                                         : Codec::Fast;
        std::vector<char> reference;
        m_text->keepPacked(index,
                           ChunkPacking::pack(chunk.bytes.get(), chunk.used, codec,
                                              m_text->reference(chunk, reference)));
        if (codec == Codec::Fast)
            m_packedFast.push_back(index);
        return;
    }
    case Packing::InBackground:
        break;
    }
    // Each worker may be packing one of this store's chunks: those are not waiting.
    const int otherWorkers = m_packer->workers() - 1;
    if (m_inbox->packing.load() >= LineStore::MaxWaiting + otherWorkers) {
        // The workers are far behind (a flood while every processor is busy): this chunk is
        // packed here, fast, so that its memory serves the next chunk. Packing it costs less
        // than fresh memory for the next would, and the memory stays bounded.
        m_text->keepPacked(index, ChunkPacking::pack(chunk.bytes.get(), chunk.used, Codec::Fast));
        m_packedFast.push_back(index);
        if (index + 1 == DictionaryAfter)
            trainDictionary();
        return;
    }
    // The worker reads the chunk's bytes, which stay as they are until it is done: a full
    // chunk is never written again, and a store that goes leaves its text to the jobs.
    giveWorker(index,
               [bytes = chunk.bytes.get(), used = chunk.used, against = slicesOf(chunk),
                dictionary = m_dictionary,
                hurryAfter = HurryAfter + otherWorkers](const Inbox &inbox) {
                   using ChunkPacking::Effort;
                   const int behind = inbox.packing.load();
                   const Effort effort = behind > hurryAfter ? Effort::Hurried
                       : behind <= SpareUpTo                 ? Effort::Spare
                                                             : Effort::Usual;
                   return ChunkPacking::pack(bytes, used, Codec::Small, assembled(against), effort,
                                             dictionary);
               });
    if (index + 1 == DictionaryAfter)
        trainDictionary();
}

// On a worker, from the text of the first chunks: a store packed against a source needs none.
void PackingQueue::trainDictionary()
{
    if (m_training || m_text->chunk(0).source)
        return;
    m_training = true;
    ++m_inbox->packing;
    const qsizetype from = m_text->chunk(DictionaryAfter - DictionaryText).bytesBefore;
    const qsizetype to = m_text->chunk(DictionaryAfter).bytesBefore;
    m_toHandOver.push_back([inbox = m_inbox, wake = m_wake.get(), text = m_text->slices(from, to)] {
        ChunkPacking::Dictionary trained;
        try {
            // Not kept for the worker's next jobs, as their references are: it is large.
            std::vector<char> plain;
            ChunkPacking::assemble(text, plain);
            trained = ChunkPacking::train({plain.data(), plain.size()}, DictionarySize);
        } catch (...) { }
        inbox->tell(wake, [&] { inbox->trained = std::move(trained); });
    });
    handOver();
}

// The worker runs `work` and hands back what it made, which this thread keeps in keepPacked().
// A job that packs a cold chunk hard says so, so that the program's wait for an idle packer
// (ChunkPacking::workerIdleFor) does not wait for it.
template<typename Work> void PackingQueue::giveWorker(std::uint32_t index, Work work, bool cold)
{
    ++m_inbox->packing;
    m_toHandOver.push_back([inbox = m_inbox, index, work = std::move(work), wake = m_wake.get(),
                            busy = cold ? nullptr : std::make_shared<ChunkPacking::Busy>()] {
        // A chunk that cannot be packed (no memory, a compressor's error) stays plain, or
        // packed fast: nothing is made, and the program goes on.
        ChunkPacking::Packed packed;
        try {
            packed = work(*inbox);
        } catch (...) { }
        inbox->tell(wake, [&] { inbox->done.emplace_back(index, std::move(packed)); });
    });
    handOver();
}

// When the workers have nothing of this store's to pack, a chunk packed fast is given to them to
// be packed small: one at a time, so that chunks that fill meanwhile wait for one at most, or one
// a worker once no chunk has filled for ColdAfter. Once none is left, the cold chunks are packed
// hard. A job holds the packed bytes it reads, whatever the store keeps meanwhile.
void PackingQueue::repackWhenIdle()
{
    if (m_packing != LineStore::Packing::InBackground || m_inbox->packing.load() > 0
        || !m_toHandOver.empty())
        return;
    if (m_packedFast.empty()) {
        packHardWhenCold();
        return;
    }
    const bool cold = std::chrono::steady_clock::now() - m_lastFull >= ColdAfter;
    for (int given = 0; given < (cold ? m_packer->workers() : 1) && !m_packedFast.empty();
         ++given) {
        const std::uint32_t index = m_packedFast.back();
        m_packedFast.pop_back();
        const ChunkedText::Chunk &chunk = m_text->chunk(index);
        giveWorker(index,
                   [packed = chunk.packed, used = chunk.used, against = slicesOf(chunk),
                    dictionary = m_dictionary](const Inbox &) {
                       return ChunkPacking::repack(packed, used, {}, ChunkPacking::Codec::Small,
                                                   assembled(against), dictionary);
                   });
        ++m_repackedSinceTrim;
    }
    trimNowAndThen(m_packedFast.empty());
}

// What the chunks packed again leave freed is spread over the heap, where the program's wait
// for a quiet packer (FreedMemoryReturn) does not see it while they are packed: it goes back
// now and then, and once the last is given.
void PackingQueue::trimNowAndThen(bool last)
{
    if (m_repackedSinceTrim >= TrimAfter || (last && m_repackedSinceTrim > 0)) {
        m_repackedSinceTrim = 0;
        m_toHandOver.push_back([] { ChunkPacking::giveBackFreedMemory(); });
        handOver();
    }
}

// A chunk per worker at a time, the oldest first, when no chunk has filled for ColdAfter (else
// once it has been that long).
void PackingQueue::packHardWhenCold()
{
    using ChunkPacking::Codec;
    if (m_hardFrom + 1 >= m_text->chunkCount() || !m_wake || m_coldCheck)
        return;
    auto since = std::chrono::steady_clock::now() - m_lastFull;
    if (ChunkPacking::HardPackingHold::held())
        since = {};
    if (since < ColdAfter) {
        m_coldCheck = true;
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(ColdAfter - since),
                           m_wake.get(), [this] {
                               m_coldCheck = false;
                               repackWhenIdle();
                           });
        return;
    }
    int given = 0;
    for (; given < m_packer->workers() && m_hardFrom + 1 < m_text->chunkCount(); ++m_hardFrom) {
        const ChunkedText::Chunk &chunk = m_text->chunk(m_hardFrom);
        if (!chunk.isPacked() || chunk.packed.codec != Codec::Small)
            continue;
        ChunkPacking::Slices against = slicesOf(chunk);
        // Packed against the same reference as before.
        giveWorker(
            m_hardFrom,
            [packed = chunk.packed, used = chunk.used, against = std::move(against),
             dictionary = m_dictionary](const Inbox &) {
                const std::string_view reference = assembled(against);
                return ChunkPacking::repack(packed, used, reference, Codec::Hard, reference,
                                            dictionary);
            },
            true);
        ++given;
    }
    m_repackedSinceTrim += given;
    trimNowAndThen(m_hardFrom + 1 >= m_text->chunkCount());
}

void PackingQueue::handOver()
{
    if (!m_packer->tryGive(m_toHandOver))
        tryAgainSoon();
}

// Keeps what the workers packed in place of the plain chunks, which are let go.
void PackingQueue::keepPacked(bool wait)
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
        if (m_inbox->trained)
            m_dictionary = std::move(m_inbox->trained);
    }
    for (auto &[index, packed] : done) {
        if (!packed.bytes)
            continue; // not packed: kept as it was
        if (packed.codec == ChunkPacking::Codec::Fast)
            m_packedFast.push_back(index);
        // A chunk packed again has let its plain bytes go already.
        m_text->keepPacked(index, std::move(packed));
    }
    repackWhenIdle();
}

// The worker held a lock this thread would have waited for: the next append tries again, or the
// event loop, in a millisecond.
void PackingQueue::tryAgainSoon()
{
    if (!m_wake || m_tryingAgain)
        return;
    m_tryingAgain = true;
    QTimer::singleShot(1, m_wake.get(), [this] {
        m_tryingAgain = false;
        catchUp();
        // A job that tells nothing (freed memory given back) may have been all that waited, with
        // the chunks' jobs done: what comes next is given now, as no job's news will.
        repackWhenIdle();
    });
}

// At once, rather than at the workers' wake-up, which waits for the event loop's next turn.
void PackingQueue::catchUp()
{
    if (!m_toHandOver.empty())
        handOver();
    if (m_inbox->made.load(std::memory_order_acquire) != m_madeKept)
        keepPacked();
}

void PackingQueue::finishPacking()
{
    if (m_packing == LineStore::Packing::FastAtOnce) {
        std::vector<char> reference;
        for (const std::uint32_t index : m_packedFast) {
            const ChunkedText::Chunk &chunk = m_text->chunk(index);
            m_text->keepPacked(index,
                               ChunkPacking::repack(chunk.packed, chunk.used, {},
                                                    ChunkPacking::Codec::Small,
                                                    m_text->reference(chunk, reference)));
        }
        m_packedFast.clear();
        return;
    }
    // Each time what the workers made is kept, the next chunk packed fast goes to them: done
    // when nothing waits for the workers, nothing they made waits to be kept, and no chunk is left
    // packed fast.
    do {
        waitForWorker();
        keepPacked(true);
    } while (m_inbox->packing.load() > 0 || m_inbox->made.load() != m_madeKept
             || !m_packedFast.empty() || !m_toHandOver.empty());
}
