#include "LineSearch.h"

#include "core/Utf8.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// Where the row that starts at `from` ends (its LF).
qsizetype rowEnd(const char *bytes, qsizetype from, qsizetype size)
{
    const void *lf = std::memchr(bytes + from, '\n', std::size_t(size - from));
    return lf ? static_cast<const char *>(lf) - bytes : size;
}

} // namespace

// One search: its work, what it found, and its stop.
struct LineSearch::Run
{
    std::shared_ptr<const TextMatcher> matcher;
    LineStore::Extract history;
    // Set by the window's thread; read by the workers while searching (TextMatcher::Scratch::stop).
    std::atomic<bool> stopped {false};

    // Every member below but `found` and its mutex is under workMutex.
    std::mutex workMutex;
    std::size_t olderLeft = 0; // the next piece of history is the one before this
    std::deque<std::pair<std::uint64_t, LineStore::Extract>> newer;
    bool held = false; // what was found waits to be shown: take no more for now
    int serving = 0; // the pool's jobs given for this search that have not ended

    // What the workers found, until this thread takes it.
    struct Found
    {
        bool newer;
        std::uint64_t number; // the piece of history, or the batch of newer lines
        std::vector<FoundLine> lines;
        qsizetype givenUp = 0;
    };
    std::mutex foundMutex;
    std::vector<Found> found;

    std::size_t workLeft() const { return held ? 0 : newer.size() + olderLeft; }

    void hand(Wake &wake, Found lines)
    {
        {
            const std::lock_guard lock(foundMutex);
            found.push_back(std::move(lines));
        }
        wake.post();
    }
};

LineSearch::LineSearch(QObject *parent)
    : QObject(parent)
    , m_threadCount(std::max(1, QThread::idealThreadCount()))
{ }

LineSearch::~LineSearch()
{
    stop();
    m_pool.reset();
}

void LineSearch::start(std::shared_ptr<const TextMatcher> matcher, LineStore::Extract history)
{
    stop();
    m_run = std::make_shared<Run>();
    m_run->matcher = std::move(matcher);
    m_run->history = std::move(history);
    m_olderTotal = m_olderLeft = m_run->olderLeft = m_run->history.pieces.size();
    if (m_olderLeft > 0)
        m_hardPackingHeld.emplace();
    m_newerNext = m_newerGiven = 0;
    m_givenUp = 0;
    if (!m_pool) {
        // The window's thread comes first: a search takes what it leaves of the processors.
        m_pool = std::make_unique<WorkerPool>(m_threadCount, WorkerPool::Priority::Lower,
                                              WorkerPool::Ending::Join);
    }
    serve();
    if (m_olderLeft == 0) {
        QMetaObject::invokeMethod(
            this,
            [this, run = std::weak_ptr<Run>(m_run)] {
                if (m_run && m_run == run.lock())
                    emit historySearched();
            },
            Qt::QueuedConnection);
    }
}

void LineSearch::addNewer(LineStore::Extract lines)
{
    if (!m_run || lines.pieces.empty())
        return;
    {
        const std::lock_guard lock(m_run->workMutex);
        m_run->newer.emplace_back(m_newerGiven++, std::move(lines));
    }
    serve();
}

// Gives the pool a job for each piece of work the search has, up to one a worker; a job takes
// work until none is left to it.
void LineSearch::serve()
{
    std::size_t more = 0;
    {
        const std::lock_guard lock(m_run->workMutex);
        more
            = std::min(m_run->workLeft(), std::size_t(std::max(0, m_threadCount - m_run->serving)));
        m_run->serving += int(more);
    }
    std::vector<WorkerPool::Job> jobs(more, [run = m_run, wake = &m_wake] { work(*run, *wake); });
    if (!jobs.empty())
        m_pool->post(jobs);
}

// Tells the workers to leave the search, and drops its jobs not yet begun; never waits for them.
void LineSearch::stop()
{
    if (m_run) {
        m_run->stopped = true;
        m_pool->dropQueued();
        m_run.reset();
    }
    m_olderWaiting.clear();
    m_newerWaiting.clear();
    m_olderLeft = 0;
    m_hardPackingHeld.reset();
}

void LineSearch::hold(bool held)
{
    if (!m_run)
        return;
    {
        const std::lock_guard lock(m_run->workMutex);
        if (m_run->held == held)
            return;
        m_run->held = held;
    }
    if (!held)
        serve();
}

double LineSearch::progress() const
{
    return m_olderTotal == 0 ? 1.0 : 1.0 - double(m_olderLeft) / double(m_olderTotal);
}

// A job of the pool: newer lines first, then the history from its newest piece back.
void LineSearch::work(Run &run, Wake &wake)
{
    // Kept from search to search by each worker.
    thread_local TextMatcher::Scratch scratch;
    scratch.stop = &run.stopped;
    for (;;) {
        Run::Found found;
        LineStore::Extract lines;
        {
            const std::lock_guard lock(run.workMutex);
            if (run.stopped || run.workLeft() == 0) {
                --run.serving;
                break;
            }
            if (!run.newer.empty()) {
                found = {true, run.newer.front().first, {}, 0};
                lines = std::move(run.newer.front().second);
                run.newer.pop_front();
            } else {
                found = {false, --run.olderLeft, {}, 0};
            }
        }
        if (found.newer) {
            for (std::size_t i = 0; i < lines.pieces.size() && !scratch.stopped(); ++i)
                found.givenUp += searchPiece(lines, i, *run.matcher, scratch, found.lines);
        } else {
            found.givenUp = searchPiece(run.history, std::size_t(found.number), *run.matcher,
                                        scratch, found.lines);
        }
        if (!scratch.stopped())
            run.hand(wake, std::move(found));
    }
    scratch.stop = nullptr;
}

