// A store packed against another whose text its own comes from (the transcript against the raw
// log), written as the window writes them: every line read back exactly, whatever the other store
// does meanwhile; and a store's chunks packed hard once it has been cold for a while.

#include "logview/ChunkPacking.h"
#include "logview/ChunkedText.h"
#include "logview/LineStore.h"
#include "logview/PackingQueue.h"
#include "support/ExtractRows.h"
#include "support/HeldWorkers.h"

#include <QElapsedTimer>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using Packing = LineStore::Packing;

namespace {

constexpr qsizetype SmallChunk = 512;
constexpr qsizetype ShortRow = 64;
// The packer's workers run only on a processor that nothing else wants: while other tests run
// beside this one, a few chunks may wait that long for one.
constexpr int IdleWorkersWait = 120000;

// Where the lines longer than a row are.
enum class LongLines { None, InSource, InBoth, InEchoes };
// What becomes of the source once the first lines are kept: emptied or gone, and both go on.
enum class Then { Nothing, SourceCleared, SourceGone };

// Text that packs poorly alone: what the reference saves shows.
QString payload(int seed, qsizetype length = 36)
{
    std::mt19937 random(std::uint32_t(seed) * 2654435761u + 1);
    static constexpr char16_t Letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    while (out.size() < length) {
        out += QChar(Letters[random() % 36]);
        if (seed % 11 == 0 && out.size() == 5)
            out += u"\u00e9"_s;
        if (length > ShortRow && random() % 9 == 0)
            out += u' ';
    }
    return out;
}

// A store and a plain one given the same text, with the text it was given.
struct Kept
{
    Kept(Packing packing, qsizetype chunkSize, qsizetype rowLength)
        : store(std::make_unique<LineStore>(chunkSize, packing, rowLength))
        , twin(chunkSize, Packing::Never, rowLength)
    { }
    void append(const QString &piece)
    {
        store->append(piece);
        twin.append(piece);
        text += piece;
    }
    void clear()
    {
        store->clear();
        twin.clear();
        text.clear();
    }
    std::unique_ptr<LineStore> store;
    LineStore twin;
    QString text;
};

// The raw log and the transcript, written as the window writes them: each arrival into the raw
// log first, then what the transcript shows of it; now and then a raw line that comes in two
// arrivals, the transcript's line made once it is whole; and the echo of what the user sends,
// which comes from no raw line.
struct Talk
{
    Talk(Packing sourcePacking, Packing referringPacking, qsizetype chunkSize = SmallChunk,
         qsizetype rowLength = ShortRow, LongLines longLines = LongLines::None)
        : source(sourcePacking, chunkSize, rowLength)
        , referring(referringPacking, chunkSize, rowLength)
        , m_long(longLines)
    {
        referring.store->packAgainst(*source.store);
    }

    QString said(int i) const
    {
        const bool isLong = m_long == LongLines::InBoth && i % 4 == 1;
        return payload(i, isLong ? 5 * ShortRow : 36);
    }
    QString rawLine(int i) const
    {
        QString line = u"1005 TALK Bob 0010 \""_s + said(i) + u'"';
        if (m_long == LongLines::InSource && i % 4 == 1)
            line += u" "_s + payload(-i, 4 * ShortRow);
        return line + u"\r\n"_s;
    }
    // The arrival `i` (each counts once, in order).
    void arrive(int i)
    {
        QString raw = m_rest + rawLine(i);
        m_rest.clear();
        if (i % 5 == 0) {
            // The next raw line starts in this arrival.
            const QString next = rawLine(i + 1);
            raw += next.first(next.size() / 2);
            m_rest = next.sliced(next.size() / 2);
        }
        if (source.store)
            source.append(raw);
        if (!referring.store)
            return;
        referring.append(u"Bob : "_s + said(i) + u'\n');
        if (i % 7 == 3) {
            const bool isLong = m_long == LongLines::InEchoes;
            referring.append(u"You : "_s + payload(100000 + i, isLong ? 3 * ShortRow : 30) + u'\n');
        }
    }
    void arrive(int from, int to)
    {
        for (int i = from; i < to; ++i)
            arrive(i);
    }
    // Raw lines the transcript shows nothing of, `bytes` of them (ASCII) between two of its lines.
    void quietFor(qsizetype bytes)
    {
        QString piece;
        for (int i = 0; bytes > 0; ++i) {
            const QString line
                = u"1009 USER Ann%1 0010 ["_s.arg(i) + payload(200000 + i) + u"]\r\n"_s;
            piece += line;
            bytes -= line.size();
            if (piece.size() > 8192 || bytes <= 0) {
                source.append(piece);
                piece.clear();
            }
        }
    }
    // The source has gone: the rest of a raw line split between two arrivals has nowhere to go.
    void forgetRest() { m_rest.clear(); }

