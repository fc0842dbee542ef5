// The worker threads and the way back from them: jobs run in the order given, each once; a drop
// or the pool's end takes the jobs not begun; a wake brings any number of posts back as one call
// on the owner's thread; the pool's end waits for a running job or leaves it, as it was made to;
// the workers run at their priority and the owner's thread keeps its own.
#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Priority = WorkerPool::Priority;
using Ending = WorkerPool::Ending;

// Only against a hang: a test that waits this long has failed already.
constexpr auto Bound = 60s;

// What jobs tell the test, under one lock.
struct Board
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;
    int started = 0;
    bool released = false;

    void note(int job)
    {
        const std::lock_guard lock(mutex);
        ran.push_back(job);
        changed.notify_all();
    }
    // Waits until `count` jobs ran (or the bound passed).
    std::vector<int> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, Bound, [&] { return ran.size() >= count; });
        return ran;
    }
    // A job that holds its worker until release().
    WorkerPool::Job holder()
    {
        return [this] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait_for(lock, Bound, [&] { return released; });
        };
    }
    void waitStarted(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, Bound, [&] { return started >= count; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Until every worker has taken a job given now: each takes its next job only once its last is
// done, in the order given, so every job given before is done.
void drain(WorkerPool &pool)
{
    // Shared with the jobs, which wake after this has returned.
    const auto board = std::make_shared<Board>();
    std::vector<WorkerPool::Job> jobs;
    for (int i = 0; i < pool.workers(); ++i)
        jobs.emplace_back([board] { board->holder()(); });
    pool.post(jobs);
    board->waitStarted(pool.workers());
    board->release();
}

} // namespace

class TestWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunInTheOrderGiven_data();
    void jobsRunInTheOrderGiven();
    void dropTakesWhatWaits_data();
    void dropTakesWhatWaits();
    void wakeCallsOnceOnTheOwnersThread_data();
    void wakeCallsOnceOnTheOwnersThread();
    void endWithARunningJob_data();
    void endWithARunningJob();
    void workersRunAtTheirPriority_data();
    void workersRunAtTheirPriority();
};

void TestWorkerPool::jobsRunInTheOrderGiven_data()
{
    // How the jobs are given: one at a time, all in one post, or in one post that does not wait
    // for the queue's lock. One that throws (-1: none) ends alone. One worker runs them in order;
    // several run each once.
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("throwing");
    QTest::addColumn<bool>("inOrder");
    QTest::newRow("one worker, one at a time") << 1 << 50 << u"each"_s << -1 << true;
    QTest::newRow("one worker, all at once") << 1 << 50 << u"all"_s << -1 << true;
    QTest::newRow("one worker, without waiting") << 1 << 50 << u"try"_s << -1 << true;
    QTest::newRow("one worker, the first throws") << 1 << 50 << u"all"_s << 0 << true;
    QTest::newRow("four workers, one at a time") << 4 << 500 << u"each"_s << -1 << false;
    QTest::newRow("four workers, all at once") << 4 << 500 << u"all"_s << -1 << false;
    QTest::newRow("four workers, one throws") << 4 << 500 << u"all"_s << 7 << false;
    QTest::newRow("no workers asked: one all the same") << 0 << 50 << u"all"_s << -1 << true;
}

void TestWorkerPool::jobsRunInTheOrderGiven()
{
    QFETCH(int, workers);
    QFETCH(int, jobs);
    QFETCH(QString, given);
    QFETCH(int, throwing);
    QFETCH(bool, inOrder);
    WorkerPool pool(workers, Priority::Lower, Ending::Join);
    QCOMPARE(pool.workers(), std::max(1, workers));
    Board board;
    std::vector<WorkerPool::Job> all;
    std::vector<int> expected;
    for (int i = 0; i < jobs; ++i) {
        if (i == throwing) {
            all.emplace_back([] { throw std::runtime_error("failed"); });
            continue;
        }
        all.emplace_back([&board, i] { board.note(i); });
        expected.push_back(i);
    }
    if (given == u"each") {
        for (WorkerPool::Job &job : all)
            pool.post(std::move(job));
    } else if (given == u"all") {
        pool.post(all);
        QVERIFY(all.empty());
    } else {
        // Nothing else holds the queue's lock for long: a try is soon taken.
        while (!pool.tryPost(all))
            QThread::yieldCurrentThread();
        QVERIFY(all.empty());
    }
    std::vector<int> ran = board.waitFor(expected.size());
    if (!inOrder)
        std::sort(ran.begin(), ran.end());
    QCOMPARE(ran, expected);
    // Nothing runs twice: once everything given is done, nothing more came.
    drain(pool);
    QCOMPARE(board.waitFor(0).size(), expected.size());
}

