// The packer's compression of a chunk, alone and in a store: every codec and effort, with a
// reference, a dictionary or neither, gives back exactly what it was given, whole or in part; a
// raw log's store trains a dictionary on its first chunks and its readers read with it; and the
// program's wait for a quiet packer passes over the jobs that pack cold chunks hard.

#include "logview/ChunkPacking.h"
#include "logview/LineStore.h"
#include "logview/PackingQueue.h"
#include "support/HeldWorkers.h"

#include <QTest>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;
using ChunkPacking::Codec;
using ChunkPacking::Effort;

namespace {

// Words of chat's vocabulary, made of syllables: a few thousand, far more than a chunk holds.
const QStringList &vocabulary()
{
    static const QStringList words = [] {
        static const char16_t *const Syllables[] = {
            u"ka", u"lo", u"mi",  u"ter",       u"gg",  u"zu", u"ran", u"po",         u"el", u"sha",
            u"no", u"wi", u"tor", u"caf\u00e9", u"bri", u"ux", u"da",  u"\U0001F600", u"qi", u"ve"};
        std::mt19937 random(99);
        QStringList out;
        for (int i = 0; i < 3000; ++i) {
            QString word;
            for (int n = 1 + int(random() % 3); n > 0; --n)
                word += QStringView(Syllables[random() % std::size(Syllables)]);
            out.append(word);
        }
        return out;
    }();
    return words;
}

// What the gateway's users say: the vocabulary's words, the common ones more often.
QString said(std::uint32_t seed)
{
    const QStringList &words = vocabulary();
    std::mt19937 random(seed * 2654435761u + 7);
    QString out;
    for (int n = 3 + int(random() % 9); n > 0; --n) {
        if (!out.isEmpty())
            out += u' ';
        out += words[std::min(random() % words.size(), random() % words.size())];
    }
    if (random() % 4 == 0)
        out += u" %1"_s.arg(random() % 100000);
    return out;
}

QString speaker(std::uint32_t seed)
{
    return u"%1_%2"_s.arg(vocabulary()[(seed * 40503u) % 97]).arg((seed * 7919u) % 13);
}

// A line as the gateway sends it (mostly talk, now and then someone who comes or goes), and as
// the transcript shows it.
QString rawLine(std::uint32_t i)
{
    switch (i % 16) {
    case 5:
        return u"1002 JOIN %1 0010 [CHAT]\r\n"_s.arg(speaker(i));
    case 11:
        return u"1003 LEAVE %1 0010\r\n"_s.arg(speaker(i));
    case 13:
        return u"1004 WHISPER %1 0010 \""_s.arg(speaker(i)) + said(i) + u"\"\r\n"_s;
    default:
        return u"1005 TALK %1 0010 \""_s.arg(speaker(i)) + said(i) + u"\"\r\n"_s;
    }
}

QString shownLine(std::uint32_t i)
{
    return speaker(i) + u" : "_s + said(i) + u'\n';
}

std::string chatText(std::uint32_t seed, std::size_t size)
{
    std::string out;
    for (std::uint32_t i = seed * 100000; out.size() < size; ++i)
        out += rawLine(i).toStdString();
    out.resize(size);
    return out;
}

std::string randomBytes(std::size_t size)
{
    std::mt19937 random(12345);
    std::string out(size, '\0');
    for (char &c : out)
        c = char(random());
    return out;
}

// A chunk's worth of text of each kind.
enum class Text { Empty, OneByte, Chat, Random };
// What a chunk is packed with besides itself: nothing, a reference, a dictionary, or the
// dictionary that training refuses to make (none) from too little text.
enum class Prefix { None, Reference, Dictionary, RefusedDictionary };

std::string textOf(Text text)
{
    switch (text) {
    case Text::Empty:
        return {};
    case Text::OneByte:
        return "x";
    case Text::Chat:
        return chatText(1, 256 * 1024);
    case Text::Random:
        return randomBytes(256 * 1024);
    }
    return {};
}

// A reference as the transcript's chunks have one: the raw lines its text came from.
const std::string &reference()
{
    static const std::string text = chatText(1, 64 * 1024);
    return text;
}

// Trained on chat like the chunks' (not the same lines).
const ChunkPacking::Dictionary &dictionary()
{
    static const ChunkPacking::Dictionary trained
        = ChunkPacking::train(chatText(7, 512 * 1024), PackingQueue::DictionarySize);
    return trained;
}

std::string_view referenceFor(Prefix prefix)
{
    return prefix == Prefix::Reference ? std::string_view(reference()) : std::string_view();
}

ChunkPacking::Dictionary dictionaryFor(Prefix prefix)
{
    if (prefix == Prefix::Dictionary)
        return dictionary();
    if (prefix == Prefix::RefusedDictionary)
        return ChunkPacking::train(chatText(7, 4096), PackingQueue::DictionarySize);
    return {};
}

std::string unpacked(const ChunkPacking::Packed &packed, std::size_t size,
                     std::string_view reference)
{
    std::string out(size, '\0');
    try {
        ChunkPacking::unpack(packed, out.data(), std::uint32_t(size), reference);
    } catch (const std::exception &e) {
        return std::string("(failed: ") + e.what() + ")";
    }
    return out;
}

// The slice of `plain` from `begin` to `end`, as a store's reader holds it.
ChunkPacking::Slice sliceOf(const std::string &plain,
                            const std::optional<ChunkPacking::Packed> &packed, std::uint32_t begin,
                            std::uint32_t end)
{
    if (!packed) {
        std::shared_ptr<char[]> copy(new char[plain.size()]);
        std::memcpy(copy.get(), plain.data(), plain.size());
        return {std::move(copy), 0, Codec::Small, 0, begin, end, {}};
    }
    return {packed->bytes, packed->size, packed->codec,     std::uint32_t(plain.size()),
            begin,         end,          packed->dictionary};
}

// Assembled on a thread of its own, as a worker assembles a reference: nothing unpacked before
// is left in its room for unpacking.
std::string assembledOnAThread(const ChunkPacking::Slices &slices)
{
    std::string out;
    std::thread([&] {
        std::vector<char> bytes(3, 'z'); // kept memory: longer than some results
        try {
            ChunkPacking::assemble(slices, bytes);
            out.assign(bytes.data(), bytes.size());
        } catch (const std::exception &e) {
            out = std::string("(failed: ") + e.what() + ")";
        }
    }).join();
    return out;
}

// The rows an extract holds, read as a search reads them, on a thread of its own.
QStringList rowsReadApart(const LineStore::Extract &lines)
{
    QStringList rows;
    std::thread([&] {
        std::vector<char> scratch;
        for (const LineStore::Piece &piece : lines.pieces) {
            const char *plain = nullptr;
            try {
                plain = piece.read(scratch);
            } catch (const std::exception &e) {
                rows << u"(failed: %1)"_s.arg(QLatin1StringView(e.what()));
                return;
            }
            const QByteArrayView bytes(plain, piece.size);
            qsizetype row = piece.firstLine;
            for (qsizetype at = 0; at < bytes.size(); ++row) {
                const qsizetype lf = bytes.indexOf('\n', at);
                if (lf < 0) {
                    rows << u"(a row without its LF)"_s;
                    return;
                }
                if (row >= lines.fromLine && row < lines.endLine)
                    rows.append(QString::fromUtf8(bytes.sliced(at, lf - at)));
                at = lf + 1;
            }
        }
    }).join();
    return rows;
}

// Everything `store` gives back is what `twin` (plain, given the same `text`) gives.
void checkReadsBack(const LineStore &store, const LineStore &twin, const QString &text)
{
    QCOMPARE(store.text(), text);
    const qsizetype n = store.lineCount();
    QCOMPARE(n, twin.lineCount());
    for (qsizetype i = 0; i < n; ++i)
        QCOMPARE(store.line(i), twin.line(i));
    for (qsizetype i = n - 1; i >= 0; i -= 7)
        QCOMPARE(store.line(i), twin.line(i));
    const std::pair<qsizetype, qsizetype> ranges[]
        = {{0, n - 1}, {1, n - 2}, {n / 3, 2 * n / 3}, {n / 2, n / 2 + 400}};
    for (const auto &[from, to] : ranges) {
        const qsizetype a = std::min<qsizetype>(2, twin.lineLength(from));
        const qsizetype b = std::min<qsizetype>(3, twin.lineLength(to));
        QCOMPARE(store.utf8(from, a, to, b), twin.utf8(from, a, to, b));
    }
    QByteArray scratch;
    QByteArray read;
    store.readChunks([&read](QByteArrayView chunk) { read += chunk; }, scratch);
    QCOMPARE(read, text.toUtf8());
    for (const qsizetype from : {qsizetype(0), n / 2}) {
        const LineStore::Extract extract = store.extract(from);
        QStringList expected;
        for (qsizetype i = extract.fromLine; i < extract.endLine; ++i)
            expected.append(twin.line(i));
        QCOMPARE(extract.endLine, n - 1);
        QCOMPARE(rowsReadApart(extract), expected);
    }
}

// What a store's reader sees of its chunks: packed or plain, with a dictionary or without.
struct ChunksSeen
{
    qsizetype chunks = 0;
    qsizetype packed = 0;
    qsizetype packedBytes = 0;
    qsizetype withDictionary = 0;
    qsizetype withDictionaryFrom = -1; // the first chunk from which on every packed one has one
    ChunkPacking::Dictionary dictionary;
};

ChunksSeen chunksOf(const LineStore &store)
{
    ChunksSeen seen;
    const LineStore::Extract extract = store.extract(0);
    seen.chunks = qsizetype(extract.pieces.size());
    for (qsizetype c = 0; c < seen.chunks; ++c) {
        const LineStore::Piece &piece = extract.pieces[std::size_t(c)];
        seen.packed += piece.packedSize > 0;
        seen.packedBytes += piece.packedSize;
        if (piece.dictionary) {
            ++seen.withDictionary;
            seen.dictionary = piece.dictionary;
            if (seen.withDictionaryFrom < 0)
                seen.withDictionaryFrom = c;
        } else if (piece.packedSize > 0) {
            seen.withDictionaryFrom = -1;
        }
    }
    return seen;
}

constexpr qsizetype StoreChunk = 16 * 1024;

// The raw log's store and a plain twin, and the transcript's store packed against it with its
// twin, written as the window writes them: each raw line, then what the transcript shows of it.
struct Log
{
    Log()
        : raw(StoreChunk, LineStore::Packing::InBackground)
        , rawTwin(StoreChunk, LineStore::Packing::Never)
        , shown(StoreChunk, LineStore::Packing::InBackground)
        , shownTwin(StoreChunk, LineStore::Packing::Never)
        , undictionaried(StoreChunk, LineStore::Packing::InBackground)
    {
        shown.packAgainst(raw);
        // Packed against a source that gets one line before its first: by the workers as the
        // raw log is, its first chunk against that line, the others against nothing, and
        // without a dictionary (a store whose first chunk has a source trains none).
        undictionaried.packAgainst(silent);
        silent.append(u"1018 INFO \"Welcome\"\r\n"_s);
    }
    // Until the raw log fills `chunks` chunks.
    void writeChunks(qsizetype chunks)
    {
        while (rawText.size() < chunks * StoreChunk) {
            const QString line = rawLine(next);
            raw.append(line);
            rawTwin.append(line);
            if (withUndictionaried)
                undictionaried.append(line);
            rawText += line;
            if (withTranscript && next % 3 != 0) {
                const QString piece = shownLine(next);
                shown.append(piece);
                shownTwin.append(piece);
                shownText += piece;
            }
            ++next;
        }
    }

