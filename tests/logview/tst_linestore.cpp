// The store behind the transcript and the raw log: every line kept, in chunks, read back by line,
// by place, by range, as text and as UTF-8.

#include "logview/ChunkPacking.h"
#include "logview/LineStore.h"
#include "support/ExtractRows.h"
#include "support/HeldWorkers.h"

#include <QTest>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The text split at LF, as a text document splits it into blocks.
QStringList linesOf(const QString &text)
{
    return text.split(u'\n');
}

} // namespace

class TestLineStore : public QObject
{
    Q_OBJECT

private slots:
    // The program's packer, held for the whole run as the program holds it; with several
    // workers, as on a machine of several processors, whatever this machine has.
    void initTestCase() { m_packer = ChunkPacking::Packer::shared(3); }
    void storeKeepsEveryLine_data();
    void storeKeepsEveryLine();
    void longLinesKeptInRows_data();
    void longLinesKeptInRows();
    void linesReadWhileWritten_data();
    void linesReadWhileWritten();
    void loneSurrogatesAreReplaced();
    void packedChunksReadBack_data();
    void packedChunksReadBack();
    void packerWorkersTakeJobsAtOnce_data();
    void packerWorkersTakeJobsAtOnce();
    void packerLetGoWhileItsJobRuns();
    void defaultWorkersLeaveTheWindowAProcessor_data();
    void defaultWorkersLeaveTheWindowAProcessor();
    void storeGoesWithoutWaitingForTheWorker();
    void storesGoWhileTheWorkerPacks();
    void storesGiveAndKeepWhileOthersGo_data();
    void storesGiveAndKeepWhileOthersGo();
    void failedJobEndsAlone();
    void chunksPackedInAHurryArePackedSmallAgain();
    void clearedStoreIsAsNew_data();
    void clearedStoreIsAsNew();

private:
    std::shared_ptr<ChunkPacking::Packer> m_packer;
};

void TestLineStore::storeKeepsEveryLine_data()
{
    // The text, the sizes of the pieces it is appended in (repeated to its end), and the size
    // of the store's chunks.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<LineStore::Packing>("packing");
    QTest::addColumn<bool>("asUtf8");
    // Each case six times: every chunk kept plain, every full chunk packed small as it fills, and
    // packed fast (then small again), so that lines, places and ranges are read across packed and
    // plain chunks and through the cache of unpacked ones; the text appended as text, and as the
    // UTF-8 the inbound path gives.
    const auto addRows
        = [](const char *name, const QString &text, const QList<int> &pieces, int chunkSize) {
              for (const bool asUtf8 : {false, true}) {
                  const char *form = asUtf8 ? ", UTF-8" : "";
                  QTest::addRow("%s, plain%s", name, form)
                      << text << pieces << chunkSize << LineStore::Packing::Never << asUtf8;
                  QTest::addRow("%s, packed%s", name, form)
                      << text << pieces << chunkSize << LineStore::Packing::AtOnce << asUtf8;
                  QTest::addRow("%s, packed fast%s", name, form)
                      << text << pieces << chunkSize << LineStore::Packing::FastAtOnce << asUtf8;
              }
          };
    const int chunk = int(LineStore::ChunkSize);

    QString ascii;
    for (int i = 0; i < 60000; ++i)
        ascii += u"%1 short line\n"_s.arg(i);
    addRows("short lines over several chunks", ascii, QList<int> {4096, 1, 70000}, chunk);

    QString wide;
    for (int i = 0; i < 40000; ++i)
        wide += u"caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F600 \u4e2d\u6587 %1\n"_s.arg(i);
    addRows("two, three and four bytes a character", wide, QList<int> {333, 65536}, chunk);

    // Other characters at every place among sixteen ASCII ones.
    QString mixed;
    for (int i = 0; i < 2000; ++i) {
        const int at = i % 41;
        mixed += QString(at, u'a') + u"\u00e9"_s + QString(40 - at, u'b') + u"\U0001F600\u0800\n"_s;
    }
    addRows("ASCII with others anywhere", mixed, QList<int> {17, 4096, 33}, chunk);

    // A line longer than a chunk, then more lines; and a line that is still open when its
    // chunk fills, so it moves to the next.
    const QString huge = QString(3 * 1024 * 1024 / 2, u'\u00e9');
    addRows("a line longer than a chunk", u"before\n"_s + huge + u"\nafter\n"_s,
            QList<int> {1000000}, chunk);
    addRows("an open line continued across a chunk's end",
            ascii.left(1024 * 1024 - 10) + QString(5000, u'z') + u"\nend"_s,
            QList<int> {1024 * 1024 - 20, 3, 4000, 7000}, chunk);
    addRows("only line ends", QString(10, u'\n'), QList<int> {1, 2}, chunk);
    addRows("no line end", u"one open line"_s, QList<int> {5}, chunk);
    addRows("empty", QString(), QList<int> {1}, chunk);

    // Chunks of a few dozen bytes: lines end at every place in a chunk, and open lines move on
    // again and again.
    addRows("small chunks, short lines", ascii.left(20000), QList<int> {7, 1, 300}, 64);
    addRows("small chunks, characters of every size", mixed.left(20000), QList<int> {5, 64, 2}, 48);
    // U+FEFF is text wherever it stands, at the start of a line or of a chunk too.
    QString marks;
    for (int i = 0; i < 300; ++i)
        marks += u"\uFEFF"_s + QString(i % 9, u'm') + u"\n\uFEFF"_s;
    addRows("U+FEFF at the starts of lines and chunks", marks, QList<int> {1, 4, 9}, 16);
    addRows("small chunks, long open lines", QString(500, u'q') + u"\n"_s + QString(300, u'\u00e9'),
            QList<int> {3, 100}, 32);
}

