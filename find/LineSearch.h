#pragma once

#include "TextMatcher.h"
#include "core/WorkerPool.h"
#include "logview/ChunkPacking.h"
#include "logview/LineStore.h"

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A line that matches: the row it starts with in the store, and its first match, in UTF-16
// code units of the line (its rows joined). No text: that is read from the store when shown.
struct FoundLine
{
    qint64 line = 0;
    quint32 column = 0;
    quint32 length = 0;

    friend bool operator==(const FoundLine &, const FoundLine &) = default;
};
static_assert(sizeof(FoundLine) == 16);

// Searches what a store keeps on worker threads (the search's own, one a processor, made at the
// first search and kept for every search after, below the window's thread in the system's eyes),
// the newest chunk first, each reading a chunk apart from the store (a packed one unpacked into
// the worker's own memory, so the box's cache stays as it is). What matches comes back on this
// thread in order: the history from its newest line back, and lines that came since after every
// earlier one. A new search, or stop(), ends the one before at once: nothing more of it comes,
// and each worker leaves it within a line, or within one place in a line that an expression is
// tried from.
//
// Threads (the pool and the wake-up are core/WorkerPool.h's): a search's work (the pieces of
// history left, the batches of newer lines, whether it is held, how many of the pool's jobs serve
// it) is guarded by the search's work mutex; its stop flag is set by this thread and read by the
// workers while they search; what they found waits under the search's found mutex until the wake
// brings this thread to take it. Every other member belongs to the window's thread.
class LineSearch : public QObject
{
    Q_OBJECT

public:
    explicit LineSearch(QObject *parent = nullptr);
    // Stops the search, and ends the workers once they left it.
    ~LineSearch() override;

    // Searches the lines of `history` with the matcher, in place of any search before.
    void start(std::shared_ptr<const TextMatcher> matcher, LineStore::Extract history);
    // Searches lines that came after all the lines given so far.
    void addNewer(LineStore::Extract lines);
    void stop();
    // Holds the workers after the piece in hand (what they found waits to be shown), or lets
    // them go on.
    void hold(bool held);

    bool isSearchingHistory() const { return m_run && m_olderLeft > 0; }
    // How much of the history has been searched, from 0 to 1.
    double progress() const;
    // Lines of this search that the matcher gave up on, of those handed on so far.
    qsizetype givenUp() const { return m_givenUp; }

    // The lines of one piece that match, in order (for tests: the search itself, on this
    // thread). Gives back how many lines were given up on.
    static qsizetype searchPiece(const LineStore::Extract &extract, std::size_t index,
                                 const TextMatcher &matcher, TextMatcher::Scratch &scratch,
                                 std::vector<FoundLine> &out);

signals:
    // Lines older than every line found before, the oldest first.
    void foundOlder(const std::vector<FoundLine> &lines);
    // Lines newer than every line found before, the oldest first.
    void foundNewer(const std::vector<FoundLine> &lines);
    void historySearched();

private:
    struct Run;

    void serve();
    static void work(Run &run, Wake &wake);
    // What the workers found, handed on in order, at most TakeMs at a time.
    static constexpr int TakeMs = 4;
    void takeFound();
    void tookOlder(std::size_t piece, std::vector<FoundLine> lines);
    void tookNewer(std::uint64_t number, std::vector<FoundLine> lines);

    const int m_threadCount; // one a processor
    Wake m_wake {[this] { takeFound(); }};
    std::unique_ptr<WorkerPool> m_pool; // made at the first search; goes before m_wake
    std::shared_ptr<Run> m_run;
    // While the history is searched.
    std::optional<ChunkPacking::HardPackingHold> m_hardPackingHeld;
    // What came out of turn, held until all before it came.
    std::map<std::size_t, std::vector<FoundLine>, std::greater<>> m_olderWaiting;
    std::map<std::uint64_t, std::vector<FoundLine>> m_newerWaiting;
    std::size_t m_olderTotal = 0;
    std::size_t m_olderLeft = 0; // pieces of history not yet handed on
    std::uint64_t m_newerNext = 0; // the next newer batch to hand on
    std::uint64_t m_newerGiven = 0;
    qsizetype m_givenUp = 0;
};