    LineStore raw;
    LineStore rawTwin;
    QString rawText;
    LineStore shown;
    LineStore shownTwin;
    QString shownText;
    LineStore silent {StoreChunk, LineStore::Packing::Never};
    LineStore undictionaried;
    bool withTranscript = true;
    bool withUndictionaried = true;
    std::uint32_t next = 0;
};

} // namespace

Q_DECLARE_METATYPE(Codec)
Q_DECLARE_METATYPE(Effort)
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(Prefix)

class TestChunkPacking : public QObject
{
    Q_OBJECT

private slots:
    // The program's packer, held for the whole run as the program holds it, with several workers.
    void initTestCase();
    void packedChunkReadsBack_data();
    void packedChunkReadsBack();
    void slicesAssemble_data();
    void slicesAssemble();
    void rawLogPackedWithItsDictionary_data();
    void rawLogPackedWithItsDictionary();
    void idlePackerPassesOverHardJobs_data();
    void idlePackerPassesOverHardJobs();

private:
    std::shared_ptr<ChunkPacking::Packer> m_packer;
};

void TestChunkPacking::initTestCase()
{
    m_packer = ChunkPacking::Packer::shared(3);
    QVERIFY(dictionary());
    QVERIFY(dictionary()->size() > 1024);
}

void TestChunkPacking::packedChunkReadsBack_data()
{
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<Effort>("effort");
    QTest::addColumn<Prefix>("prefix");
    QTest::addColumn<Text>("text");
    const std::pair<Codec, const char *> codecs[]
        = {{Codec::Small, "small"}, {Codec::Fast, "fast"}, {Codec::Hard, "hard"}};
    const std::pair<Effort, const char *> efforts[]
        = {{Effort::Hurried, "hurried"}, {Effort::Usual, "usual"}, {Effort::Spare, "spare"}};
    const std::pair<Prefix, const char *> prefixes[]
        = {{Prefix::None, "alone"},
           {Prefix::Reference, "against a reference"},
           {Prefix::Dictionary, "with a dictionary"},
           {Prefix::RefusedDictionary, "with the dictionary refused"}};
    const std::pair<Text, const char *> texts[] = {{Text::Empty, "empty"},
                                                   {Text::OneByte, "one byte"},
                                                   {Text::Chat, "256 KiB of chat"},
                                                   {Text::Random, "256 KiB of random bytes"}};
    for (const auto &[codec, c] : codecs)
        for (const auto &[effort, e] : efforts)
            for (const auto &[prefix, p] : prefixes)
                for (const auto &[text, t] : texts)
                    QTest::addRow("%s, %s, %s, %s", c, e, p, t)
                        << codec << effort << prefix << text;
}

