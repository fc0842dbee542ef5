#include "Measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>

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
    child.waitForFinished(-1);
    return child.readAllStandardOutput();
}