void TestWorkerPool::dropTakesWhatWaits_data()
{
    // Every worker is held by a job while more jobs wait; then the waiting ones are dropped, by
    // dropQueued() or by the pool's end (which leaves the held jobs to end alone). They go at
    // once, on this thread, and never run.
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("byEnd");
    QTest::newRow("dropped, one worker") << 1 << false;
    QTest::newRow("dropped, three workers") << 3 << false;
    QTest::newRow("the pool ends, one worker") << 1 << true;
    QTest::newRow("the pool ends, three workers") << 3 << true;
}

void TestWorkerPool::dropTakesWhatWaits()
{
    QFETCH(int, workers);
    QFETCH(bool, byEnd);
    // Shared with the jobs, which may outlive this when the pool is left to end.
    const auto board = std::make_shared<Board>();
    auto pool = std::make_unique<WorkerPool>(workers, Priority::Lower,
                                             byEnd ? Ending::Detach : Ending::Join);
    std::vector<WorkerPool::Job> holders;
    for (int i = 0; i < workers; ++i) {
        holders.emplace_back([board] {
            board->holder()();
            board->note(-1);
        });
    }
    pool->post(holders);
    // Also when a check fails, so that the pool's end does not wait for the held jobs.
    const auto release = qScopeGuard([board] { board->release(); });
    board->waitStarted(workers);
    const auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    for (int i = 0; i < 20; ++i)
        pool->post([board, token, i] { board->note(i); });
    QVERIFY(!held.expired());
    if (byEnd)
        pool.reset();
    else
        pool->dropQueued();
    // The tokens went with the jobs that held them.
    QCOMPARE(held.use_count(), 1);
    board->release();
    if (pool)
        drain(*pool);
    // Only the holders ran.
    QCOMPARE(board->waitFor(std::size_t(workers)), std::vector<int>(std::size_t(workers), -1));
}

void TestWorkerPool::wakeCallsOnceOnTheOwnersThread_data()
{
    // Posts from workers (or this thread), all made before this thread takes its events; and a
    // post made from inside the call, which makes one more call.
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("postsEach");
    QTest::addColumn<bool>("fromThisThread");
    QTest::addColumn<bool>("postInCall");
    QTest::addColumn<int>("calls");
    QTest::newRow("one post") << 1 << 1 << false << false << 1;
    QTest::newRow("many posts from one worker") << 1 << 1000 << false << false << 1;
    QTest::newRow("many posts from four workers") << 4 << 1000 << false << false << 1;
    QTest::newRow("posts from this thread") << 1 << 10 << true << false << 1;
    QTest::newRow("a post during the call") << 2 << 10 << false << true << 2;
}

void TestWorkerPool::wakeCallsOnceOnTheOwnersThread()
{
    QFETCH(int, workers);
    QFETCH(int, postsEach);
    QFETCH(bool, fromThisThread);
    QFETCH(bool, postInCall);
    QFETCH(int, calls);
    int called = 0;
    QThread *calledOn = nullptr;
    Wake *self = nullptr;
    Wake wake([&] {
        ++called;
        calledOn = QThread::currentThread();
        if (postInCall && called == 1)
            self->post();
    });
    self = &wake;
    if (fromThisThread) {
        for (int i = 0; i < postsEach; ++i)
            wake.post();
    } else {
        WorkerPool pool(workers, Priority::Lower, Ending::Join);
        Board board;
        std::vector<WorkerPool::Job> jobs;
        for (int w = 0; w < workers; ++w) {
            jobs.emplace_back([&, w] {
                for (int i = 0; i < postsEach; ++i)
                    wake.post();
                board.note(w);
            });
        }
        pool.post(jobs);
        board.waitFor(std::size_t(workers));
    }
    QCOMPARE(called, 0);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(called, calls);
    QCOMPARE(calledOn, QThread::currentThread());
    // Once the call has begun, a post calls again.
    wake.post();
    QCoreApplication::processEvents();
    QCOMPARE(called, calls + 1);
}