void TestChunkPacking::packedChunkReadsBack()
{
    QFETCH(Codec, codec);
    QFETCH(Effort, effort);
    QFETCH(Prefix, prefix);
    QFETCH(Text, text);
    const std::string plain = textOf(text);
    const auto size = std::uint32_t(plain.size());
    const std::string_view against = referenceFor(prefix);
    const ChunkPacking::Dictionary with = dictionaryFor(prefix);
    if (prefix == Prefix::RefusedDictionary)
        QVERIFY(!with);

    const ChunkPacking::Packed packed
        = ChunkPacking::pack(plain.data(), size, codec, against, effort, with);
    QCOMPARE(packed.codec, codec);
    QVERIFY(packed.bytes);
    // LZ4 packs without either.
    QCOMPARE(packed.referenced, codec != Codec::Fast && prefix == Prefix::Reference);
    QCOMPARE(packed.dictionary != nullptr, codec != Codec::Fast && prefix == Prefix::Dictionary);
    if (packed.dictionary)
        QCOMPARE(packed.dictionary, with);
    if (text == Text::Chat)
        QVERIFY2(packed.size < size / 2, qPrintable(u"%1 of %2"_s.arg(packed.size).arg(size)));
    QCOMPARE(unpacked(packed, size, against), plain);
    // Read as a search reads it: its bytes and what the store says it was packed with.
    std::string apart(size, '\0');
    ChunkPacking::unpack(packed.bytes.get(), packed.size, packed.codec, apart.data(), size,
                         packed.referenced ? against : std::string_view(), packed.dictionary.get());
    QCOMPARE(apart, plain);
    if (packed.referenced)
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 ChunkPacking::unpack(packed, apart.data(), size, {}));

    // Packed again with each codec, with what it was packed with.
    for (const Codec to : {Codec::Small, Codec::Fast, Codec::Hard}) {
        const ChunkPacking::Packed again = ChunkPacking::repack(
            packed, size, packed.referenced ? against : std::string_view(), to, against, with);
        QCOMPARE(again.codec, to);
        QCOMPARE(again.referenced, to != Codec::Fast && prefix == Prefix::Reference);
        QCOMPARE(again.dictionary != nullptr, to != Codec::Fast && prefix == Prefix::Dictionary);
        QCOMPARE(unpacked(again, size, against), plain);
    }
}