void TestLineStore::storeKeepsEveryLine()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, pieces);
    QFETCH(int, chunkSize);
    QFETCH(LineStore::Packing, packing);
    QFETCH(bool, asUtf8);

    // Rows longer than any line here: each line is one line of the store.
    LineStore store(chunkSize, packing, qsizetype(1) << 40);
    for (qsizetype at = 0, i = 0; at < text.size(); ++i) {
        qsizetype size = qMin<qsizetype>(pieces[i % pieces.size()], text.size() - at);
        // Appends are whole characters.
        if (text.at(at + size - 1).isHighSurrogate())
            ++size;
        const QStringView piece = QStringView(text).sliced(at, size);
        if (asUtf8)
            store.appendUtf8(piece.toUtf8());
        else
            store.append(piece);
        at += size;
    }
    QCOMPARE(store.text(), text);
    QCOMPARE(store.size(), text.size());
    QCOMPARE(store.utf8Size(), text.toUtf8().size());
    const QStringList lines = linesOf(text);
    QCOMPARE(store.lineCount(), lines.size());
    QList<qsizetype> starts = {0};
    for (const QString &line : lines)
        starts.append(starts.constLast() + line.size() + 1);
    for (qsizetype i = 0; i < lines.size(); i += 1 + i / 50) {
        QCOMPARE(store.line(i), lines[i]);
        QCOMPARE(store.lineLength(i), lines[i].size());
        const qsizetype offset = starts[i];
        const qsizetype column = lines[i].size() / 2;
        // Places in the whole text and (line, column) turn into each other.
        QCOMPARE(store.offsetOf(i, column), offset + column);
        QCOMPARE(store.positionOf(offset + column), std::pair(i, column));
        // Text between two places, across the lines between.
        const qsizetype later = qMin(i + 7, lines.size() - 1);
        const qsizetype end = store.offsetOf(later, 0);
        const QString between = text.mid(offset + column, end - offset - column);
        QCOMPARE(store.text(i, column, later, 0), between);
        // The same range as UTF-8, as a paste gets it, straight from the chunks.
        if (later > i)
            QCOMPARE(store.utf8(i, column, later, 0), between.toUtf8());
        QCOMPARE(store.utf8(i, 0, i, column), lines[i].left(column).toUtf8());
    }
    QCOMPARE(store.positionOf(text.size()), std::pair(lines.size() - 1, lines.constLast().size()));

    // Chunks packed fast are packed small again, and read back the same.
    if (packing == LineStore::Packing::FastAtOnce) {
        QCOMPARE(store.packedFastChunks(), store.packedChunks());
        store.finishPacking();
        QCOMPARE(store.packedFastChunks(), 0);
        QCOMPARE(store.text(), text);
        for (qsizetype i = 0; i < lines.size(); i += 1 + i / 50) {
            QCOMPARE(store.line(i), lines[i]);
            QCOMPARE(store.offsetOf(i, 0), starts[i]);
        }
    }
}

