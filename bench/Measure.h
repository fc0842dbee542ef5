#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sched.h>

class QProcess;

// The processor every figure is taken on: the one the benchmark program started on, passed on
// to its children. A virtual machine's processors may differ in speed (this one's two once did
// by a third), so a figure and its floor taken on different ones compare the processors, not
// the code.
int benchProcessor();

// The processors the run has: those the benchmark program was started on (`taskset -c 0,1`
// gives it two), passed on to its children. Nothing of the run is placed on any other.
const cpu_set_t &benchProcessors();
int benchProcessorCount();

// The loopback address for the server of benchmark row `row` (1 to 254), as text:
// 127.250.<run>.<row>, the run picked from the first bench process's id and passed on to its
// children, so that two runs on one machine (from two worktrees, say) do not take each other's
// servers' port 6112. The tests' blocks (127.<block>.x.y) are far below 250.
QString benchAddress(int row);

// Keeps the calling thread (and the children it starts) on the given processors: `only` alone,
// or every one of the run's but `only` (`only` itself when the run has no other).
void pinThread(int only, bool allBut = false);

// Lets every thread of this process but the calling one run on any of the run's processors
// again. Threads that
// the window's thread starts after it was pinned inherit its processor (Qt's painting pool, which
// the raster engine wakes to blend large areas, and the packer): in the program they run wherever
// there is room, and pinned they took the window's processor from it for a whole 4 ms tick.
void releaseOtherThreads();

// Keeps this process, and the children it starts, on the benchmark's processor, for as long as
// it lives.
class OneProcessor
{
public:
    OneProcessor()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        pinThread(benchProcessor());
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

private:
    cpu_set_t m_before;
};

// Lets the calling thread (and the threads and children it starts) run on any of the run's
// processors, for as long as it lives: the search's workers, made from it, are then as many as
// the run's processors, as they are in the program.
class AnyProcessor
{
public:
    AnyProcessor()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        sched_setaffinity(0, sizeof(cpu_set_t), &benchProcessors());
    }
    ~AnyProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }
    AnyProcessor(const AnyProcessor &) = delete;
    AnyProcessor &operator=(const AnyProcessor &) = delete;

private:
    cpu_set_t m_before;
};

// How long the work takes, in seconds.
double seconds(const std::function<void()> &work);

// Each piece of work's quickest time in seconds over `rounds` rounds, the pieces run in turn in
// each round, so that the machine's drift touches them alike.
QList<double> quickest(int rounds, std::initializer_list<std::function<void()>> work);

// The median of a few figures.
double median(QList<double> values);

// How a child is started: which program, on which platform, through which other program.
struct ChildHow
{
    QString program; // this one when empty
    QString platform = QStringLiteral("offscreen");
    QStringList wrapper; // a program that starts the child, with its own arguments first
    bool showErrors = false; // its standard error on ours, or dropped
};

// This program (or another) again as a child, with `--child` and the arguments; started at once.
class Child
{
public:
    explicit Child(const QStringList &args, const ChildHow &how = ChildHow());
    // Closes its standard input and waits a minute at most for it to end.
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The next line it prints, without its LF; empty once it ended.
    QByteArray readLine();
    void write(QByteArrayView text);
    // Closes its standard input, waits until it ends and gives what it printed and was not read.
    QByteArray finish();
    qint64 pid() const;

private:
    std::unique_ptr<QProcess> m_process;
};

// Runs the child to its end; gives what it printed.
QByteArray runChild(const QStringList &args, const QString &program = {});

// The longest time the event loop went without running a 1 ms timer, while it lives.
class GapWatch
{
public:
    GapWatch()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxGapNs = qMax(m_maxGapNs, now - m_lastNs);
            m_lastNs = now;
            if (m_onTick)
                m_onTick();
        });
        m_clock.start();
        m_ticker.start();
    }

    void onTick(std::function<void()> check) { m_onTick = std::move(check); }
    // What the benchmark itself did since the last tick is not the window's gap.
    void skip() { m_lastNs = m_clock.nsecsElapsed(); }
    double maxGapMs() const { return m_maxGapNs / 1e6; }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_maxGapNs = 0;
    std::function<void()> m_onTick;
};