    Kept source;
    Kept referring;

private:
    LongLines m_long;
    QString m_rest;
};

// Everything the store gives back is what it was given: `text`, laid out in rows as `twin`
// (plain, given the same text) lays it out.
void checkReadsBack(const LineStore &store, const LineStore &twin, const QString &text)
{
    QCOMPARE(store.text(), text);
    QCOMPARE(store.utf8Size(), text.toUtf8().size());
    const qsizetype n = store.lineCount();
    QCOMPARE(n, twin.lineCount());
    QCOMPARE(store.textLineCount(), twin.textLineCount());
    // Every row in turn, and the text they make.
    QString rebuilt;
    for (qsizetype i = 0; i < n; ++i) {
        QCOMPARE(store.continues(i), twin.continues(i));
        if (i > 0 && !store.continues(i))
            rebuilt += u'\n';
        rebuilt += store.line(i);
    }
    QCOMPARE(rebuilt, text);
    // From the last back, so that chunks leave the cache of unpacked ones and come back.
    for (qsizetype i = n - 1; i >= 0; i -= 3)
        QCOMPARE(store.line(i), twin.line(i));
    // Ranges over many chunks, as UTF-8 and as text.
    const auto column
        = [&](qsizetype line, qsizetype c) { return std::min(c, twin.lineLength(line)); };
    const std::pair<qsizetype, qsizetype> ranges[]
        = {{0, n - 1}, {1, n - 2}, {n / 3, 2 * n / 3}, {n / 2, n / 2 + 3}, {n / 5, n - 1}};
    for (const auto &[from, to] : ranges) {
        const qsizetype a = column(from, 2);
        const qsizetype b = column(to, 3);
        QCOMPARE(store.utf8(from, a, to, b), twin.utf8(from, a, to, b));
        QCOMPARE(store.text(from, a, to, b), twin.text(from, a, to, b));
    }
    QCOMPARE(store.utf8(0, 0, n - 1, twin.lineLength(n - 1)), text.toUtf8());
    // Every chunk as kept, row breaks and all.
    QByteArray scratch;
    QByteArray read;
    QByteArray plain;
    store.readChunks([&read](QByteArrayView chunk) { read += chunk; }, scratch);
    twin.readChunks([&plain](QByteArrayView chunk) { plain += chunk; }, scratch);
    QCOMPARE(read, plain);
    // As a search reads it, on a thread of its own, from the first line and from the middle.
    for (const qsizetype from : {qsizetype(0), n / 2}) {
        const LineStore::Extract extract = store.extract(from);
        QStringList rows;
        std::thread([&] { rows = rowsIn(extract); }).join();
        QStringList expected;
        for (qsizetype i = extract.fromLine; i < extract.endLine; ++i)
            expected.append(twin.line(i));
        QCOMPARE(extract.fromLine, from);
        QCOMPARE(extract.endLine, twin.rowsOf(n - 1).first);
        QCOMPARE(rows, expected);
    }
}

} // namespace

Q_DECLARE_METATYPE(LongLines)
Q_DECLARE_METATYPE(Then)

class TestReferencePacking : public QObject
{
    Q_OBJECT

private slots:
    // The program's packer, held for the whole run as the program holds it, with several workers.
    void initTestCase() { m_packer = ChunkPacking::Packer::shared(3); }
    void referringStoreReadsBack_data();
    void referringStoreReadsBack();
    void packingUsesTheReference_data();
    void packingUsesTheReference();
    void storesGoWhileTheirJobsRun_data();
    void storesGoWhileTheirJobsRun();
    void coldChunksPackedHard_data();
    void coldChunksPackedHard();

private:
    std::shared_ptr<ChunkPacking::Packer> m_packer;
};

