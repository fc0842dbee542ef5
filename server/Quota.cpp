/*
 * Refills both budgets for the time since the last call, then charges a line to both of them or to
 * neither.
 */
#include "Quota.h"

#include <algorithm>

TokenBucket::TokenBucket(const Quota &quota, qint64 nowMs)
    : m_quota(quota)
    , m_lines(quota.lineBurst)
    , m_bytes(quota.byteBurst)
    , m_lastMs(nowMs)
{ }

bool TokenBucket::take(qint64 nowMs, qsizetype bytes)
{
    const double seconds = double(std::max<qint64>(0, nowMs - m_lastMs)) / 1000.0;
    m_lastMs = std::max(m_lastMs, nowMs);
    m_lines = std::min(m_quota.lineBurst, m_lines + seconds * m_quota.linesPerSecond);
    m_bytes = std::min(m_quota.byteBurst, m_bytes + seconds * m_quota.bytesPerSecond);
    // A line of more bytes than byteBurst is refused however long the wait.
    if (m_lines < 1 || m_bytes < double(bytes))
        return false;
    m_lines -= 1;
    m_bytes -= double(bytes);
    return true;
}