// A few milliseconds of it at a time: the rest waits for the next turn of the event loop, so
// that a search that finds a line in every line never holds the window.
void LineSearch::takeFound()
{
    if (!m_run)
        return;
    std::vector<Run::Found> found;
    {
        const std::lock_guard lock(m_run->foundMutex);
        found.swap(m_run->found);
    }
    const std::shared_ptr<Run> run = m_run;
    QElapsedTimer spent;
    spent.start();
    for (auto f = found.begin(); f != found.end(); ++f) {
        if (m_run != run)
            return; // a new search began meanwhile
        if (spent.elapsed() >= TakeMs) {
            {
                const std::lock_guard lock(run->foundMutex);
                run->found.insert(run->found.begin(), std::make_move_iterator(f),
                                  std::make_move_iterator(found.end()));
            }
            m_wake.post();
            return;
        }
        m_givenUp += f->givenUp;
        if (f->newer)
            tookNewer(f->number, std::move(f->lines));
        else
            tookOlder(std::size_t(f->number), std::move(f->lines));
    }
}

void LineSearch::tookOlder(std::size_t piece, std::vector<FoundLine> lines)
{
    m_olderWaiting.emplace(piece, std::move(lines));
    bool handedOn = false;
    while (!m_olderWaiting.empty() && m_olderWaiting.begin()->first + 1 == m_olderLeft) {
        std::vector<FoundLine> next = std::move(m_olderWaiting.begin()->second);
        m_olderWaiting.erase(m_olderWaiting.begin());
        --m_olderLeft;
        handedOn = true;
        const Run *const run = m_run.get();
        if (!next.empty())
            emit foundOlder(next);
        if (m_run.get() != run)
            return; // a new search began meanwhile
    }
    if (handedOn && m_olderLeft == 0) {
        m_hardPackingHeld.reset();
        emit historySearched();
    }
}

void LineSearch::tookNewer(std::uint64_t number, std::vector<FoundLine> lines)
{
    m_newerWaiting.emplace(number, std::move(lines));
    while (!m_newerWaiting.empty() && m_newerWaiting.begin()->first == m_newerNext) {
        std::vector<FoundLine> next = std::move(m_newerWaiting.begin()->second);
        m_newerWaiting.erase(m_newerWaiting.begin());
        ++m_newerNext;
        const Run *const run = m_run.get();
        if (!next.empty())
            emit foundNewer(next);
        if (m_run.get() != run)
            return;
    }
}

// Runs of whole lines are matched where the piece holds them; a line of rows is handed to the
// matcher a row at a time, its later rows read from the pieces after, so that however long it is
// the search holds a few rows of it.
qsizetype LineSearch::searchPiece(const LineStore::Extract &extract, std::size_t index,
                                  const TextMatcher &matcher, TextMatcher::Scratch &scratch,
                                  std::vector<FoundLine> &out)
{
    thread_local std::vector<char> plain;
    thread_local std::vector<char> following;
    const LineStore::Piece &piece = extract.pieces[index];
    const char *const bytes = piece.read(plain);
    const qsizetype size = piece.size;
    const std::vector<qsizetype> &breaks = extract.rowBreaks;
    const auto continues = [&breaks](qsizetype row) {
        return std::binary_search(breaks.begin(), breaks.end(), row);
    };

    // The lines that start in this piece, from fromLine, before endLine.
    qsizetype pos = 0;
    qsizetype row = piece.firstLine;
    while (pos < size && (row < extract.fromLine || continues(row))) {
        pos = rowEnd(bytes, pos, size) + 1;
        ++row;
    }
    qsizetype givenUp = 0;
    while (pos < size && row < extract.endLine && !scratch.stopped()) {
        // Whole lines up to the next line of rows.
        const auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), row);
        const qsizetype runEnd = std::min(
            nextBreak == breaks.end() ? extract.endLine : *nextBreak - 1, extract.endLine);
        if (row < runEnd) {
            const qsizetype first = row;
            qsizetype end = pos;
            for (; row < runEnd && end < size; ++row)
                end = rowEnd(bytes, end, size) + 1;
            const QByteArrayView text(bytes + pos, std::min(end, size) - pos);
            givenUp += matcher.findLines(
                text, scratch, [&](qsizetype line, qsizetype start, TextMatcher::Match m) {
                    out.push_back(
                        {first + line,
                         quint32(Utf8::utf16Length(text.data() + start, m.start - start)),
                         quint32(Utf8::utf16Length(text.data() + m.start, m.end - m.start))});
                    return true;
                });
            pos = end;
            continue;
        }

        // A line of rows, from this one on.
        const qsizetype first = row;
        TextMatcher::LineInParts parts(matcher, scratch);
        bool going = true;
        const auto take = [&](const char *from, qsizetype at, qsizetype end) {
            const qsizetype stop = rowEnd(from, at, end);
            ++row;
            if (going)
                going = parts.take(QByteArrayView(from + at, stop - at), !continues(row));
            return stop + 1;
        };
        pos = take(bytes, pos, size);
        while (pos < size && continues(row))
            pos = take(bytes, pos, size);
        for (std::size_t next = index + 1; going && continues(row) && next < extract.pieces.size();
             ++next) {
            const LineStore::Piece &more = extract.pieces[next];
            const char *const moreBytes = more.read(following);
            for (qsizetype at = 0; going && at < qsizetype(more.size) && continues(row);)
                at = take(moreBytes, at, more.size);
        }
        if (const auto match = parts.match())
            out.push_back({first, quint32(match->first), quint32(match->second)});
        givenUp += parts.gaveUp();
    }
    return givenUp;
}