void TestLineStore::longLinesKeptInRows_data()
{
    // The text, the row length, and the rows kept: each a line of the store, the lines after
    // the first of a line continuing it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowLength");
    QTest::addColumn<QStringList>("rows");
    const QString emoji = u"\U0001F600"_s;
    const QString flags = u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9"_s;
    const QString coder = u"\U0001F469\u200D\U0001F4BB"_s;

    QTest::newRow("a line as long as a row")
        << u"abcd\nab"_s << 4 << QStringList {u"abcd"_s, u"ab"_s};
    QTest::newRow("no space: a quarter more")
        << u"abcdefghijklmnopqrstuvwxyz"_s << 8
        << QStringList {u"abcdefghij"_s, u"klmnopqrst"_s, u"uvwxyz"_s};
    QTest::newRow("after the first space past the row's length")
        << u"aa bb cc dd ee ff"_s << 8 << QStringList {u"aa bb cc "_s, u"dd ee ff"_s};
    QTest::newRow("a line end after a full row is a line end")
        << u"abcdefghij\nxy"_s << 4 << QStringList {u"abcde"_s, u"fghij"_s, u"xy"_s};
    QTest::newRow("a letter keeps its marks")
        << u"abcde\u0301\u0301fghij"_s << 4 << QStringList {u"abcde\u0301\u0301"_s, u"fghij"_s};
    QTest::newRow("a surrogate pair is one character")
        << emoji.repeated(5) << 4 << QStringList {emoji.repeated(3), emoji.repeated(2)};
    QTest::newRow("a joined emoji sequence stays whole")
        << u"abcd"_s + coder + u"efg"_s << 4 << QStringList {u"abcd"_s + coder, u"efg"_s};
    QTest::newRow("flags are not split") << u"x"_s + flags << 8 << QStringList {u"x"_s + flags};
    QTest::newRow("a virama joins the consonants beside it")
        << u"abcd\u0915\u094D\u0937e"_s << 4 << QStringList {u"abcd\u0915\u094D\u0937"_s, u"e"_s};
    QTest::newRow("Hangul jamo make one syllable")
        << u"abcd\u1100\u1161\u11A8e"_s << 4 << QStringList {u"abcd\u1100\u1161\u11A8"_s, u"e"_s};
    QTest::newRow("a cluster longer than two rows breaks anyway")
        << u"a"_s + QString(20, QChar(0x0301)) << 4
        << QStringList {u"a"_s + QString(7, QChar(0x0301)), QString(8, QChar(0x0301)),
                        QString(5, QChar(0x0301))};
    // Rows are lines of the store: a long line's rows go on in the next chunks (of 64 bytes).
    QTest::newRow("a line's rows over several chunks")
        << u"one\ntwo\n"_s + QString(100, u'z') + u"\nend"_s << 8
        << QStringList {u"one"_s, u"two"_s} + QStringList(10, QString(10, u'z'))
            + QStringList {u"end"_s};
    // A row longer than a chunk: the chunk it starts grows to hold it, and keeps its place in
    // the text.
    const QString e = u"\u00e9"_s;
    const QString rowsOfE = u"one\ntwo\n"_s + e.repeated(130) + u"\nend"_s;
    const QStringList keptOfE {u"one"_s,       u"two"_s,       e.repeated(60),
                               e.repeated(60), e.repeated(10), u"end"_s};
    QTest::newRow("a row longer than a chunk") << rowsOfE << 48 << keptOfE;
    // The last line, still arriving, already in rows: what a search reads ends before it.
    QTest::newRow("a long last line after whole ones")
        << u"one\ntwo\n"_s + QString(30, u'z') << 8
        << QStringList {u"one"_s, u"two"_s, QString(10, u'z'), QString(10, u'z'),
                        QString(10, u'z')};
}

void TestLineStore::longLinesKeptInRows()
{
    QFETCH(QString, text);
    QFETCH(int, rowLength);
    QFETCH(QStringList, rows);
    // Appended whole, and a character at a time: the same rows.
    LineStore whole(64, LineStore::Packing::Never, rowLength);
    whole.append(text);
    LineStore pieces(64, LineStore::Packing::AtOnce, rowLength);
    // And a character at a time with each piece's longest line given, as the window's writers
    // give it: the line the last piece left unfinished still counts.
    LineStore told(64, LineStore::Packing::Never, rowLength);
    for (qsizetype at = 0; at < text.size(); ++at) {
        const qsizetype size = text.at(at).isHighSurrogate() ? 2 : 1;
        const QByteArray piece = QStringView(text).sliced(at, size).toUtf8();
        pieces.appendUtf8(piece);
        told.appendUtf8(piece, piece == "\n" ? 0 : piece.size());
        at += size - 1;
    }
    for (const LineStore *store : {&whole, &pieces, &told}) {
        QStringList kept;
        for (qsizetype i = 0; i < store->lineCount(); ++i)
            kept.append(store->line(i));
        QCOMPARE(kept, rows);
        // Rows add nothing: the text, its size, its copies and its offsets are the text's.
        QCOMPARE(store->text(), text);
        QCOMPARE(store->size(), text.size());
        QCOMPARE(store->utf8Size(), text.toUtf8().size());
        const qsizetype last = store->lineCount() - 1;
        const qsizetype first = text.at(0).isHighSurrogate() ? 2 : 1;
        QCOMPARE(store->utf8(0, first, last, store->lineLength(last)), text.mid(first).toUtf8());
        QCOMPARE(store->text(0, first, last, store->lineLength(last)), text.mid(first));
        // From each row on, which may start in a later chunk than the rows after it.
        for (qsizetype i = 1; i < store->lineCount(); ++i) {
            const qsizetype from = store->offsetOf(i, 0);
            QCOMPARE(store->utf8(i, 0, last, store->lineLength(last)), text.mid(from).toUtf8());
            QCOMPARE(store->text(i, 0, last, store->lineLength(last)), text.mid(from));
        }
        qsizetype offset = 0;
        for (qsizetype i = 0; i < store->lineCount(); ++i) {
            const bool continues = i > 0 && text.at(offset - 1) != u'\n';
            QCOMPARE(store->continues(i), continues);
            if (continues)
                offset -= 1;
            QCOMPARE(store->offsetOf(i, 1), offset + 1);
            QCOMPARE(store->positionOf(offset + 1), std::pair(i, qsizetype(1)));
            // Where two rows meet is the start of the later one.
            QCOMPARE(store->positionOf(offset), std::pair(i, qsizetype(0)));
            offset += store->lineLength(i) + 1;
        }
        // What a search reads: every row of the lines before the last, which may still grow and
        // is read once it is whole, so that none of its rows is found twice.
        qsizetype lastStarts = rows.size() - 1;
        const QString lastLine = text.mid(text.lastIndexOf(u'\n') + 1);
        for (QString tail = rows.constLast(); tail != lastLine && lastStarts > 0;)
            tail.prepend(rows[--lastStarts]);
        for (const qsizetype from : {qsizetype(0), qsizetype(1)}) {
            const LineStore::Extract lines = store->extract(from);
            QCOMPARE(lines.endLine, std::max(from, lastStarts));
            QCOMPARE(rowsIn(lines), rows.mid(from, lines.endLine - from));
        }
    }
}

