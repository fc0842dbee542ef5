#include "LineSearch.h"

#include "logview/Utf8.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Where the row that starts at `from` ends (its LF).
qsizetype rowEnd(const char *bytes, qsizetype from, qsizetype size)
{
    const void *lf = std::memchr(bytes + from, '\n', std::size_t(size - from));
    return lf ? static_cast<const char *>(lf) - bytes : size;
}

// The window's thread comes first: a search takes what it leaves of the processors.
void yieldToTheWindow()
{
    thread_local const bool lowered = [] {
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
        return true;
    }();
    (void)lowered;
}

std::atomic<std::uint64_t> runs {0};

} // namespace

struct LineSearch::Run
{
    std::uint64_t id = ++runs;
    std::shared_ptr<const TextMatcher> matcher;
    LineStore::Extract history;
    std::mutex mutex;
    std::size_t olderLeft = 0; // the next piece of history is the one before this
    std::deque<std::pair<std::uint64_t, LineStore::Extract>> newer;
    int workers = 0;
    std::atomic<bool> stopped {false};
};

LineSearch::LineSearch(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

LineSearch::~LineSearch()
{
    stop();
    m_pool.waitForDone();
}

void LineSearch::start(std::shared_ptr<const TextMatcher> matcher, LineStore::Extract history)
{
    stop();
    m_run = std::make_shared<Run>();
    m_run->matcher = std::move(matcher);
    m_run->history = std::move(history);
    m_olderTotal = m_olderLeft = m_run->olderLeft = m_run->history.pieces.size();
    m_newerNext = m_newerGiven = 0;
    if (m_olderLeft == 0) {
        QMetaObject::invokeMethod(
            this,
            [this, id = m_run->id] {
                if (m_run && m_run->id == id)
                    emit historySearched();
            },
            Qt::QueuedConnection);
        return;
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(m_olderLeft, m_pool.maxThreadCount()); ++i)
        startWorker();
}

void LineSearch::addNewer(LineStore::Extract lines)
{
    if (!m_run || lines.pieces.empty())
        return;
    {
        const std::lock_guard lock(m_run->mutex);
        m_run->newer.emplace_back(m_newerGiven++, std::move(lines));
    }
    startWorker();
}

void LineSearch::stop()
{
    if (m_run)
        m_run->stopped = true;
    m_run.reset();
    m_olderWaiting.clear();
    m_newerWaiting.clear();
    m_olderLeft = 0;
}

double LineSearch::progress() const
{
    return m_olderTotal == 0 ? 1.0 : 1.0 - double(m_olderLeft) / double(m_olderTotal);
}

void LineSearch::startWorker()
{
    {
        const std::lock_guard lock(m_run->mutex);
        if (m_run->workers >= m_pool.maxThreadCount())
            return;
        ++m_run->workers;
    }
    m_pool.start([run = m_run, this] { work(run, this); });
}

void LineSearch::work(const std::shared_ptr<Run> &run, QObject *target)
{
    yieldToTheWindow();
    auto *const search = static_cast<LineSearch *>(target);
    TextMatcher::Scratch scratch;
    for (;;) {
        std::unique_lock lock(run->mutex);
        if (run->stopped) {
            --run->workers;
            return;
        }
        std::vector<FoundLine> found;
        if (!run->newer.empty()) {
            auto [number, lines] = std::move(run->newer.front());
            run->newer.pop_front();
            lock.unlock();
            for (std::size_t i = 0; i < lines.pieces.size() && !run->stopped; ++i)
                searchPiece(lines, i, *run->matcher, scratch, found);
            QMetaObject::invokeMethod(
                search,
                [search, id = run->id, number, found = std::move(found)]() mutable {
                    search->tookNewer(id, number, std::move(found));
                },
                Qt::QueuedConnection);
            continue;
        }
        if (run->olderLeft == 0) {
            --run->workers;
            return;
        }
        const std::size_t piece = --run->olderLeft;
        lock.unlock();
        searchPiece(run->history, piece, *run->matcher, scratch, found);
        QMetaObject::invokeMethod(
            search,
            [search, id = run->id, piece, found = std::move(found)]() mutable {
                search->tookOlder(id, piece, std::move(found));
            },
            Qt::QueuedConnection);
    }
}

void LineSearch::tookOlder(std::uint64_t id, std::size_t piece, std::vector<FoundLine> lines)
{
    if (!m_run || m_run->id != id)
        return;
    m_olderWaiting.emplace(piece, std::move(lines));
    bool handedOn = false;
    while (!m_olderWaiting.empty() && m_olderWaiting.begin()->first + 1 == m_olderLeft) {
        std::vector<FoundLine> next = std::move(m_olderWaiting.begin()->second);
        m_olderWaiting.erase(m_olderWaiting.begin());
        --m_olderLeft;
        handedOn = true;
        if (!next.empty())
            emit foundOlder(next);
        if (!m_run || m_run->id != id)
            return; // a new search began meanwhile
    }
    if (handedOn && m_olderLeft == 0)
        emit historySearched();
}

void LineSearch::tookNewer(std::uint64_t id, std::uint64_t number, std::vector<FoundLine> lines)
{
    if (!m_run || m_run->id != id)
        return;
    m_newerWaiting.emplace(number, std::move(lines));
    while (!m_newerWaiting.empty() && m_newerWaiting.begin()->first == m_newerNext) {
        std::vector<FoundLine> next = std::move(m_newerWaiting.begin()->second);
        m_newerWaiting.erase(m_newerWaiting.begin());
        ++m_newerNext;
        if (!next.empty())
            emit foundNewer(next);
        if (!m_run || m_run->id != id)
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
