/*
 * Collects framed lines as owned copies and bounds what stays buffered between arrivals.
 */
#include "LineFramer.h"

QList<QByteArray> LineFramer::push(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    push(bytes, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

void LineFramer::reset()
{
    m_rest.clear();
    m_discarding = false;
}

void LineFramer::keepRest(QByteArrayView tail)
{
    if (tail.isEmpty() || m_discarding)
        return;
    // With a bound of 4, a rest of "abcd\r" is kept, while "abcde" starts discarding.
    if (!fits(m_rest.size() + tail.size(), tail.back())) {
        m_rest.clear();
        m_discarding = true;
        return;
    }
    m_rest.append(tail);
}