void TestLineStore::linesReadWhileWritten_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<LineStore::Packing>("packing");
    QTest::newRow("small chunks, plain") << 300 << LineStore::Packing::Never;
    QTest::newRow("small chunks, packed as they fill") << 300 << LineStore::Packing::AtOnce;
    QTest::newRow("full-size chunks, packed by the worker")
        << int(LineStore::ChunkSize) << LineStore::Packing::InBackground;
}

// A view reads lines while text still comes: after every append, the last lines and lines
// further back, by line and by place, as chunks fill, move on and are packed.
void TestLineStore::linesReadWhileWritten()
{
    QFETCH(int, chunkSize);
    QFETCH(LineStore::Packing, packing);
    // Short lines of changing length, cut into pieces that start and end anywhere: at a line's
    // start, inside it, on its LF.
    QString whole;
    for (int i = 0; whole.size() < 3 * chunkSize; ++i)
        whole += u"%1 caf\u00e9 %2\n"_s.arg(i).arg(QString(i % 37, u'w'));
    const QList<int> pieces = {7, 130, 1, 45, 2000, 3, 64, 1, 1, 19};
    LineStore store(chunkSize, packing);
    QString text;
    QList<qsizetype> starts = {0};
    for (int i = 0; text.size() < whole.size(); ++i) {
        const QStringView piece
            = QStringView(whole)
                  .sliced(text.size())
                  .first(qMin<qsizetype>(pieces[i % pieces.size()], whole.size() - text.size()));
        store.append(piece);
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (piece[k] == u'\n')
                starts.append(text.size() + k + 1);
        }
        text += piece;
        QCOMPARE(store.lineCount(), starts.size());
        // Reads in full-size chunks count through a chunk: every few appends there.
        if (chunkSize == LineStore::ChunkSize && i % 16 != 0)
            continue;
        const qsizetype n = starts.size();
        for (const qsizetype line : {n - 1, n - 2, n - 5, n / 2, n * 9 / 10}) {
            if (line < 0)
                continue;
            const qsizetype end = line + 1 < n ? starts[line + 1] - 1 : text.size();
            QCOMPARE(store.line(line), text.mid(starts[line], end - starts[line]));
            QCOMPARE(store.offsetOf(line, 0), starts[line]);
            QCOMPARE(store.positionOf(starts[line]), std::pair(line, qsizetype(0)));
        }
    }
    QCOMPARE(store.text(), text);
}

void TestLineStore::loneSurrogatesAreReplaced()
{
    // No decoder makes one, but the text may hold one: it is kept as U+FFFD, one code unit for
    // one, so places in the text stay where they were.
    const QString text
        = u"a"_s + QChar(0xD800) + u"b\n"_s + QChar(0xDC00) + u"\n"_s + QChar(0xDBFF);
    LineStore store(8);
    store.append(text);
    QCOMPARE(store.text(), u"a\uFFFDb\n\uFFFD\n\uFFFD"_s);
    QCOMPARE(store.size(), text.size());
    QCOMPARE(store.lineCount(), 3);
    QCOMPARE(store.positionOf(6), std::pair(qsizetype(2), qsizetype(0)));
}

void TestLineStore::packedChunksReadBack_data()
{
    // Lines read in an order that opens more packed chunks than the cache holds, so that chunks
    // are unpacked again after they left it; packed by the worker or as they fill.
    QTest::addColumn<LineStore::Packing>("packing");
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("packed as they fill, small chunks") << LineStore::Packing::AtOnce << 200;
    QTest::newRow("packed fast as they fill, small chunks")
        << LineStore::Packing::FastAtOnce << 200;
    QTest::newRow("packed by the worker, small chunks") << LineStore::Packing::InBackground << 200;
    QTest::newRow("packed by the worker, full-size chunks")
        << LineStore::Packing::InBackground << int(LineStore::ChunkSize);
}