void TestReferencePacking::referringStoreReadsBack_data()
{
    QTest::addColumn<Packing>("sourcePacking");
    QTest::addColumn<Packing>("referringPacking");
    // Whether the source's packing is finished (and the transcript read) before the
    // transcript's, or after.
    QTest::addColumn<bool>("sourceFinishedFirst");
    // The workers held while the first lines come: the chunks the source leaves them are packed
    // only after the transcript's chunks were packed against their plain bytes.
    QTest::addColumn<bool>("workersHeld");
    QTest::addColumn<LongLines>("longLines");
    // The source grows by more than a reference holds between two transcript lines.
    QTest::addColumn<bool>("quietStretch");
    QTest::addColumn<Then>("then");

    const auto row = [](const char *name, Packing source, Packing referring, bool sourceFirst,
                        bool held = false, LongLines longLines = LongLines::None,
                        bool quiet = false, Then then = Then::Nothing) {
        QTest::newRow(name) << source << referring << sourceFirst << held << longLines << quiet
                            << then;
    };
    using enum LineStore::Packing;
    row("plain, against a plain source", Never, Never, true);
    row("packed at once, against a plain source", Never, AtOnce, true);
    row("packed at once, against chunks packed at once", AtOnce, AtOnce, true);
    row("packed at once, against chunks packed fast, then small", FastAtOnce, AtOnce, true);
    row("packed at once, against chunks packed small after it", FastAtOnce, AtOnce, false);
    row("packed at once, against chunks packed hard", HardAtOnce, AtOnce, true);
    row("packed hard, against chunks packed at once", AtOnce, HardAtOnce, true);
    row("packed hard, against chunks packed hard", HardAtOnce, HardAtOnce, false);
    row("packed fast then small, against chunks packed at once", AtOnce, FastAtOnce, true);
    row("packed fast then small, against chunks packed fast then small, source first", FastAtOnce,
        FastAtOnce, true);
    row("packed fast then small, against chunks packed fast then small, source last", FastAtOnce,
        FastAtOnce, false);
    row("packed by the workers, against a plain source", Never, InBackground, false);
    row("packed by the workers, against chunks packed at once", AtOnce, InBackground, false);
    row("packed by the workers, against chunks packed hard", HardAtOnce, InBackground, true);
    row("packed by the workers, against chunks they pack", InBackground, InBackground, true);
    row("packed at once, against plain chunks the workers pack later, read before", InBackground,
        AtOnce, false, true);
    row("packed at once, against plain chunks the workers pack later, read after", InBackground,
        AtOnce, true, true);
    row("long lines in the source only", AtOnce, AtOnce, true, false, LongLines::InSource);
    row("long lines in both, packed by the workers", HardAtOnce, InBackground, false, false,
        LongLines::InBoth);
    row("long lines in both, plain source", Never, AtOnce, true, false, LongLines::InBoth);
    row("long lines from no source", FastAtOnce, AtOnce, false, false, LongLines::InEchoes);
    row("a reference longer than kept, packed at once", AtOnce, AtOnce, true, false,
        LongLines::None, true);
    row("a reference longer than kept, packed by the workers", AtOnce, InBackground, false, false,
        LongLines::None, true);
    row("source cleared, packed at once", AtOnce, AtOnce, true, false, LongLines::None, false,
        Then::SourceCleared);
    row("source cleared, packed fast, then small against the old text", FastAtOnce, FastAtOnce,
        false, false, LongLines::None, false, Then::SourceCleared);
    row("source cleared, packed by the workers", InBackground, InBackground, true, false,
        LongLines::InBoth, false, Then::SourceCleared);
    row("source cleared while the workers are held", InBackground, InBackground, false, true,
        LongLines::None, false, Then::SourceCleared);
    row("source gone, packed at once", AtOnce, AtOnce, true, false, LongLines::None, false,
        Then::SourceGone);
    row("source gone, packed fast, then small against what it left", FastAtOnce, FastAtOnce, false,
        false, LongLines::None, false, Then::SourceGone);
    row("source gone, packed by the workers", InBackground, InBackground, true, false,
        LongLines::InBoth, false, Then::SourceGone);
    row("source gone while the workers are held", InBackground, InBackground, false, true,
        LongLines::None, false, Then::SourceGone);
}

