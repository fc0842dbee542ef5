#pragma once

#include <QtGlobal>

// What one connection may send once logged in: a burst, then a steady rate, in lines and in
// bytes; a login counts as a line. A line over the quota is refused with an error; a user who
// goes on regardless is disconnected.
struct Quota
{
    double lineBurst = 20;
    double linesPerSecond = 5;
    double byteBurst = 16 * 1024;
    double bytesPerSecond = 2 * 1024;
    int refusalsBeforeDrop = 100; // refused lines in a row
    bool enabled = true;
};

// One connection's budget under a quota: a bucket of lines and one of bytes, full at the start,
// each refilled at its rate up to its burst. The caller tells the time, so that the bucket can
// be driven without waiting.
class TokenBucket
{
public:
    TokenBucket(const Quota &quota, qint64 nowMs);

    // Takes one line of `bytes` bytes when both buckets hold enough at `nowMs`; a line that
    // does not fit takes nothing.
    bool take(qint64 nowMs, qsizetype bytes);

private:
    Quota m_quota;
    double m_lines;
    double m_bytes;
    qint64 m_lastMs;
};