void TestChunkPacking::slicesAssemble_data()
{
    // How the slice's chunk is kept: a plain copy (no codec), or packed with a codec, with the
    // dictionary or without.
    QTest::addColumn<bool>("plainCopy");
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<bool>("withDictionary");
    QTest::addColumn<int>("begin"); // negative: from the end
    QTest::addColumn<int>("end"); // 0 and negative: from the end
    const struct
    {
        bool plainCopy;
        Codec codec;
        bool withDictionary;
        const char *name;
    } kinds[] = {{true, Codec::Small, false, "a plain copy"},
                 {false, Codec::Small, false, "small"},
                 {false, Codec::Small, true, "small with a dictionary"},
                 {false, Codec::Hard, false, "hard"},
                 {false, Codec::Hard, true, "hard with a dictionary"},
                 {false, Codec::Fast, false, "fast"}};
    const struct
    {
        int begin;
        int end;
        const char *name;
    } ranges[] = {{0, 1000, "its head"},
                  {0, -1, "all but its last byte"},
                  {5000, 90000, "from its middle"},
                  {70000, 0, "its tail"},
                  {0, 0, "whole"},
                  {0, 1, "its first byte"},
                  {131072, 131073, "a byte in its middle"},
                  {-1, 0, "its last byte"}};
    for (const auto &kind : kinds)
        for (const auto &range : ranges)
            QTest::addRow("%s, %s", kind.name, range.name)
                << kind.plainCopy << kind.codec << kind.withDictionary << range.begin << range.end;
}

