// The heap that keeps the log boxes' plain text: runs of pages out of blocks that the system may
// map with one huge page each, taken again once given back, and given back to the system.

#include "logview/Pages.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <set>
#include <sys/mman.h>
#include <sys/prctl.h>

using Pages::Heap;
using namespace Qt::StringLiterals;

using Runs = QList<QPair<int, int>>;

namespace {

// A block's map with the pages listed as runs "from-to" (inclusive) taken.
void takenMap(Heap::Map &map, const Runs &runs)
{
    std::fill(std::begin(map), std::end(map), 0);
    for (const auto &[from, to] : runs) {
        for (int page = from; page <= to; ++page)
            map[page / 64] |= std::uint64_t(1) << (page % 64);
    }
}

// The flags the system keeps for the mapping that holds `at` (VmFlags in /proc/self/smaps).
QByteArray mappingFlags(const void *at)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto address = reinterpret_cast<quintptr>(at);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        const int colon = line.indexOf(':');
        // A mapping's first line ("from-to perms offset dev inode path") or one of its fields.
        if (dash > 0 && space > dash && (colon < 0 || colon > space)) {
            const quintptr from = line.left(dash).toULongLong(nullptr, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = from <= address && address < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

// Whether the page that holds `at` is in memory.
bool resident(const char *at)
{
    unsigned char in = 0;
    const auto page = reinterpret_cast<quintptr>(at) / Heap::PageSize * Heap::PageSize;
    return mincore(reinterpret_cast<void *>(page), Heap::PageSize, &in) == 0 && (in & 1);
}

// A place in memory, compared as a place (QCOMPARE compares char pointers as strings).
const void *at(const char *bytes)
{
    return bytes;
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void findRun_data();
    void findRun();
    void runsAreTakenAgainAndBlocksGoBack();
    void blocksMayBeHugePages();
    void trimGivesFreePagesBack_data();
    void trimGivesFreePagesBack();
    void takeChoosesTheHeap_data();
    void takeChoosesTheHeap();
};

void TestPages::findRun_data()
{
    QTest::addColumn<Runs>("taken");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");

    QTest::newRow("empty block, one page") << Runs {} << 1 << 0;
    QTest::newRow("empty block, all of it") << Runs {} << 512 << 0;
    QTest::newRow("full block") << Runs {{0, 511}} << 1 << -1;
    QTest::newRow("the hole after the first run") << Runs {{0, 9}} << 5 << 10;
    QTest::newRow("a hole too small is passed") << Runs {{0, 9}, {13, 20}} << 4 << 21;
    QTest::newRow("a hole just large enough") << Runs {{0, 9}, {14, 20}} << 4 << 10;
    QTest::newRow("a hole across a word's end") << Runs {{0, 60}, {70, 511}} << 9 << 61;
    QTest::newRow("a hole one short across a word") << Runs {{0, 60}, {70, 511}} << 10 << -1;
    QTest::newRow("the last page alone") << Runs {{0, 510}} << 1 << 511;
    QTest::newRow("the last run, to the block's end") << Runs {{0, 447}} << 64 << 448;
    QTest::newRow("more than is left at the end") << Runs {{0, 448}} << 64 << -1;
    QTest::newRow("every other page") << Runs {{0, 0}, {2, 2}, {4, 511}} << 2 << -1;
    QTest::newRow("a hole in a later word") << Runs {{0, 130}, {140, 300}} << 64 << 301;
}

void TestPages::findRun()
{
    QFETCH(Runs, taken);
    QFETCH(int, count);
    QFETCH(int, start);
    Heap::Map map;
    takenMap(map, taken);
    QCOMPARE(Heap::findRun(map, count), start);
}

// Runs never overlap and keep what is written in them; freed pages are taken again, from the
// fullest block; an empty block goes back to the system, but for one.
void TestPages::runsAreTakenAgainAndBlocksGoBack()
{
    Heap heap;
    QCOMPARE(at(heap.take(0)), nullptr);
    QCOMPARE(at(heap.take(Heap::BlockSize + 1)), nullptr);

    constexpr std::size_t chunk = 256 * 1024;
    std::vector<char *> runs;
    for (int i = 0; i < 12; ++i) {
        char *const run = heap.take(chunk);
        QVERIFY(run);
        QCOMPARE(reinterpret_cast<quintptr>(run) % Heap::PageSize, quintptr(0));
        std::memset(run, 'a' + i, chunk);
        runs.push_back(run);
    }
    // Eight chunks fill a block: twelve take two.
    QCOMPARE(heap.blocks(), std::size_t(2));
    QCOMPARE(heap.takenPages(), std::size_t(12 * 64));
    std::set<quintptr> blocks;
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(runs[i][0], char('a' + i));
        QCOMPARE(runs[i][chunk - 1], char('a' + i));
        blocks.insert(reinterpret_cast<quintptr>(runs[i]) / Heap::BlockSize);
    }
    QCOMPARE(blocks.size(), std::size_t(2));

    // A run given back is where the next one of its size goes, in the full block, rather than
    // in the other's free half.
    char *const freed = runs[3];
    heap.give(freed, chunk);
    QCOMPARE(at(heap.take(chunk)), at(freed));
    // A smaller run takes the start of a larger hole; the whole hole then holds a chunk again.
    heap.give(freed, chunk);
    char *const small = heap.take(3000);
    QCOMPARE(at(small), at(freed));
    heap.give(small, 3000);
    QCOMPARE(at(heap.take(chunk)), at(freed));

    // Both blocks emptied: one stays for the next run, the other goes.
    for (char *run : runs)
        heap.give(run, chunk);
    QCOMPARE(heap.takenPages(), std::size_t(0));
    QCOMPARE(heap.blocks(), std::size_t(1));
    QVERIFY(heap.take(Heap::BlockSize));
    QCOMPARE(heap.blocks(), std::size_t(1));
}

// The system is asked to map each block with a huge page: "hg" (huge page advised) in the
// mapping's flags, and the block starts on a huge page's boundary.
void TestPages::blocksMayBeHugePages()
{
    Heap heap;
    char *const run = heap.take(100000);
    QVERIFY(run);
    QCOMPARE(reinterpret_cast<quintptr>(run) % Heap::BlockSize, quintptr(0));
    const QByteArray flags = mappingFlags(run);
    QVERIFY2(flags.split(' ').contains("hg"), flags.constData());
}

void TestPages::trimGivesFreePagesBack_data()
{
    // Runs of eight pages taken one after the other from a fresh heap, then each "f" given back
    // and each "k" kept; "F" is a run of 500 pages, which takes a block of its own.
    QTest::addColumn<QString>("runs");
    QTest::newRow("one free run after the taken pages") << u"kf"_s;
    QTest::newRow("free runs between taken pages") << u"fkfkfk"_s;
    QTest::newRow("a run at the block's start, one inside, one to its end") << u"fkkfkf"_s;
    QTest::newRow("free runs in two blocks") << u"kfFkf"_s;
}

// Free pages inside the blocks go back to the system, every run of them in every block; taken
// ones keep their text.
void TestPages::trimGivesFreePagesBack()
{
    QFETCH(QString, runs);
    // The system's collapsing of huge pages, which may fill a block with a huge page again at any
    // time (pages given back and all), is off while the pages are counted.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    const auto thpBack = qScopeGuard([] { prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0); });
    Heap heap;
    struct Run
    {
        char *bytes;
        std::size_t size;
        bool kept;
    };
    std::vector<Run> taken;
    for (const QChar c : runs) {
        const std::size_t size = (c == u'F' ? 500 : 8) * Heap::PageSize;
        char *const bytes = heap.take(size);
        QVERIFY(bytes);
        std::memset(bytes, c.toLatin1(), size);
        QVERIFY(resident(bytes));
        taken.push_back({bytes, size, c == u'k'});
    }
    for (const Run &run : taken) {
        if (!run.kept)
            heap.give(run.bytes, run.size);
    }
    heap.trim();
    for (const Run &run : taken) {
        for (std::size_t page = 0; page < run.size; page += Heap::PageSize) {
            QVERIFY2(resident(run.bytes + page) == run.kept,
                     qPrintable(u"page %1 of a run at %2"_s.arg(page / Heap::PageSize)
                                    .arg(&run - taken.data())));
            if (run.kept)
                QCOMPARE(run.bytes[page], 'k');
        }
    }
    // Taken again, the pages are there to write: a run given back is where the next one goes.
    char *const again = heap.take(8 * Heap::PageSize);
    QVERIFY(std::any_of(taken.begin(), taken.end(),
                        [again](const Run &r) { return !r.kept && r.bytes == again; }));
    again[0] = 'x';
    QCOMPARE(again[0], 'x');
}

void TestPages::takeChoosesTheHeap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fromHeap");

    QTest::newRow("a test's tiny chunk") << 64 << false;
    QTest::newRow("just under half a page") << int(Heap::PageSize / 2 - 1) << false;
    QTest::newRow("half a page") << int(Heap::PageSize / 2) << true;
    QTest::newRow("a chunk") << 256 * 1024 << true;
    QTest::newRow("a whole block") << int(Heap::BlockSize) << true;
    QTest::newRow("a chunk for a line longer than a block") << int(Heap::BlockSize) + 1 << false;
}

// A store's bytes come from the program's heap when they are worth its pages, and go back to
// where they came from.
void TestPages::takeChoosesTheHeap()
{
    QFETCH(int, size);
    QFETCH(bool, fromHeap);
    const std::size_t before = Pages::heap().takenPages();
    {
        Pages::Bytes bytes = Pages::take(std::size_t(size));
        QVERIFY(bytes);
        std::memset(bytes.get(), 'z', std::size_t(size));
        QCOMPARE(bytes.get_deleter().heapSize != 0, fromHeap);
        const std::size_t pages = (std::size_t(size) + Heap::PageSize - 1) / Heap::PageSize;
        QCOMPARE(Pages::heap().takenPages(), before + (fromHeap ? pages : 0));
    }
    QCOMPARE(Pages::heap().takenPages(), before);
}

QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
