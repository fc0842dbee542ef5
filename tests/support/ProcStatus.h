#pragma once

#include <QByteArray>
#include <QFile>
#include <sys/resource.h>

// A figure in KiB from /proc/self/status: "VmRSS" (resident now), "VmHWM" (peak resident).
inline qint64 procStatusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The minor page faults of this process so far: pages the system gave it on their first touch.
inline qint64 minorPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