void TestReferencePacking::referringStoreReadsBack()
{
    QFETCH(Packing, sourcePacking);
    QFETCH(Packing, referringPacking);
    QFETCH(bool, sourceFinishedFirst);
    QFETCH(bool, workersHeld);
    QFETCH(LongLines, longLines);
    QFETCH(bool, quietStretch);
    QFETCH(Then, then);

    Talk talk(sourcePacking, referringPacking, SmallChunk, ShortRow, longLines);
    Kept &source = talk.source;
    Kept &referring = talk.referring;
    {
        std::optional<HeldWorkers> held;
        if (workersHeld)
            held.emplace();
        talk.arrive(0, 60);
        if (quietStretch)
            talk.quietFor(ChunkedText::MaxReference + 64 * 1024);
        talk.arrive(60, 120);
        if (then != Then::Nothing) {
            // Read while the first lines' chunks wait for the workers, or are packed.
            checkReadsBack(*referring.store, referring.twin, referring.text);
            if (QTest::currentTestFailed())
                return;
            if (then == Then::SourceCleared) {
                source.clear();
            } else {
                source.store.reset();
                talk.forgetRest();
            }
        }
    }
    // Then both go on (or the transcript alone).
    talk.arrive(120, 200);
    QVERIFY(referring.store->lineCount() > 200);
    QVERIFY(referring.text.toUtf8().size() > 10 * SmallChunk);

    const auto finishSource = [&] {
        if (source.store)
            source.store->finishPacking();
    };
    if (sourceFinishedFirst)
        finishSource();
    else
        referring.store->finishPacking();
    checkReadsBack(*referring.store, referring.twin, referring.text);
    if (QTest::currentTestFailed())
        return;
    if (sourceFinishedFirst)
        referring.store->finishPacking();
    else
        finishSource();
    if (referringPacking != Packing::Never)
        QVERIFY(referring.store->packedChunks() >= 10);
    QCOMPARE(referring.store->packedFastChunks(), 0);
    checkReadsBack(*referring.store, referring.twin, referring.text);
    if (QTest::currentTestFailed())
        return;
    if (source.store)
        checkReadsBack(*source.store, source.twin, source.text);
    if (QTest::currentTestFailed())
        return;
    // The transcript stays whole after the raw log it was packed against goes.
    source.store.reset();
    checkReadsBack(*referring.store, referring.twin, referring.text);
}

void TestReferencePacking::packingUsesTheReference_data()
{
    QTest::addColumn<Packing>("packing");
    QTest::newRow("packed at once") << Packing::AtOnce;
    QTest::newRow("packed hard at once") << Packing::HardAtOnce;
    QTest::newRow("packed fast, then small") << Packing::FastAtOnce;
    QTest::newRow("packed by the workers") << Packing::InBackground;
}

void TestReferencePacking::packingUsesTheReference()
{
    // The transcript's lines repeat the raw log's: packed against it, the transcript takes far
    // less than the same text packed alone (what does not grow with the text, the chunk being
    // written, the spare chunks and the cache, counted in both).
    QFETCH(Packing, packing);
    constexpr qsizetype Chunk = 4096;
    Talk talk(Packing::AtOnce, packing, Chunk, LineStore::RowLength);
    Kept alone(packing, Chunk, LineStore::RowLength);
    for (int i = 0; alone.text.size() < 100 * Chunk; ++i) {
        const qsizetype before = talk.referring.text.size();
        talk.arrive(i);
        alone.append(talk.referring.text.sliced(before));
    }
    talk.referring.store->finishPacking();
    alone.store->finishPacking();
    QCOMPARE(talk.referring.store->text(), alone.text);
    QCOMPARE(alone.store->text(), alone.text);
    QVERIFY(talk.referring.store->packedChunks() >= 90);
    QCOMPARE(talk.referring.store->packedChunks(), alone.store->packedChunks());
    const qsizetype against = talk.referring.store->keptBytes();
    const qsizetype itself = alone.store->keptBytes();
    QVERIFY2(against < itself * 6 / 10,
             qPrintable(u"%1 bytes against the raw log, %2 alone"_s.arg(against).arg(itself)));
}

void TestReferencePacking::storesGoWhileTheirJobsRun_data()
{
    // Both stores packed by the workers; one goes while jobs read what it holds (the sanitizers'
    // passes see any access after it went, any leak of what it left, any race), the other goes on
    // and reads back whole.
    QTest::addColumn<bool>("referringGoes");
    // The workers held until the store went, or racing it: many rounds.
    QTest::addColumn<bool>("held");
    QTest::newRow("the transcript goes while its chunks and the raw log's wait") << true << true;
    QTest::newRow("the raw log goes while its chunks and the transcript's wait") << false << true;
    QTest::newRow("the transcript goes while the workers pack") << true << false;
    QTest::newRow("the raw log goes while the workers pack") << false << false;
}

