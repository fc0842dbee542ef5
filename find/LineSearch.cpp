#include "LineSearch.h"

#include "logview/Utf8.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Where the row that starts at `from` ends (its LF).
qsizetype rowEnd(const char *bytes, qsizetype from, qsizetype size)
{
    const void *lf = std::memchr(bytes + from, '\n', std::size_t(size - from));
    return lf ? static_cast<const char *>(lf) - bytes : size;
}

// The window's thread comes first: a search takes what it leaves of the processors. Each worker
// is a thread of its own search, and lowers itself once.
void yieldToTheWindow()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
}

} // namespace

struct LineSearch::Run
{
    std::shared_ptr<const TextMatcher> matcher;
    LineStore::Extract history;
    std::mutex mutex;
    std::condition_variable more; // work came, or the search stopped
    std::size_t olderLeft = 0; // the next piece of history is the one before this
    std::deque<std::pair<std::uint64_t, LineStore::Extract>> newer;
    // Set under the lock, for the workers that wait; read without it between pieces.
    std::atomic<bool> stopped {false};
    bool held = false; // what was found waits to be shown: take no more for now
    std::atomic<int> running {0}; // workers not yet ended
    // What the workers found, until this thread takes it: told once however much comes.
    struct Found
    {
        bool newer;
        std::uint64_t number; // the piece of history, or the batch of newer lines
        std::vector<FoundLine> lines;
    };
    std::mutex foundMutex;
    std::vector<Found> found;

    void hand(QObject *search, Found lines)
    {
        const std::lock_guard lock(foundMutex);
        found.push_back(std::move(lines));
        if (found.size() == 1)
            QMetaObject::invokeMethod(search, "takeFound", Qt::QueuedConnection);
    }
};

LineSearch::LineSearch(QObject *parent)
    : QObject(parent)
    , m_threadCount(std::max(1, QThread::idealThreadCount()))
{ }

LineSearch::~LineSearch()
{
    stop();
    for (Workers &workers : m_stopped) {
        for (std::thread &thread : workers.threads)
            thread.join();
    }
}

void LineSearch::start(std::shared_ptr<const TextMatcher> matcher, LineStore::Extract history)
{
    stop();
    m_run = std::make_shared<Run>();
    m_run->matcher = std::move(matcher);
    m_run->history = std::move(history);
    m_olderTotal = m_olderLeft = m_run->olderLeft = m_run->history.pieces.size();
    m_newerNext = m_newerGiven = 0;
    // The workers of this search: they wait for lines that come once the history is searched,
    // until the search stops.
    m_run->running = m_threadCount;
    for (int i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back(&LineSearch::work, m_run, this);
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
        const std::lock_guard lock(m_run->mutex);
        m_run->newer.emplace_back(m_newerGiven++, std::move(lines));
    }
    m_run->more.notify_one();
}

// Tells the workers to end after the piece in hand; they are joined once they did, never waited
// for here.
void LineSearch::stop()
{
    if (m_run) {
        {
            const std::lock_guard lock(m_run->mutex);
            m_run->stopped = true;
        }
        m_run->more.notify_all();
        m_stopped.push_back({m_run, std::move(m_threads)});
        m_threads.clear();
    }
    m_run.reset();
    m_olderWaiting.clear();
    m_newerWaiting.clear();
    m_olderLeft = 0;
    // Those of searches before that have ended.
    std::erase_if(m_stopped, [](Workers &workers) {
        if (workers.run->running > 0)
            return false;
        for (std::thread &thread : workers.threads)
            thread.join();
        return true;
    });
}

void LineSearch::hold(bool held)
{
    if (!m_run)
        return;
    {
        const std::lock_guard lock(m_run->mutex);
        if (m_run->held == held)
            return;
        m_run->held = held;
    }
    m_run->more.notify_all();
}

double LineSearch::progress() const
{
    return m_olderTotal == 0 ? 1.0 : 1.0 - double(m_olderLeft) / double(m_olderTotal);
}

