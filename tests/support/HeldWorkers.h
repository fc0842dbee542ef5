#pragma once

#include "logview/ChunkPacking.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Holds every worker of the packer, each in a job of its own, until released. What the jobs wait
// on is shared with them, so that it outlives this when the workers wake after this has gone.
class HeldWorkers
{
public:
    // `busy`: each job holds a ChunkPacking::Busy, as the jobs that pack what came do.
    explicit HeldWorkers(ChunkPacking::Packer &packer = *ChunkPacking::Packer::shared(),
                         bool busy = false)
        : m_state(std::make_shared<State>())
    {
        const int workers = packer.workers();
        std::vector<ChunkPacking::Job> jobs;
        for (int i = 0; i < workers; ++i) {
            jobs.emplace_back(
                [state = m_state, busy = busy ? std::make_shared<ChunkPacking::Busy>() : nullptr] {
                    std::unique_lock lock(state->mutex);
                    ++state->started;
                    state->changed.notify_all();
                    state->changed.wait(lock, [&] { return state->released; });
                });
        }
        packer.give(jobs);
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->started == workers; });
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    bool released()
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->released;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

// Waits until the workers have run everything given to them before: each takes its next job only
// when its last is done, and the jobs are taken in the order given, so once every worker is held
// by a job given now, every job before is done.
inline void drainWorkers()
{
    HeldWorkers held;
}
