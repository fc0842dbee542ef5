#include "WorkerPool.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// Set by the worker itself: the policy and the nice value are the thread's own on Linux.
void take(WorkerPool::Priority priority)
{
    switch (priority) {
    case WorkerPool::Priority::Idle: {
        const sched_param param {};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
    case WorkerPool::Priority::Lower:
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
        return;
    }
}

} // namespace

// Every member but the mutex is read and written under it.
struct WorkerPool::Queue
{
    std::mutex mutex;
    std::condition_variable ready; // waited on for `ending` or a job in `jobs`
    std::deque<Job> jobs;
    int working = 0; // workers with a job
    std::chrono::steady_clock::time_point lastDone = std::chrono::steady_clock::now();
    bool ending = false;

    bool give(std::vector<Job> &given, bool wait)
    {
        std::unique_lock lock(mutex, std::defer_lock);
        if (wait)
            lock.lock();
        else if (!lock.try_lock())
            return false;
        const std::size_t count = given.size();
        for (Job &job : given)
            jobs.push_back(std::move(job));
        lock.unlock();
        given.clear();
        if (count == 1)
            ready.notify_one();
        else if (count > 1)
            ready.notify_all();
        return true;
    }

    // A worker thread: a job at a time, until the pool ends.
    static void run(const std::shared_ptr<Queue> &queue, Priority priority)
    {
        take(priority);
        bool hadJob = false;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queue->mutex);
                // The job before is done: told under the lock taken for the next one anyway.
                if (std::exchange(hadJob, false)) {
                    --queue->working;
                    queue->lastDone = std::chrono::steady_clock::now();
                }
                queue->ready.wait(lock, [&] { return queue->ending || !queue->jobs.empty(); });
                if (queue->ending)
                    return;
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
                ++queue->working;
                hadJob = true;
            }
            try {
                job();
            } catch (...) { }
        }
    }
};

WorkerPool::WorkerPool(int workers, Priority priority, Ending ending)
    : m_queue(std::make_shared<Queue>())
    , m_ending(ending)
{
    const int count = std::max(1, workers);
    m_threads.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([queue = m_queue, priority] { Queue::run(queue, priority); });
    if (m_ending == Ending::Detach) {
        for (std::thread &thread : m_threads)
            thread.detach();
    }
}

WorkerPool::~WorkerPool()
{
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
        dropped.swap(m_queue->jobs);
    }
    m_queue->ready.notify_all();
    if (m_ending == Ending::Join) {
        for (std::thread &thread : m_threads)
            thread.join();
    }
}

void WorkerPool::post(Job job)
{
    std::vector<Job> jobs;
    jobs.push_back(std::move(job));
    post(jobs);
}

void WorkerPool::post(std::vector<Job> &jobs)
{
    m_queue->give(jobs, true);
}

bool WorkerPool::tryPost(std::vector<Job> &jobs)
{
    return m_queue->give(jobs, false);
}

void WorkerPool::dropQueued()
{
    std::deque<Job> dropped;
    const std::lock_guard lock(m_queue->mutex);
    dropped.swap(m_queue->jobs);
}

std::optional<std::chrono::steady_clock::duration> WorkerPool::idleFor() const
{
    std::unique_lock lock(m_queue->mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_queue->working > 0 || !m_queue->jobs.empty())
        return std::nullopt;
    return std::chrono::steady_clock::now() - m_queue->lastDone;
}

Wake::Wake(std::function<void()> call, QObject *parent)
    : QObject(parent)
    , m_call(std::move(call))
    , m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        qFatal("eventfd: %s", strerror(errno));
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Wake::ready);
}

// The notifier leaves the event loop before its descriptor closes.
Wake::~Wake()
{
    delete m_notifier;
    close(m_fd);
}

void Wake::post()
{
    if (!m_posted.exchange(true, std::memory_order_acq_rel)) {
        const std::uint64_t one = 1;
        // Cannot fail short of a counter at its maximum, which one write a call never reaches.
        [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
    }
}

void Wake::ready()
{
    std::uint64_t count = 0;
    if (read(m_fd, &count, sizeof count) != ssize_t(sizeof count))
        return;
    m_posted.store(false, std::memory_order_release);
    m_call();
}
