// The store behind the transcript and the raw log: every line kept, in chunks, read back by line,
// by place, by range, as text and as UTF-8.

#include "widgets/LineStore.h"

#include <QTest>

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
    void storeKeepsEveryLine_data();
    void storeKeepsEveryLine();
    void loneSurrogatesAreReplaced();
};

void TestLineStore::storeKeepsEveryLine_data()
{
    // The text, the sizes of the pieces it is appended in (repeated to its end), and the size
    // of the store's chunks.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<int>("chunkSize");
    const int chunk = int(LineStore::ChunkSize);

    QString ascii;
    for (int i = 0; i < 60000; ++i)
        ascii += u"%1 short line\n"_s.arg(i);
    QTest::newRow("short lines over several chunks")
        << ascii << QList<int> {4096, 1, 70000} << chunk;

    QString wide;
    for (int i = 0; i < 40000; ++i)
        wide += u"caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F600 \u4e2d\u6587 %1\n"_s.arg(i);
    QTest::newRow("two, three and four bytes a character")
        << wide << QList<int> {333, 65536} << chunk;

    // Other characters at every place among sixteen ASCII ones.
    QString mixed;
    for (int i = 0; i < 2000; ++i) {
        const int at = i % 41;
        mixed += QString(at, u'a') + u"\u00e9"_s + QString(40 - at, u'b') + u"\U0001F600\u0800\n"_s;
    }
    QTest::newRow("ASCII with others anywhere") << mixed << QList<int> {17, 4096, 33} << chunk;

    // A line longer than a chunk, then more lines; and a line that is still open when its
    // chunk fills, so it moves to the next.
    const QString huge = QString(3 * 1024 * 1024 / 2, u'\u00e9');
    QTest::newRow("a line longer than a chunk")
        << u"before\n"_s + huge + u"\nafter\n"_s << QList<int> {1000000} << chunk;
    QTest::newRow("an open line continued across a chunk's end")
        << ascii.left(1024 * 1024 - 10) + QString(5000, u'z') + u"\nend"_s
        << QList<int> {1024 * 1024 - 20, 3, 4000, 7000} << chunk;
    QTest::newRow("only line ends") << QString(10, u'\n') << QList<int> {1, 2} << chunk;
    QTest::newRow("no line end") << u"one open line"_s << QList<int> {5} << chunk;
    QTest::newRow("empty") << QString() << QList<int> {1} << chunk;

    // Chunks of a few dozen bytes: lines end at every place in a chunk, and open lines move on
    // again and again.
    QTest::newRow("small chunks, short lines") << ascii.left(20000) << QList<int> {7, 1, 300} << 64;
    QTest::newRow("small chunks, characters of every size")
        << mixed.left(20000) << QList<int> {5, 64, 2} << 48;
    // U+FEFF is text wherever it stands, at the start of a line or of a chunk too.
    QString marks;
    for (int i = 0; i < 300; ++i)
        marks += u"\uFEFF"_s + QString(i % 9, u'm') + u"\n\uFEFF"_s;
    QTest::newRow("U+FEFF at the starts of lines and chunks")
        << marks << QList<int> {1, 4, 9} << 16;
    QTest::newRow("small chunks, long open lines")
        << QString(500, u'q') + u"\n"_s + QString(300, u'\u00e9') << QList<int> {3, 100} << 32;
}

void TestLineStore::storeKeepsEveryLine()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, pieces);
    QFETCH(int, chunkSize);

    LineStore store(chunkSize);
    for (qsizetype at = 0, i = 0; at < text.size(); ++i) {
        qsizetype size = qMin<qsizetype>(pieces[i % pieces.size()], text.size() - at);
        // Appends are whole characters.
        if (text.at(at + size - 1).isHighSurrogate())
            ++size;
        store.append(QStringView(text).sliced(at, size));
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

QTEST_GUILESS_MAIN(TestLineStore)
#include "tst_linestore.moc"