void TestWorkerPool::endWithARunningJob_data()
{
    // A pool left to end returns while its job runs: the job waits for the end to return. A pool
    // that joins waits for its job, which its owner told to stop, to end: what the job did last
    // is done when the end returns.
    QTest::addColumn<Ending>("ending");
    QTest::newRow("left to end") << Ending::Detach;
    QTest::newRow("joined") << Ending::Join;
}

void TestWorkerPool::endWithARunningJob()
{
    QFETCH(Ending, ending);
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool stop = false; // the owner's word to the job
        bool endReturned = false;
        bool sawEndReturn = false;
        bool finished = false;
    };
    const auto state = std::make_shared<State>();
    auto pool = std::make_unique<WorkerPool>(1, Priority::Lower, ending);
    pool->post([state, ending] {
        std::unique_lock lock(state->mutex);
        state->started = true;
        state->changed.notify_all();
        if (ending == Ending::Detach) {
            state->sawEndReturn
                = state->changed.wait_for(lock, Bound, [&] { return state->endReturned; });
        } else {
            state->changed.wait_for(lock, Bound, [&] { return state->stop; });
            lock.unlock();
            // Long enough that an end which does not wait returns first.
            std::this_thread::sleep_for(50ms);
            lock.lock();
        }
        state->finished = true;
        state->changed.notify_all();
    });
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, Bound, [&] { return state->started; });
        state->stop = true;
        state->changed.notify_all();
    }
    pool.reset();
    std::unique_lock lock(state->mutex);
    if (ending == Ending::Join) {
        QVERIFY(state->finished);
        return;
    }
    QVERIFY(!state->finished);
    state->endReturned = true;
    state->changed.notify_all();
    state->changed.wait_for(lock, Bound, [&] { return state->finished; });
    QVERIFY(state->sawEndReturn);
}

void TestWorkerPool::workersRunAtTheirPriority_data()
{
    QTest::addColumn<Priority>("priority");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("leastNice");
    QTest::newRow("idle") << Priority::Idle << SCHED_IDLE << -20;
    QTest::newRow("lower") << Priority::Lower << SCHED_OTHER << 10;
}

void TestWorkerPool::workersRunAtTheirPriority()
{
    QFETCH(Priority, priority);
    QFETCH(int, policy);
    QFETCH(int, leastNice);
    const int ownPolicy = sched_getscheduler(0);
    const int ownNice = getpriority(PRIO_PROCESS, id_t(gettid()));
    if (ownPolicy != SCHED_OTHER || ownNice >= 10)
        QSKIP("this test runs below the usual priority already");
    // Where the system refuses the idle policy, the workers run as they can.
    bool allowed = true;
    std::thread([&] {
        const sched_param param {};
        allowed = priority != Priority::Idle
            || pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }).join();
    if (!allowed)
        QSKIP("the system does not let a thread take the idle policy");

    WorkerPool pool(3, priority, Ending::Join);
    Board board;
    std::vector<int> policies;
    std::vector<int> nices;
    std::vector<WorkerPool::Job> jobs;
    for (int i = 0; i < pool.workers(); ++i) {
        jobs.push_back([&board, &policies, &nices, i] {
            {
                const std::lock_guard lock(board.mutex);
                policies.push_back(sched_getscheduler(0));
                nices.push_back(getpriority(PRIO_PROCESS, id_t(gettid())));
            }
            // Each worker holds its job until all have one, so that each worker answers once.
            board.holder()();
            board.note(i);
        });
    }
    pool.post(jobs);
    board.waitStarted(pool.workers());
    board.release();
    board.waitFor(std::size_t(pool.workers()));
    QCOMPARE(policies, std::vector<int>(std::size_t(pool.workers()), policy));
    for (const int nice : nices)
        QVERIFY2(nice >= leastNice, qPrintable(QString::number(nice)));
    // The owner's thread keeps its own.
    QCOMPARE(sched_getscheduler(0), ownPolicy);
    QCOMPARE(getpriority(PRIO_PROCESS, id_t(gettid())), ownNice);
}

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