void TestChunkPacking::slicesAssemble()
{
    QFETCH(bool, plainCopy);
    QFETCH(Codec, codec);
    QFETCH(bool, withDictionary);
    QFETCH(int, begin);
    QFETCH(int, end);
    const std::string plain = chatText(3, 256 * 1024);
    const int size = int(plain.size());
    const auto from = std::uint32_t(begin < 0 ? size + begin : begin);
    const auto to = std::uint32_t(end <= 0 ? size + end : end);
    std::optional<ChunkPacking::Packed> packed;
    if (!plainCopy)
        packed = ChunkPacking::pack(plain.data(), std::uint32_t(size), codec, {}, Effort::Usual,
                                    withDictionary ? dictionary() : ChunkPacking::Dictionary());
    QCOMPARE(packed && packed->dictionary != nullptr, withDictionary);
    const std::string expected = plain.substr(from, to - from);
    QCOMPARE(assembledOnAThread({sliceOf(plain, packed, from, to)}), expected);
    // Among others, as a reference is made of the slices of several chunks: a plain copy of
    // another's bytes and two packed ones, before and after.
    const std::string other = chatText(4, 64 * 1024);
    const ChunkPacking::Packed otherPacked = ChunkPacking::pack(
        other.data(), std::uint32_t(other.size()), Codec::Small, {}, Effort::Usual, dictionary());
    const ChunkPacking::Slices slices
        = {sliceOf(other, otherPacked, 100, 20000), sliceOf(other, std::nullopt, 7, 9),
           sliceOf(plain, packed, from, to), sliceOf(other, otherPacked, 0, 3000)};
    QCOMPARE(assembledOnAThread(slices),
             other.substr(100, 19900) + other.substr(7, 2) + expected + other.substr(0, 3000));
}