void TestLineStore::packedChunksReadBack()
{
    QFETCH(LineStore::Packing, packing);
    QFETCH(int, chunkSize);
    // Full-size chunks: text of many mebibytes, large beside what does not grow with it.
    const qsizetype size = chunkSize == LineStore::ChunkSize ? 12 * 1024 * 1024 : 12 * chunkSize;
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += u"%1 says caf\u00e9 \U0001F600 again and again\n"_s.arg(i);
    const QStringList lines = linesOf(text);
    LineStore store(chunkSize, packing);
    // A line at a time, each with the line end before it (the chunks end between lines).
    for (qsizetype i = 0; i < lines.size(); ++i)
        store.append(i ? u"\n"_s + lines[i] : lines[i]);
    // Read while the worker may still be packing, then once it is done.
    QCOMPARE(store.line(1), lines[1]);
    store.finishPacking();
    QVERIFY(store.packedChunks() >= 11);
    // Whatever was packed fast (in a hurry, or as asked) has been packed small again.
    QCOMPARE(store.packedFastChunks(), 0);
    QCOMPARE(store.utf8Size(), text.toUtf8().size());
    // The text is kept in less than half its size, with the few mebibytes that do not grow with
    // it: the chunk being written, plain, two spare chunks and the cache of unpacked ones.
    if (chunkSize == LineStore::ChunkSize)
        QVERIFY2(store.keptBytes() < store.utf8Size() / 2,
                 qPrintable(u"%1 of %2"_s.arg(store.keptBytes()).arg(store.utf8Size())));

    // Far apart and back again: first, last, middle, first.
    const qsizetype n = lines.size();
    for (const qsizetype i : {qsizetype(0), n - 2, n / 2, n / 5, n / 3, qsizetype(0), n - 1}) {
        QCOMPARE(store.line(i), lines[i]);
        QCOMPARE(store.lineLength(i), lines[i].size());
        const qsizetype offset = store.offsetOf(i, 2);
        QCOMPARE(text.mid(offset, lines[i].size() - 2), lines[i].mid(2));
        QCOMPARE(store.positionOf(offset),
                 std::pair(i, qsizetype(qMin<qsizetype>(2, lines[i].size()))));
    }
    // A range over every chunk, as text and as UTF-8.
    QCOMPARE(store.text(1, 3, n - 2, 4),
             text.mid(store.offsetOf(1, 3), store.offsetOf(n - 2, 4) - store.offsetOf(1, 3)));
    QCOMPARE(store.utf8(0, 0, n - 1, 0), text.toUtf8());
    // Cut inside its first and last chunks, the first not among the unpacked ones kept (three
    // chunks in the middle, read last, are), and again with it kept.
    const QByteArray cut
        = text.mid(store.offsetOf(1, 3), store.offsetOf(n - 2, 4) - store.offsetOf(1, 3)).toUtf8();
    for (const qsizetype i : {n / 4, n * 2 / 3, n * 3 / 4})
        QCOMPARE(store.line(i), lines[i]);
    QCOMPARE(store.utf8(1, 3, n - 2, 4), cut);
    QCOMPARE(store.utf8(1, 3, n - 2, 4), cut);
    QByteArray scratch;
    QByteArray read;
    store.readChunks([&read](QByteArrayView chunk) { read += chunk; }, scratch);
    QCOMPARE(read, text.toUtf8());
    QCOMPARE(store.text(), text);
}

namespace { } // namespace

void TestLineStore::packerWorkersTakeJobsAtOnce_data()
{
    using ChunkPacking::Packer;
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("workers");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("as many as allowed") << Packer::MaxWorkers << Packer::MaxWorkers;
    QTest::newRow("more than allowed") << Packer::MaxWorkers + 5 << Packer::MaxWorkers;
    QTest::newRow("none") << 0 << 1;
}