void TestReferencePacking::storesGoWhileTheirJobsRun()
{
    QFETCH(bool, referringGoes);
    QFETCH(bool, held);
    for (int round = 0; round < (held ? 1 : 20); ++round) {
        Talk talk(Packing::InBackground, Packing::InBackground);
        std::optional<HeldWorkers> holding;
        if (held)
            holding.emplace();
        talk.arrive(0, 150);
        Kept &stays = referringGoes ? talk.source : talk.referring;
        (referringGoes ? talk.referring : talk.source).store.reset();
        holding.reset();
        talk.arrive(150, 170);
        stays.store->finishPacking();
        QVERIFY(stays.store->packedChunks() >= 10);
        checkReadsBack(*stays.store, stays.twin, stays.text);
        if (QTest::currentTestFailed())
            return;
    }
    drainWorkers();
}

void TestReferencePacking::coldChunksPackedHard_data()
{
    // What the transcript is packed against: nothing, or a raw log packed at once or by the
    // workers (then packed hard too).
    QTest::addColumn<bool>("againstSource");
    QTest::addColumn<Packing>("sourcePacking");
    // After it has been packed hard: more lines, or emptied and filled with more than before.
    QTest::addColumn<bool>("cleared");
    QTest::newRow("alone, then more lines") << false << Packing::Never << false;
    QTest::newRow("alone, then cleared and filled again") << false << Packing::Never << true;
    QTest::newRow("against chunks packed at once, then more lines")
        << true << Packing::AtOnce << false;
    QTest::newRow("against chunks packed by the workers, then more lines")
        << true << Packing::InBackground << false;
    QTest::newRow("against chunks packed by the workers, then cleared and filled again")
        << true << Packing::InBackground << true;
}

void TestReferencePacking::coldChunksPackedHard()
{
    QFETCH(bool, againstSource);
    QFETCH(Packing, sourcePacking);
    QFETCH(bool, cleared);
    Talk talk(sourcePacking, Packing::InBackground);
    if (!againstSource) {
        // A store of its own, given the same lines.
        talk.referring.store
            = std::make_unique<LineStore>(SmallChunk, Packing::InBackground, ShortRow);
    }
    Kept &store = talk.referring;
    const bool sourceHard = sourcePacking == Packing::InBackground;
    int next = 0;
    // Chunks filling, a chunk or more each round, with the event loop turning between: nothing is
    // packed hard while they come, for twice as long as a store must be cold.
    QElapsedTimer filling;
    filling.start();
    while (filling.elapsed() < 2 * PackingQueue::ColdAfter.count()) {
        const qsizetype before = store.text.size();
        while (store.text.size() - before < SmallChunk)
            talk.arrive(next++);
        QTest::qWait(10);
        QCOMPARE(store.store->packedHardChunks(), 0);
        if (sourceHard)
            QCOMPARE(talk.source.store->packedHardChunks(), 0);
    }
    QVERIFY(store.store->packedChunks() > 0);
    for (int phase = 0; phase < 2; ++phase) {
        // Once they stop, every full chunk is packed hard.
        store.store->finishPacking();
        const qsizetype full = store.store->packedChunks();
        QVERIFY(full >= 10);
        QTRY_VERIFY_WITH_TIMEOUT(store.store->packedHardChunks() == full, IdleWorkersWait);
        QCOMPARE(store.store->packedChunks(), full);
        if (sourceHard) {
            talk.source.store->finishPacking();
            const qsizetype sourceFull = talk.source.store->packedChunks();
            QTRY_VERIFY_WITH_TIMEOUT(talk.source.store->packedHardChunks() == sourceFull,
                                     IdleWorkersWait);
            checkReadsBack(*talk.source.store, talk.source.twin, talk.source.text);
            if (QTest::currentTestFailed())
                return;
        }
        checkReadsBack(*store.store, store.twin, store.text);
        if (QTest::currentTestFailed() || phase == 1)
            return;
        // Then more chunks fill (after the store was emptied: more than it had).
        const qsizetype size = store.text.size();
        if (cleared)
            store.clear();
        const qsizetype more = cleared ? size + 4 * SmallChunk : size + 6 * SmallChunk;
        while (store.text.size() < more)
            talk.arrive(next++);
    }
}

QTEST_GUILESS_MAIN(TestReferencePacking)
#include "tst_referencepacking.moc"
