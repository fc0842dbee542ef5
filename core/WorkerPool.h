#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QSocketNotifier;

// Work off the window's thread: a few worker threads of their own priority taking jobs in the
// order given (WorkerPool), and the news of the jobs brought back to the owner's thread (Wake).
//
// The hand-over:
// - The pool's queue (its jobs, the count of workers with a job, when the last was done, whether
//   the pool ends) is guarded by the queue's one mutex, which the workers' wait for a job uses
//   too, so that no job given and no end told is missed. A worker holds it only to take a job or
//   to tell one done, never while a job runs. The owner's thread holds it only to put jobs in or
//   take them out; tryPost() and idleFor() only try it, so that a worker below the window's
//   priority never holds the window up.
// - A job runs with no lock of the pool's held; what it shares with its owner is the owner's to
//   guard. A job that throws ends alone.
// - A Wake's call runs on the thread the Wake lives on. post(), from any thread, takes no lock and
//   calls nothing of Qt's (whose locks a sanitizer cannot see): the first post after a call has
//   begun sets a flag and writes to an eventfd, which the owner's event loop watches; the posts
//   after it find the flag set and write nothing, until the call begins, which first clears the
//   flag. So many posts make one call, and what a worker wrote before its post() the call sees
//   (when the call after an earlier post has begun already, its post makes another).
// - The pool's end drops the jobs not begun and tells the workers; with Ending::Detach the
//   destructor returns at once and a running job finishes alone (what it uses, it holds: a
//   shared_ptr); with Ending::Join it waits for the running jobs, which their owner has told to
//   stop before. A Wake must outlive every post() to it.
class WorkerPool
{
public:
    using Job = std::function<void()>;
    enum class Priority {
        Idle, // a processor only when nothing else wants one (SCHED_IDLE)
        Lower, // after every thread of the usual priority (nice 10)
    };
    enum class Ending { Detach, Join };

    // At least one worker, whatever `workers` says.
    WorkerPool(int workers, Priority priority, Ending ending);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int workers() const { return int(m_threads.size()); }

    void post(Job job);
    // Moves the jobs to the queue, waiting for its lock if it must.
    void post(std::vector<Job> &jobs);
    // The same, unless that would wait for the queue's lock; false when it did not.
    bool tryPost(std::vector<Job> &jobs);
    // The jobs not yet begun go (destroyed on this thread); the running ones go on.
    void dropQueued();
    // How long since the last job was done, while no worker has one and none waits; nothing
    // while one has, or while the queue is busy (it is not waited for).
    std::optional<std::chrono::steady_clock::duration> idleFor() const;

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue; // shared with the threads, which may outlive this
    std::vector<std::thread> m_threads;
    Ending m_ending;
};

class Wake : public QObject
{
public:
    // `call` runs on this object's thread, once for any number of posts before it begins.
    explicit Wake(std::function<void()> call, QObject *parent = nullptr);
    ~Wake() override;

    void post();

private:
    void ready();

    std::function<void()> m_call;
    std::atomic<bool> m_posted {false};
    int m_fd;
    QSocketNotifier *m_notifier;
};