void TestLineStore::packerWorkersTakeJobsAtOnce()
{
    // As many jobs as workers, each waiting until all have started, all start: the workers run
    // at once. The packer is idle only once every one of them is done, not when the first is.
    QFETCH(int, asked);
    QFETCH(int, workers);
    using namespace std::chrono_literals;
    ChunkPacking::Packer packer(asked);
    QCOMPARE(packer.workers(), workers);
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int mayEnd = 0;
        int ended = 0;
        std::vector<int> policies; // the scheduler's, of each job's thread
    };
    const auto state = std::make_shared<State>();
    std::vector<ChunkPacking::Job> jobs;
    for (int i = 0; i < workers; ++i) {
        jobs.emplace_back([state, workers] {
            std::unique_lock lock(state->mutex);
            state->policies.push_back(sched_getscheduler(0));
            ++state->started;
            state->changed.notify_all();
            // Bounded, so that a packer with fewer workers fails the test instead of hanging.
            state->changed.wait_for(lock, 10s, [&] { return state->started == workers; });
            state->changed.wait_for(lock, 10s, [&] { return state->mayEnd > 0; });
            --state->mayEnd;
            ++state->ended;
            state->changed.notify_all();
        });
    }
    packer.give(jobs);
    std::unique_lock lock(state->mutex);
    state->changed.wait_for(lock, 10s, [&] { return state->started == workers; });
    QCOMPARE(state->started, workers);
    QVERIFY(!packer.idleFor());

    // One job ends; the others still run.
    state->mayEnd = 1;
    state->changed.notify_all();
    state->changed.wait_for(lock, 10s, [&] { return state->ended == 1; });
    QCOMPARE(state->ended, 1);
    if (workers > 1) {
        lock.unlock();
        for (int i = 0; i < 20; ++i) {
            QVERIFY2(!packer.idleFor(), "idle while workers still had jobs");
            std::this_thread::sleep_for(5ms);
        }
        lock.lock();
    }
    state->mayEnd = workers - 1;
    state->changed.notify_all();
    state->changed.wait_for(lock, 10s, [&] { return state->ended == workers; });
    QCOMPARE(state->ended, workers);
    // The workers run only when a processor has nothing else to do.
    QCOMPARE(state->policies, std::vector<int>(std::size_t(workers), SCHED_IDLE));
    lock.unlock();
    QTRY_VERIFY(packer.idleFor().has_value());
}

void TestLineStore::packerLetGoWhileItsJobRuns()
{
    using namespace std::chrono_literals;
    // The job waits for the packer's end to return (ten seconds at most, when the end waits for
    // it), and the end does not wait for the job.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool letGo = false;
        bool sawLetGo = false;
        bool ended = false;
    };
    const auto state = std::make_shared<State>();
    auto packer = std::make_shared<ChunkPacking::Packer>(1);
    std::vector<ChunkPacking::Job> jobs {[state] {
        std::unique_lock lock(state->mutex);
        state->started = true;
        state->changed.notify_all();
        state->sawLetGo = state->changed.wait_for(lock, 10s, [&] { return state->letGo; });
        state->ended = true;
        state->changed.notify_all();
    }};
    packer->give(jobs);
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, 10s, [&] { return state->started; });
    }
    packer.reset();
    std::unique_lock lock(state->mutex);
    QVERIFY(!state->ended);
    state->letGo = true;
    state->changed.notify_all();
    state->changed.wait_for(lock, 10s, [&] { return state->ended; });
    QVERIFY(state->sawLetGo);
}

void TestLineStore::defaultWorkersLeaveTheWindowAProcessor_data()
{
    // The processors a thread may run on, and the workers the packer makes for it.
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("workers");
    QTest::newRow("one processor: one worker all the same") << 1 << 1;
    QTest::newRow("two") << 2 << 1;
    QTest::newRow("three") << 3 << 2;
    QTest::newRow("one more than the workers allowed")
        << ChunkPacking::Packer::MaxWorkers + 1 << ChunkPacking::Packer::MaxWorkers;
    QTest::newRow("many") << ChunkPacking::Packer::MaxWorkers + 4
                          << ChunkPacking::Packer::MaxWorkers;
}

void TestLineStore::defaultWorkersLeaveTheWindowAProcessor()
{
    // Asked on a thread that may run on only some of this machine's processors.
    QFETCH(int, processors);
    QFETCH(int, workers);
    cpu_set_t all;
    CPU_ZERO(&all);
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < processors)
        QSKIP("this machine lets the test run on fewer processors");
    int made = -1;
    std::thread([&] {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; taken < processors; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        if (sched_setaffinity(0, sizeof some, &some) == 0)
            made = ChunkPacking::Packer::defaultWorkers();
    }).join();
    QCOMPARE(made, workers);
}

void TestLineStore::storeGoesWithoutWaitingForTheWorker()
{
    // The worker is held while a store's full chunks wait for it; the store goes (as a window
    // closes right after a flood) without waiting: the held worker is released only once the
    // store has gone, from another thread (or after ten seconds, when the store waits for it).
    // Then the worker packs the chunks the store left it.
    HeldWorkers held;
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return gone; });
        held.release();
    });
    auto store = std::make_unique<LineStore>(4096, LineStore::Packing::InBackground);
    for (int i = 0; i < 2000; ++i)
        store->append(u"line %1 of a flood that fills chunks\n"_s.arg(i));
    store.reset();
    const bool waited = held.released();
    {
        const std::lock_guard lock(mutex);
        gone = true;
    }
    changed.notify_all();
    releaser.join();
    drainWorkers();
    QVERIFY2(!waited, "the store waited for the worker");
}