void TestChunkPacking::rawLogPackedWithItsDictionary_data()
{
    // Whether the raw log's first chunks are packed (and the dictionary trained) before the rest
    // come, or the workers are held while they all come: most are then packed fast, and small
    // again after the dictionary is trained.
    QTest::addColumn<bool>("workersHeld");
    QTest::newRow("the dictionary trained before the next chunks come") << false;
    QTest::newRow("the workers held while every chunk comes") << true;
}

void TestChunkPacking::rawLogPackedWithItsDictionary()
{
    QFETCH(bool, workersHeld);
    constexpr qsizetype Chunks = 128;
    Log log;
    // Held, the workers leave the store to pack the chunks fast, all but those waiting for
    // them; packed small again, they are packed with the dictionary.
    qsizetype withDictionaryFrom = LineStore::MaxWaiting + m_packer->workers();
    {
        std::optional<HeldWorkers> held;
        if (workersHeld)
            held.emplace();
        // Past the chunks the dictionary is trained on, and a few more.
        log.writeChunks(PackingQueue::DictionaryAfter + 2);
        if (!workersHeld) {
            log.raw.finishPacking();
            // The chunk being written and those after it are packed with the dictionary.
            withDictionaryFrom = chunksOf(log.raw).chunks - 1;
        }
        log.writeChunks(Chunks);
    }
    log.raw.finishPacking();
    log.shown.finishPacking();
    const qsizetype keptWithDictionary = log.raw.keptBytes();
    const ChunksSeen raw = chunksOf(log.raw);
    QVERIFY2(raw.chunks > Chunks, qPrintable(QString::number(raw.chunks)));
    QCOMPARE(raw.packed, raw.chunks - 1);
    // The chunks it was trained on are packed before it comes; those after it, with it.
    QVERIFY(raw.dictionary);
    QVERIFY2(raw.withDictionaryFrom >= 0 && raw.withDictionaryFrom <= withDictionaryFrom,
             qPrintable(u"from chunk %1 on"_s.arg(raw.withDictionaryFrom)));
    QVERIFY(raw.dictionary->size() <= PackingQueue::DictionarySize);
    checkReadsBack(log.raw, log.rawTwin, log.rawText);
    if (QTest::currentTestFailed())
        return;

    // The same text in the store that gets no dictionary, written with the raw log's.
    log.undictionaried.finishPacking();
    const ChunksSeen without = chunksOf(log.undictionaried);
    QCOMPARE(without.packed, raw.packed);
    QCOMPARE(without.withDictionary, 0);
    const qsizetype keptWithout = log.undictionaried.keptBytes();
    // Measured: 0.92 of the room without it, 0.93 of what the store keeps (0.85 and 0.87 when
    // most chunks were packed small again).
    QVERIFY2(
        raw.packedBytes * 100 < without.packedBytes * 95,
        qPrintable(
            u"%1 with the dictionary, %2 without"_s.arg(raw.packedBytes).arg(without.packedBytes)));
    QVERIFY2(
        keptWithDictionary * 100 < keptWithout * 96,
        qPrintable(
            u"%1 kept with the dictionary, %2 without"_s.arg(keptWithDictionary).arg(keptWithout)));
    log.withUndictionaried = false;

    // The transcript's chunks are packed against slices of the raw log's, which need its
    // dictionary to be read.
    const ChunksSeen shown = chunksOf(log.shown);
    QVERIFY(shown.chunks > 20);
    QCOMPARE(shown.packed, shown.chunks - 1);
    QCOMPARE(shown.withDictionary, 0);
    checkReadsBack(log.shown, log.shownTwin, log.shownText);
    if (QTest::currentTestFailed())
        return;

    // Emptied, the raw log trains a dictionary again on its new first chunks; the transcript
    // still reads what it kept.
    log.withTranscript = false;
    log.raw.clear();
    log.rawTwin.clear();
    log.rawText.clear();
    log.next = 5000000;
    log.writeChunks(PackingQueue::DictionaryAfter + 2);
    log.raw.finishPacking();
    withDictionaryFrom = chunksOf(log.raw).chunks - 1;
    log.writeChunks(48);
    log.raw.finishPacking();
    const ChunksSeen again = chunksOf(log.raw);
    QCOMPARE(again.packed, again.chunks - 1);
    QVERIFY(again.dictionary);
    QVERIFY(again.dictionary != raw.dictionary);
    QVERIFY2(again.withDictionaryFrom >= 0 && again.withDictionaryFrom <= withDictionaryFrom,
             qPrintable(u"from chunk %1 on"_s.arg(again.withDictionaryFrom)));
    checkReadsBack(log.raw, log.rawTwin, log.rawText);
    checkReadsBack(log.shown, log.shownTwin, log.shownText);
    drainWorkers();
}

