#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <sched.h>

// Keeps this process, and the children it starts, on the processor it runs on now, for as long
// as it lives. The two processors of this virtual machine differ in speed by a third, so a
// figure and its floor taken on different ones compare the processors, not the code.
class OneProcessor
{
public:
    OneProcessor()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

private:
    cpu_set_t m_before;
};

// How long the work takes, in seconds.
double seconds(const std::function<void()> &work);

// The median of a few figures.
double median(QList<double> values);

// Runs this program (or `program`) again as a child with `--child` and the arguments, on the
// offscreen platform, and gives what it printed.
QByteArray runChild(const QStringList &args, const QString &program = {});
