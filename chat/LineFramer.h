#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstring>

// Bytes in, whole lines out. A line ends at LF; a CR right before the LF is dropped. The
// unfinished rest waits for the next arrival. The bound is on a line's content: the LF and the
// CR before it do not count. A line that grows past the bound is dropped, and framing picks up
// again after the next LF, so a peer that never ends its line cannot make the buffer grow
// without limit (the rest holds at most the bound and a CR that may be half of a CR LF).
class LineFramer
{
public:
    static constexpr qsizetype DefaultMaxLine = 64 * 1024;

    explicit LineFramer(qsizetype maxLine = DefaultMaxLine)
        : m_maxLine(maxLine)
    { }

    // Calls onLine(QByteArrayView) for every complete line, in order, and onOverlong() in its
    // place for every line that was dropped for its length, once its end has come. A view is
    // valid only during the call.
    struct Ignore
    {
        void operator()() const { }
    };
    template<typename OnLine, typename OnOverlong = Ignore>
    void push(QByteArrayView bytes, OnLine &&onLine, OnOverlong &&onOverlong = {});

    QList<QByteArray> push(QByteArrayView bytes);

    // Drops the unfinished rest, for a new connection.
    void reset();

    QByteArrayView pending() const { return m_rest; }
    bool isDiscarding() const { return m_discarding; }

private:
    static QByteArrayView chopCr(QByteArrayView line)
    {
        return line.endsWith('\r') ? line.chopped(1) : line;
    }
    // Whether a line of `size` bytes, the last of them `last`, fits: a CR that ends it does not
    // count, since it is, or may be, the first half of a CR LF.
    bool fits(qsizetype size, char last) const
    {
        return size - (last == '\r' ? 1 : 0) <= m_maxLine;
    }
    void keepRest(QByteArrayView tail);

    QByteArray m_rest;
    qsizetype m_maxLine;
    bool m_discarding = false;
};

template<typename OnLine, typename OnOverlong>
void LineFramer::push(QByteArrayView bytes, OnLine &&onLine, OnOverlong &&onOverlong)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const void *found = std::memchr(bytes.data() + start, '\n', size_t(bytes.size() - start));
        if (!found)
            break;
        const qsizetype lf = static_cast<const char *>(found) - bytes.data();
        const QByteArrayView piece = bytes.sliced(start, lf - start);
        start = lf + 1;
        if (m_discarding) {
            m_discarding = false;
            onOverlong();
            continue;
        }
        if (m_rest.isEmpty()) {
            if (piece.isEmpty() || fits(piece.size(), piece.back()))
                onLine(chopCr(piece));
            else
                onOverlong();
            continue;
        }
        if (fits(m_rest.size() + piece.size(), piece.isEmpty() ? m_rest.back() : piece.back())) {
            m_rest.append(piece);
            onLine(chopCr(m_rest));
        } else {
            onOverlong();
        }
        m_rest.clear();
    }
    keepRest(bytes.sliced(start));
}
