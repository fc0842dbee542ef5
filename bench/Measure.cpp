/*
 * Gives the benchmarks their common ground: where work runs, how it is timed, and how child
 * processes are started and read. The processor, the processor set and the run number are each
 * picked once per process and put in the environment, from which a child takes them over instead
 * of picking its own. A child therefore shares only what its parent had already asked for when it
 * started the child.
 */
#include "Measure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <unistd.h>

using namespace Qt::StringLiterals;

int benchProcessor()
{
    static const int processor = [] {
        bool set = false;
        const int inherited = qEnvironmentVariableIntValue("VELLBOT_BENCH_CPU", &set);
        if (set)
            return inherited;
        const int here = sched_getcpu();
        qputenv("VELLBOT_BENCH_CPU", QByteArray::number(here));
        return here;
    }();
    return processor;
}

// Remembers the calling thread's affinity at the first call, so that call has to come before
// pinThread or OneProcessor narrows it. Processors 0 and 1 travel to the children as `0,1`.
const cpu_set_t &benchProcessors()
{
    static const cpu_set_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const QByteArray inherited = qgetenv("VELLBOT_BENCH_CPUS");
        if (!inherited.isEmpty()) {
            for (const QByteArray &cpu : inherited.split(','))
                CPU_SET(cpu.toInt(), &set);
            return set;
        }
        sched_getaffinity(0, sizeof set, &set);
        QByteArrayList list;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                list.append(QByteArray::number(cpu));
        }
        qputenv("VELLBOT_BENCH_CPUS", list.join(','));
        return set;
    }();
    return processors;
}

int benchProcessorCount()
{
    return CPU_COUNT(&benchProcessors());
}

QString benchAddress(int row)
{
    static const int run = [] {
        bool set = false;
        const int inherited = qEnvironmentVariableIntValue("VELLBOT_BENCH_RUN", &set);
        if (set)
            return inherited;
        // Stays within 1 to 254: process 1000 gives 1000 % 254 + 1 = 239, and row 97 then the
        // address 127.250.239.97.
        const int mine = int(getpid() % 254) + 1;
        qputenv("VELLBOT_BENCH_RUN", QByteArray::number(mine));
        return mine;
    }();
    return u"127.250.%1.%2"_s.arg(run).arg(row);
}

void pinThread(int only, bool allBut)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (allBut) {
        set = benchProcessors();
        CPU_CLR(only, &set);
    }
    // Also the way in for `only` alone, as the set is still empty then. With processors 0 and 1,
    // `only` 0 and allBut leave 1.
    if (CPU_COUNT(&set) == 0)
        CPU_SET(only, &set);
    sched_setaffinity(0, sizeof set, &set);
}

void releaseOtherThreads()
{
    const cpu_set_t &any = benchProcessors();
    const QString self = QString::number(gettid());
    const QStringList threads
        = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        // For a thread that ended since the listing the call fails, and the failure is ignored.
        if (thread != self)
            sched_setaffinity(pid_t(thread.toInt()), sizeof any, &any);
    }
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

QList<double> quickest(int rounds, std::initializer_list<std::function<void()>> work)
{
    QList<double> best(qsizetype(work.size()), 1e9);
    for (int round = 0; round < rounds; ++round) {
        qsizetype i = 0;
        for (const std::function<void()> &piece : work) {
            best[i] = qMin(best[i], seconds(piece));
            ++i;
        }
    }
    return best;
}

// Needs at least one value. Of an even count it takes the upper of the middle two: 4, 1, 3, 2 give
// 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Child::Child(const QStringList &args, const ChildHow &how)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, how.platform);
    m_process->setProcessEnvironment(env);
    if (how.showErrors)
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program
        = how.program.isEmpty() ? QCoreApplication::applicationFilePath() : how.program;
    // The wrapper's own words come first, then the program as their argument; without a wrapper
    // the program itself is what takeFirst gives.
    QStringList command = how.wrapper + QStringList {program, u"--child"_s} + args;
    const QString first = command.takeFirst();
    m_process->start(first, command);
}

Child::~Child()
{
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(60000))
        m_process->kill();
}

QByteArray Child::readLine()
{
    while (!m_process->canReadLine()) {
        // False means that nothing more will come, so a last line without LF is given as it is.
        if (!m_process->waitForReadyRead(-1))
            return m_process->readAll();
    }
    return m_process->readLine().chopped(1);
}

void Child::write(QByteArrayView text)
{
    m_process->write(text.data(), text.size());
    m_process->waitForBytesWritten(-1);
}

QByteArray Child::finish()
{
    m_process->closeWriteChannel();
    // The wait takes in output as it comes, so a child that prints much does not block on a full
    // pipe.
    m_process->waitForFinished(-1);
    return m_process->readAllStandardOutput();
}

qint64 Child::pid() const
{
    return m_process->processId();
}

QByteArray runChild(const QStringList &args, const QString &program)
{
    ChildHow how;
    how.program = program;
    return Child(args, how).finish();
}
