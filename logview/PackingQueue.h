#pragma once

#include "ChunkPacking.h"
#include "ChunkedText.h"
#include "LineStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// How a store's full chunks come to be kept packed: packed here at once, or by the packer's
// workers (small, in a hurry while chunks fill faster than they pack them as usual; here, fast,
// when they are far behind, and small again by them once they are idle; hard once no chunk has
// filled for ColdAfter, and no search holds them off), what they made kept in the chunks' place on
// this thread. A chunk with a source is packed small and hard against it; the chunks of a store
// without one, with the dictionary trained on its first chunks once there is one.
class PackingQueue
{
public:
    // More chunks than this waiting for the workers (besides one being packed by each): they
    // pack them small in a hurry.
    static constexpr int HurryAfter = 2;
    // No more chunks than this waiting or being packed: the workers have time to spare, and
    // pack them small with more care.
    static constexpr int SpareUpTo = 3;
    // No chunk filled for this long: the flood is over, and the workers pack the chunks hard.
    static constexpr std::chrono::milliseconds ColdAfter {1000};
    // Chunks packed again (small or hard) between two times the freed memory goes back to the
    // system.
    static constexpr int TrimAfter = 64;
    // A store without a source (the raw log) has the workers train a dictionary on the last
    // DictionaryText chunks of its first DictionaryAfter, which the chunks after them are packed
    // with (and those before, when they are packed hard): 7 % smaller. Training takes about
    // 10 MiB for a third of a second.
    static constexpr std::uint32_t DictionaryAfter = 32;
    static constexpr std::uint32_t DictionaryText = 8;
    static constexpr std::size_t DictionarySize = 64 * 1024;

    PackingQueue(LineStore::Packing packing, ChunkedText &text);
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
    // The text goes or is to be emptied: what the workers pack or packed of it is dropped, and
    // the jobs still reading it hold `text` until the last is done.
    void leave(const std::shared_ptr<const ChunkedText> &text);
    // After leave(): the store's text is `text`, empty.
    void clear(ChunkedText &text);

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
        // Under `mutex`: the dictionary the workers trained, until this thread takes it.
        ChunkPacking::Dictionary trained;
        // Under `mutex`. The store is gone: its text waits here for the jobs that still read it,
        // and goes with the last (this is shared by the store and its jobs).
        bool closed = false;
        std::shared_ptr<const ChunkedText> left;

        // A job is done: what `keep` leaves here is told to the store's thread, under the lock
        // and only while the store stands (it says so under the same lock when it goes, and its
        // wake-up with it).
        template<typename Keep> void tell(Wake *wake, Keep keep)
        {
            const std::lock_guard lock(mutex);
            if (!closed) {
                keep();
                made.fetch_add(1, std::memory_order_release);
                if (wake)
                    wake->post();
            }
            if (--packing == 0)
                allDone.notify_all();
        }
    };

    template<typename Work> void giveWorker(std::uint32_t chunk, Work work, bool cold = false);
    void repackWhenIdle();
    void packHardWhenCold();
    void trainDictionary();
    void trimNowAndThen(bool last);
    void handOver();
    void keepPacked(bool wait = false);
    void tryAgainSoon();
    void waitForWorker();

    LineStore::Packing m_packing;
    ChunkedText *m_text;
    std::shared_ptr<Inbox> m_inbox;
    std::shared_ptr<ChunkPacking::Packer> m_packer; // the program's, held while packing
    std::unique_ptr<Wake> m_wake; // none without an event loop's application
    std::vector<ChunkPacking::Job> m_toHandOver; // full chunks not yet given to the workers
    std::vector<std::uint32_t> m_packedFast; // chunks packed fast, to be packed small
    std::uint64_t m_madeKept = 0; // Inbox::made when this thread last emptied Inbox::done
    bool m_tryingAgain = false;
    std::chrono::steady_clock::time_point m_lastFull; // when a chunk last filled
    std::uint32_t m_hardFrom = 0; // the chunks before it are packed hard, or being packed so
    bool m_coldCheck = false; // a check for cold chunks waits on a timer
    int m_repackedSinceTrim = 0; // chunks packed again since freed memory last went back
    ChunkPacking::Dictionary m_dictionary; // what chunks without a reference are packed with
    bool m_training = false; // the dictionary was asked for
};