void TestChunkPacking::idlePackerPassesOverHardJobs_data()
{
    // What the held workers leave waiting, or what holds them.
    enum class Waiting { Nothing, HardJobs, BusyJob, StoreChunks, ColdChunks };
    QTest::addColumn<int>("waiting");
    QTest::addColumn<bool>("busyHolds"); // the held jobs hold a Busy
    QTest::addColumn<bool>("idle"); // whether the packer is reported idle meanwhile
    QTest::newRow("jobs without a Busy run") << int(Waiting::Nothing) << false << true;
    QTest::newRow("jobs without a Busy run and wait") << int(Waiting::HardJobs) << false << true;
    QTest::newRow("jobs with a Busy run") << int(Waiting::Nothing) << true << false;
    QTest::newRow("a job with a Busy waits") << int(Waiting::BusyJob) << false << false;
    QTest::newRow("a store's full chunks wait") << int(Waiting::StoreChunks) << false << false;
    QTest::newRow("a cold store's chunks wait to be packed hard")
        << int(Waiting::ColdChunks) << false << true;
}

void TestChunkPacking::idlePackerPassesOverHardJobs()
{
    enum class Waiting { Nothing, HardJobs, BusyJob, StoreChunks, ColdChunks };
    QFETCH(int, waiting);
    QFETCH(bool, busyHolds);
    QFETCH(bool, idle);
    const auto what = Waiting(waiting);
    drainWorkers();
    QVERIFY(ChunkPacking::workerIdleFor().has_value());
    // A store whose full chunks are all packed small, before the workers are held.
    std::optional<LineStore> store;
    if (what == Waiting::StoreChunks || what == Waiting::ColdChunks) {
        store.emplace(1024, LineStore::Packing::InBackground);
        for (int i = 0; i < 200; ++i)
            store->append(shownLine(std::uint32_t(i)));
        if (what == Waiting::ColdChunks)
            store->finishPacking();
    }
    {
        const HeldWorkers held(*ChunkPacking::Packer::shared(), busyHolds);
        std::vector<ChunkPacking::Job> jobs;
        if (what == Waiting::HardJobs)
            jobs.emplace_back([] {});
        if (what == Waiting::BusyJob)
            jobs.emplace_back([busy = std::make_shared<ChunkPacking::Busy>()] {});
        if (!jobs.empty())
            m_packer->give(jobs);
        if (what == Waiting::StoreChunks) {
            for (int i = 200; i < 300; ++i)
                store->append(shownLine(std::uint32_t(i)));
        }
        if (what == Waiting::ColdChunks) {
            // Cold: the chunks go to the workers to be packed hard, and wait for them.
            QTest::qWait(int(PackingQueue::ColdAfter.count()) + 300);
        }
        QCOMPARE(ChunkPacking::workerIdleFor().has_value(), idle);
    }
    // Once every job with a Busy is gone, the packer is idle again.
    drainWorkers();
    QVERIFY(ChunkPacking::workerIdleFor().has_value());
    if (what == Waiting::ColdChunks) {
        QTRY_VERIFY_WITH_TIMEOUT(store->packedHardChunks() > 0, 10000);
        store.reset();
        drainWorkers();
    }
}

QTEST_GUILESS_MAIN(TestChunkPacking)
#include "tst_chunkpacking.moc"
