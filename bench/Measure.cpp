/*
 * Picks one processor, pins threads to it or away from it, and times work. benchProcessor settles
 * the number on its first call and leaves it in the environment, which runChild copies for each
 * child, so parent and children agree on the processor.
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
        // Has to come before the first runChild: a child that finds no number takes the processor
        // it happens to be on.
        qputenv("VELLBOT_BENCH_CPU", QByteArray::number(here));
        return here;
    }();
    return processor;
}

void pinThread(int only, bool allBut)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (allBut) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &set);
        CPU_CLR(only, &set);
    } else {
        CPU_SET(only, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

void releaseOtherThreads()
{
    cpu_set_t any;
    CPU_ZERO(&any);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &any);
    const QString self = QString::number(gettid());
    const QStringList threads
        = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // Needs at least one figure. An even count gives the upper of the middle two: 1, 2, 3, 4 gives
    // 3.
    return values[values.size() / 2];
}

QByteArray runChild(const QStringList &args, const QString &program)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
                QStringList {u"--child"_s} + args);
    // -1 lifts QProcess's default limit of 30 seconds, which a long benchmark would pass.
    child.waitForFinished(-1);
    return child.readAllStandardOutput();
}