void TestLineStore::storesGoWhileTheWorkerPacks()
{
    // Stores that go while the worker packs their chunks, again and again, with nothing else
    // between the two threads: what a store leaves is read by the jobs alone (the sanitizers'
    // passes see any access that is not).
    const QString line = u"a line of a flood that a window closes on\n"_s;
    for (int round = 0; round < 40; ++round) {
        LineStore store(4096, LineStore::Packing::InBackground);
        for (int i = 0; i < 2000; ++i)
            store.append(line);
        QCOMPARE(store.lineCount(), 2001);
    }
    drainWorkers();
}

void TestLineStore::storesGiveAndKeepWhileOthersGo_data()
{
    QTest::addColumn<int>("chunkSize");
    // Whether the workers are held at the start of every other round, so that chunks wait for
    // them, are packed in a hurry, by the store itself, and small again later.
    QTest::addColumn<bool>("held");
    QTest::newRow("small chunks, the workers free") << 256 << false;
    QTest::newRow("the workers held now and then") << 1024 << true;
}

void TestLineStore::storesGiveAndKeepWhileOthersGo()
{
    // Stores that hand chunks to the workers and keep what they made as the notices come, while
    // others are let go or cleared meanwhile, round after round. After each round, once the
    // workers are done and their notices are in, every full chunk of every store is kept packed
    // small, the text is whole, and no result waits unkept (the sanitizers' passes see any
    // access that is not under the rule the store's header gives).
    QFETCH(int, chunkSize);
    QFETCH(bool, held);
    struct Kept
    {
        std::unique_ptr<LineStore> store;
        std::unique_ptr<LineStore> full; // the same text, packed as it fills
        QString text;
    };
    const auto fresh = [chunkSize] {
        return Kept {std::make_unique<LineStore>(chunkSize, LineStore::Packing::InBackground),
                     std::make_unique<LineStore>(chunkSize, LineStore::Packing::FastAtOnce),
                     {}};
    };
    const auto allKept = [](const std::vector<Kept> &stores) {
        return std::all_of(stores.begin(), stores.end(), [](const Kept &k) {
            return k.store->packedChunks() == k.full->packedChunks()
                && k.store->packedFastChunks() == 0;
        });
    };
    std::vector<Kept> stores;
    for (int i = 0; i < 4; ++i)
        stores.push_back(fresh());
    for (int round = 0; round < 30; ++round) {
        std::optional<HeldWorkers> holding;
        if (held && round % 2 == 0)
            holding.emplace();
        for (int step = 0; step < 40; ++step) {
            for (Kept &k : stores) {
                const QString line
                    = u"round %1 step %2 %3\n"_s.arg(round).arg(step).arg(QString(step % 23, u'x'));
                k.store->append(line);
                k.full->append(line);
                k.text += line;
            }
            if (step % 5 == 0)
                QCoreApplication::processEvents();
            // One store goes while the workers may hold its chunks.
            if (step == 20)
                stores[round % stores.size()] = fresh();
        }
        // Another is emptied and filled again at once, with chunks that only the notices keep.
        Kept &cleared = stores[(round + 1) % stores.size()];
        cleared.store->clear();
        cleared.full->clear();
        cleared.text.clear();
        for (int line = 0; line < chunkSize / 4; ++line) {
            const QString again = u"again %1\n"_s.arg(line);
            cleared.store->append(again);
            cleared.full->append(again);
            cleared.text += again;
        }
        holding.reset();
        for (int turn = 0; turn < 1000 && !allKept(stores); ++turn) {
            drainWorkers();
            QCoreApplication::processEvents();
        }
        for (const Kept &k : stores) {
            QCOMPARE(k.store->packedChunks(), k.full->packedChunks());
            QCOMPARE(k.store->packedFastChunks(), 0);
            QCOMPARE(k.store->text(), k.text);
        }
    }
    stores.clear();
    drainWorkers();
}

void TestLineStore::chunksPackedInAHurryArePackedSmallAgain()
{
    // While the workers are held, full chunks wait for them: once more than a few wait, they
    // pack them fast (and the store packs one fast itself when eight wait). Released, they pack
    // every one of them small again once they have nothing else to do.
    LineStore store(4096, LineStore::Packing::InBackground);
    // The same text packed as it fills: its packed chunks are the full chunks.
    LineStore full(4096, LineStore::Packing::FastAtOnce);
    QString text;
    {
        HeldWorkers held;
        for (int i = 0; i < 4000; ++i) {
            const QString line = u"line %1 while the worker is busy elsewhere\n"_s.arg(i);
            store.append(line);
            full.append(line);
            text += line;
        }
        // However long the flood, the full chunks still plain are those waiting for the workers
        // (one more for each worker): the store packed the rest itself.
        const qsizetype plain = full.packedChunks() - store.packedChunks();
        QVERIFY2(plain <= LineStore::MaxWaiting + m_packer->workers(),
                 qPrintable(u"%1 of %2 full chunks plain"_s.arg(plain).arg(full.packedChunks())));
    }
    drainWorkers();
    store.append(u"x"_s); // the store keeps what the worker made
    text += u"x"_s;
    QVERIFY(store.packedChunks() >= 5);
    QVERIFY(store.packedFastChunks() > 0); // the hurried path was taken
    store.finishPacking();
    QCOMPARE(store.packedFastChunks(), 0);
    QCOMPARE(store.text(), text);
}

