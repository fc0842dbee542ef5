#pragma once

#include "ChunkPacking.h"
#include "ChunkedText.h"
#include "LineStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// How a store's full chunks come to be kept packed: packed here at once, or by the packer's
// workers (fast while chunks fill faster than they pack them small, small again once they are
// idle), what they made kept in the chunks' place on this thread.
class PackingQueue
{
public:
    // More chunks than this waiting for the workers (besides one being packed by each): they
    // pack them fast.
    static constexpr int HurryAfter = 2;

    PackingQueue(LineStore::Packing packing, ChunkedText &text);
    // The workers may be reading chunks of the text: they go with the jobs that read them, not
    // waited for. What the workers made for it is dropped.
    ~PackingQueue();
    PackingQueue(const PackingQueue &) = delete;
    PackingQueue &operator=(const PackingQueue &) = delete;

    LineStore::Packing packing() const { return m_packing; }

    // The chunk is full: it is packed, now or by the workers.
    void pack(std::uint32_t chunk);
    // Hands over the chunks still waiting for the workers, and keeps what they have packed.
    void catchUp();
    // Waits for the chunks the workers are packing, and keeps what they made; then packs small
    // every chunk packed fast.
    void finishPacking();
    // What the workers pack or packed of the text is dropped, and the chunks they read go with
    // the jobs: the text is to be cleared next.
    void clear();

private:
    // The jobs go to the packer's queue (`Packer::tryGive`, which this thread never waits for:
    // `m_toHandOver` keeps them until a try succeeds), and their news comes back through
    // `m_wake`, as core/WorkerPool.h describes. What the jobs and this thread share besides is the
    // inbox, each member under the rule beside it: no thread waits for what another writes
    // outside `mutex`, and this thread only tries the lock (a worker may hold it). A try that
    // found a lock held is made again by the next append, or in a millisecond if none comes
    // (`tryAgainSoon`).
    struct Inbox
    {
        std::mutex mutex;
        // Waited on with `mutex` (finishPacking alone), until `packing` is 0.
        std::condition_variable allDone;
        // Chunks handed to the workers and not yet done: counted up by this thread, the one that
        // waits for it to fall, as it hands a chunk over; counted down by the job under `mutex`,
        // with the notice of `allDone`. Read without the lock as a measure of how far behind
        // the workers are.
        std::atomic<int> packing = 0;
        // Under `mutex`: what the jobs packed, until this thread takes it all (and so empties
        // it, under the same lock).
        std::vector<std::pair<std::uint32_t, ChunkPacking::Packed>> done;
        // How many chunks the jobs have put into `done`, ever: written under `mutex` by the jobs
        // alone, never set back. This thread reads it without the lock only to know that
        // `done` may hold more than it took (`m_madeKept`, read under the lock as it took).
        std::atomic<std::uint64_t> made = 0;
        // Under `mutex`. The store is gone: its chunks wait here for the jobs that still read
        // them, and go with the last (this is shared by the store and its jobs).
        bool closed = false;
        std::vector<ChunkedText::Chunk> orphans;
    };

    bool leaveChunksToJobs();
    template<typename Work> void giveWorker(std::uint32_t chunk, Work work);
    void repackWhenIdle();
    void handOver();
    void keepPacked(bool wait = false);
    void tryAgainSoon();
    void waitForWorker();

    LineStore::Packing m_packing;
    ChunkedText &m_text;
    std::shared_ptr<Inbox> m_inbox;
    std::shared_ptr<ChunkPacking::Packer> m_packer; // the program's, held while packing
    std::unique_ptr<Wake> m_wake; // none without an event loop's application
    std::vector<ChunkPacking::Job> m_toHandOver; // full chunks not yet given to the workers
    std::vector<std::uint32_t> m_packedFast; // chunks packed fast, to be packed small
    std::uint64_t m_madeKept = 0; // Inbox::made when this thread last emptied Inbox::done
    bool m_tryingAgain = false;
};
