#include "ChunkPacking.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <zstd.h>

namespace ChunkPacking {

namespace {

// Level 3: about three times smaller for chat text, at a speed the worker keeps up with in a
// flood of chat (bench/RESULTS.md, "Compressors"); level 1 when chunks come faster still: as
// fast as the negative levels, and nearly as small as level 3.
constexpr int Level = 3;
constexpr int HurriedLevel = 1;

struct FreeCompressor
{
    void operator()(ZSTD_CCtx *c) const { ZSTD_freeCCtx(c); }
};
struct FreeDecompressor
{
    void operator()(ZSTD_DCtx *d) const { ZSTD_freeDCtx(d); }
};

} // namespace

Packed pack(const char *bytes, std::uint32_t size, bool hurry)
{
    // One context a thread, kept: making one costs more than a chunk's compression.
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    thread_local std::unique_ptr<char[]> scratch;
    thread_local std::size_t scratchSize = 0;
    const std::size_t bound = ZSTD_compressBound(size);
    if (scratchSize < bound) {
        scratch.reset(new char[bound]);
        scratchSize = bound;
    }
    const std::size_t packed = ZSTD_compressCCtx(context.get(), scratch.get(), bound, bytes, size,
                                                 hurry ? HurriedLevel : Level);
    if (ZSTD_isError(packed))
        throw std::runtime_error(ZSTD_getErrorName(packed));
    Packed out {std::make_unique_for_overwrite<char[]>(packed), std::uint32_t(packed)};
    std::memcpy(out.bytes.get(), scratch.get(), packed);
    return out;
}

void unpack(const Packed &packed, char *out, std::uint32_t size)
{
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    const std::size_t made
        = ZSTD_decompressDCtx(context.get(), out, size, packed.bytes.get(), packed.size);
    if (ZSTD_isError(made) || made != size)
        throw std::runtime_error("a kept chunk did not decompress whole");
}

namespace {

class Worker
{
public:
    Worker()
        : m_thread([this] { run(); })
    {
        // SCHED_IDLE: the scheduler gives it a processor only when nothing else wants one.
        sched_param param {};
        pthread_setschedparam(m_thread.native_handle(), SCHED_IDLE, &param);
    }
    ~Worker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }

    bool give(std::vector<Job> &jobs, bool wait)
    {
        std::unique_lock lock(m_mutex, std::defer_lock);
        if (wait)
            lock.lock();
        else if (!lock.try_lock())
            return false;
        for (Job &job : jobs)
            m_jobs.push_back(std::move(job));
        jobs.clear();
        lock.unlock();
        m_ready.notify_one();
        return true;
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

Worker &worker()
{
    static Worker instance;
    return instance;
}

} // namespace

bool tryGive(std::vector<Job> &jobs)
{
    return worker().give(jobs, false);
}

void give(std::vector<Job> &jobs)
{
    worker().give(jobs, true);
}

void startWorker()
{
    worker();
}

} // namespace ChunkPacking