void TestLineStore::clearedStoreIsAsNew_data()
{
    QTest::addColumn<LineStore::Packing>("packing");
    // For the worker: held busy while the store fills and is cleared, or done with every chunk
    // before the store is cleared, what it packed not yet kept.
    QTest::addColumn<bool>("workerHeld");
    QTest::newRow("plain") << LineStore::Packing::Never << false;
    QTest::newRow("packed as chunks fill") << LineStore::Packing::AtOnce << false;
    QTest::newRow("packed fast as chunks fill") << LineStore::Packing::FastAtOnce << false;
    QTest::newRow("packed by the worker, cleared while it packs")
        << LineStore::Packing::InBackground << true;
    QTest::newRow("packed by the worker, cleared before what it packed is kept")
        << LineStore::Packing::InBackground << false;
}

void TestLineStore::clearedStoreIsAsNew()
{
    // A store filled over many chunks, a long line in rows among them, then emptied and filled
    // again: it reads as a new store given only the second text.
    QFETCH(LineStore::Packing, packing);
    QFETCH(bool, workerHeld);
    QStringList first;
    for (int i = 0; i < 400; ++i)
        first.append(u"an entry of the first list %1\n"_s.arg(i));
    first.append(QString(300, u'w'));
    // The second text starts and ends with a line longer than a row, and comes in pieces.
    QString second = QString(150, u'u') + u"\n"_s;
    for (int i = 0; i < 250; ++i)
        second += u"e%1 \u00e9\n"_s.arg(i);
    second += QString(90, u'v') + u" "_s + QString(90, u'v');
    LineStore store(256, packing, 64);
    {
        std::optional<HeldWorkers> held;
        if (workerHeld)
            held.emplace();
        for (const QString &line : std::as_const(first))
            store.append(line);
        // Done before the clear, the worker leaves what it packed of the last chunks to be kept:
        // kept after the clear, it would take the place of chunks that are no longer there (the
        // sanitizers' pass sees the write).
        if (packing == LineStore::Packing::InBackground && !workerHeld)
            drainWorkers();
        // Read back, so that packed chunks are in the cache of unpacked ones.
        QCOMPARE(store.line(0), first[0].chopped(1));
        QCOMPARE(store.line(200), first[200].chopped(1));
        QVERIFY(store.packedChunks() > 0 || packing == LineStore::Packing::Never
                || packing == LineStore::Packing::InBackground);
        store.clear();
        QCOMPARE(store.text(), QString());
        QCOMPARE(store.lineCount(), 1);
        QCOMPARE(store.textLineCount(), 1);
        QCOMPARE(store.size(), 0);
        QCOMPARE(store.utf8Size(), 0);
        QCOMPARE(store.packedChunks(), 0);
        for (qsizetype at = 0; at < second.size(); at += 50)
            store.append(QStringView(second).mid(at, 50));
    }
    LineStore fresh(256, LineStore::Packing::Never, 64);
    fresh.append(second);
    store.finishPacking();
    QCOMPARE(store.text(), second);
    QCOMPARE(store.lineCount(), fresh.lineCount());
    QCOMPARE(store.textLineCount(), fresh.textLineCount());
    QCOMPARE(store.size(), fresh.size());
    QCOMPARE(store.utf8Size(), fresh.utf8Size());
    for (qsizetype line = 0; line < fresh.lineCount(); ++line) {
        QCOMPARE(store.line(line), fresh.line(line));
        QCOMPARE(store.continues(line), fresh.continues(line));
        QCOMPARE(store.offsetOf(line, 1), fresh.offsetOf(line, 1));
    }
    QCOMPARE(store.utf8(3, 1, fresh.lineCount() - 1, 2),
             fresh.utf8(3, 1, fresh.lineCount() - 1, 2));
    drainWorkers();
}

void TestLineStore::failedJobEndsAlone()
{
    // A job that fails (a compressor's error, no memory) ends alone; the worker goes on, and so
    // does a store's packing after it.
    std::vector<ChunkPacking::Job> jobs {[] { throw std::runtime_error("failed"); }};
    ChunkPacking::Packer::shared()->give(jobs);
    drainWorkers();
    LineStore store(256, LineStore::Packing::InBackground);
    QString text;
    for (int i = 0; i < 200; ++i) {
        const QString line = u"after the failed job, line %1\n"_s.arg(i);
        store.append(line);
        text += line;
    }
    store.finishPacking();
    QVERIFY(store.packedChunks() > 0);
    QCOMPARE(store.text(), text);
}

QTEST_GUILESS_MAIN(TestLineStore)
#include "tst_linestore.moc"