void LineSearch::work(const std::shared_ptr<Run> &run, QObject *target)
{
    yieldToTheWindow();
    auto *const search = static_cast<LineSearch *>(target);
    TextMatcher::Scratch scratch;
    std::unique_lock lock(run->mutex);
    for (;;) {
        run->more.wait(lock, [&run] {
            return run->stopped || (!run->held && (!run->newer.empty() || run->olderLeft > 0));
        });
        if (run->stopped)
            break;
        std::vector<FoundLine> found;
        if (!run->newer.empty()) {
            auto [number, lines] = std::move(run->newer.front());
            run->newer.pop_front();
            lock.unlock();
            for (std::size_t i = 0; i < lines.pieces.size() && !run->stopped; ++i)
                searchPiece(lines, i, *run->matcher, scratch, found);
            run->hand(search, {true, number, std::move(found)});
        } else {
            const std::size_t piece = --run->olderLeft;
            lock.unlock();
            searchPiece(run->history, piece, *run->matcher, scratch, found);
            run->hand(search, {false, piece, std::move(found)});
        }
        lock.lock();
    }
    --run->running;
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
            QMetaObject::invokeMethod(this, "takeFound", Qt::QueuedConnection);
            return;
        }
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
    if (handedOn && m_olderLeft == 0)
        emit historySearched();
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

void LineSearch::searchPiece(const LineStore::Extract &extract, std::size_t index,
                             const TextMatcher &matcher, TextMatcher::Scratch &scratch,
                             std::vector<FoundLine> &out)
{
    thread_local std::vector<char> plain;
    thread_local std::vector<char> following;
    thread_local std::vector<char> joined;
    thread_local std::vector<qsizetype> lineRows;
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
    if (pos >= size || row >= extract.endLine)
        return;
    const qsizetype firstRow = row;
    qsizetype end = size;
    if (index + 1 == extract.pieces.size() && piece.packedSize != 0) {
        // A packed chunk may hold the last line's first rows.
        for (end = pos; end < size && row < extract.endLine; ++row)
            end = rowEnd(bytes, end, size) + 1;
        row = firstRow;
    }
    QByteArrayView text(bytes + pos, end - pos);

    // A line of rows is searched with its rows joined, its last rows from the pieces after.
    const auto firstBreak = std::upper_bound(breaks.begin(), breaks.end(), firstRow);
    const bool rows = firstBreak != breaks.end()
        && *firstBreak <= firstRow + qsizetype(std::count(text.begin(), text.end(), '\n'));
    if (rows) {
        joined.clear();
        lineRows.assign(1, firstRow);
        const auto take = [&](const char *from, qsizetype at, qsizetype size) {
            const qsizetype stop = rowEnd(from, at, size);
            if (row != firstRow && !continues(row)) {
                joined.push_back('\n');
                lineRows.push_back(row);
            }
            joined.insert(joined.end(), from + at, from + stop);
            ++row;
            return stop + 1;
        };
        for (qsizetype at = pos; at < end;)
            at = take(bytes, at, end);
        for (std::size_t next = index + 1;
             next < extract.pieces.size() && row < extract.endLine && continues(row); ++next) {
            const LineStore::Piece &more = extract.pieces[next];
            const char *const moreBytes = more.read(following);
            qsizetype at = 0;
            while (at < more.size && row < extract.endLine && continues(row))
                at = take(moreBytes, at, more.size);
            if (at < more.size)
                break;
        }
        joined.push_back('\n');
        text = QByteArrayView(joined.data(), qsizetype(joined.size()));
    }

    matcher.findLines(text, scratch, [&](qsizetype line, qsizetype start, TextMatcher::Match m) {
        out.push_back({rows ? lineRows[std::size_t(line)] : firstRow + line,
                       quint32(Utf8::utf16Length(text.data() + start, m.start - start)),
                       quint32(Utf8::utf16Length(text.data() + m.start, m.end - m.start))});
        return true;
    });
}
