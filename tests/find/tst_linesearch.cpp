// The search over a store: every line that matches, each once and in order, whatever the store
// keeps packed or plain, in rows or across chunks, while lines come and the store packs; a new
// search ends the old one at once.
#include "core/DisplayMarks.h"
#include "find/FoundLines.h"
#include "find/LineSearch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <random>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Packing = LineStore::Packing;

// The search's workers run below everything else in the system's eyes: on a machine busy with
// other tests (and under the sanitizers) they may take a while.
constexpr int WaitMs = 120000;

// Lines of a channel, with what the queries look for in some of them: at a line's start and end,
// folded forms, marks, characters of two code units, and lines longer than a row.
QString lineOf(std::mt19937 &random, int number)
{
    static const QStringList words {
        u"hello"_s,   u"cat"_s,    u"concatenate"_s, u"résumé"_s,          u"re\u0301sume\u0301"_s,
        u"STRASSE"_s, u"straße"_s, u"\U0001F499"_s,  u"\uFDD2Bob\uFDD3"_s, u"עולם"_s,
        u"x"_s,       u"\u2401"_s, u"Resume"_s,      u"İstanbul"_s,        u"ISTANBUL"_s,
        u"the"_s,     u"end"_s};
    QString line = u"%1 "_s.arg(number);
    // Now and then a line far longer than a row, which the store keeps in rows.
    const int count = random() % 23 == 0 ? 60 + int(random() % 200) : 1 + int(random() % 8);
    for (int i = 0; i < count; ++i)
        line += words[int(random() % words.size())] + (random() % 5 ? u" "_s : u""_s);
    return line;
}

// The store as the boxes fill it: lines ending with CR LF's LF.
void fill(LineStore &store, int lines, std::uint32_t seed, int from = 0)
{
    std::mt19937 random(seed);
    for (int i = 0; i < lines; ++i)
        store.append(lineOf(random, from + i) + u'\n');
}

// What a search must find: each whole line before the last, matched alone.
std::vector<FoundLine> expected(const LineStore &store, const TextMatcher &matcher,
                                qsizetype from = 0)
{
    std::vector<FoundLine> out;
    TextMatcher::Scratch scratch;
    const qsizetype end = store.rowsOf(store.lineCount() - 1).first;
    for (qsizetype row = from; row < end;) {
        const qsizetype last = store.rowsOf(row).second;
        const QByteArray line = store.text(row, 0, last, store.lineLength(last)).toUtf8();
        if (const auto m = matcher.firstIn(line, scratch))
            out.push_back(
                {row, quint32(QString::fromUtf8(line.first(m->start)).size()),
                 quint32(QString::fromUtf8(line.sliced(m->start, m->end - m->start)).size())});
        row = last + 1;
    }
    return out;
}

// A line as it is matched, worked out apart from the matcher: the box's marks left out, case
// folded by ICU over the whole line, then decomposed by ICU with its nonspacing marks left out.
QString foldedByIcu(QString line, FindOptions options)
{
    DisplayMarks::drop(line);
    if (!options.matchCase && !options.regularExpression) {
        QString folded(line.size() * 3 + 16, Qt::Uninitialized);
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n
            = u_strFoldCase(reinterpret_cast<UChar *>(folded.data()), int32_t(folded.size()),
                            reinterpret_cast<const UChar *>(line.constData()), int32_t(line.size()),
                            U_FOLD_CASE_DEFAULT, &error);
        line = folded.left(n);
    }
    if (!options.matchDiacritics) {
        UErrorCode error = U_ZERO_ERROR;
        const UNormalizer2 *nfd = unorm2_getNFDInstance(&error);
        QString decomposed(line.size() * 4 + 16, Qt::Uninitialized);
        const int32_t n = unorm2_normalize(
            nfd, reinterpret_cast<const UChar *>(line.constData()), int32_t(line.size()),
            reinterpret_cast<UChar *>(decomposed.data()), int32_t(decomposed.size()), &error);
        line.clear();
        for (int32_t i = 0; i < n;) {
            UChar32 c;
            U16_NEXT(reinterpret_cast<const UChar *>(decomposed.constData()), i, n, c);
            if (u_charType(c) != U_NON_SPACING_MARK)
                line += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        }
    }
    return line;
}

bool isWordCharacter(QStringView text, qsizetype at)
{
    const char32_t c = QStringView(text).sliced(at).toUcs4().value(0);
    return c == '_' || u_isalnum(UChar32(c)) || (U_GET_GC_MASK(c) & U_GC_M_MASK);
}

// Whether the line matches, as an oracle apart from the matcher: the folded query in the folded
// line (as a whole word, when asked), or the expression by Qt's own QRegularExpression.
bool matchesByIcu(const QString &line, const QString &query, FindOptions options)
{
    const QString text = foldedByIcu(line, options);
    if (options.regularExpression) {
        QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
        if (!options.matchCase)
            flags |= QRegularExpression::CaseInsensitiveOption;
        const QRegularExpression expression(query, flags);
        // Each place a match may start, as whole words need: a match inside a word does not
        // hide one that starts in it.
        for (qsizetype from = 0; from <= text.size(); ++from) {
            const QRegularExpressionMatch m = expression.match(text, from);
            if (!m.hasMatch())
                return false;
            const qsizetype start = m.capturedStart();
            from = start + (start < text.size() && text[start].isHighSurrogate() ? 1 : 0);
            const qsizetype end = m.capturedEnd();
            if (!options.wholeWords
                || ((start == 0 || !isWordCharacter(text, start - 1)
                     || !isWordCharacter(text, start))
                    && (end == text.size() || !isWordCharacter(text, end - 1)
                        || !isWordCharacter(text, end))))
                return true;
        }
        return false;
    }
    const QString needle = foldedByIcu(query, options);
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        const qsizetype end = at + needle.size();
        if (!options.wholeWords)
            return true;
        // Not inside a word at either end.
        const bool startInside
            = at > 0 && isWordCharacter(text, at - 1) && isWordCharacter(text, at);
        const bool endInside
            = end < text.size() && isWordCharacter(text, end - 1) && isWordCharacter(text, end);
        if (!startInside && !endInside)
            return true;
    }
    return false;
}

// The first rows of the lines the oracle says match.
std::vector<qsizetype> linesByIcu(const LineStore &store, const QString &query, FindOptions options)
{
    std::vector<qsizetype> out;
    const qsizetype end = store.rowsOf(store.lineCount() - 1).first;
    for (qsizetype row = 0; row < end;) {
        const qsizetype last = store.rowsOf(row).second;
        if (matchesByIcu(store.text(row, 0, last, store.lineLength(last)), query, options))
            out.push_back(row);
        row = last + 1;
    }
    return out;
}

// What a LineSearch hands on, as its list would hold it.
struct Collected
{
    std::deque<FoundLine> lines;
    bool done = false;

    explicit Collected(LineSearch &search)
    {
        QObject::connect(&search, &LineSearch::foundOlder, &search,
                         [this](const std::vector<FoundLine> &older) {
                             lines.insert(lines.begin(), older.begin(), older.end());
                         });
        QObject::connect(&search, &LineSearch::foundNewer, &search,
                         [this](const std::vector<FoundLine> &newer) {
                             lines.insert(lines.end(), newer.begin(), newer.end());
                         });
        QObject::connect(&search, &LineSearch::historySearched, &search, [this] { done = true; });
    }
    std::vector<FoundLine> all() const { return {lines.begin(), lines.end()}; }
};

QString describe(const std::vector<FoundLine> &lines)
{
    QString out = u"%1 lines:"_s.arg(lines.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 8); ++i)
        out += u" (%1,%2,%3)"_s.arg(lines[i].line).arg(lines[i].column).arg(lines[i].length);
    return out;
}

} // namespace

class TestLineSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryLineOnce_data();
    void findsEveryLineOnce();
    void linesThatComeJoinAfter_data();
    void linesThatComeJoinAfter();
    void newSearchEndsTheOldAtOnce();
    void newSearchesAddNoThreads();
    void givenUpLinesHideNothing_data();
    void givenUpLinesHideNothing();
    void searchWhileTheStoreGoesOn();
    void heldSearchWaits();
    void startsStopsAndHoldsInAnyOrder();
    void foundLinesShownInOrder();
    void newSearchShowsItsFirstLinesAtOnce();
};

void TestLineSearch::findsEveryLineOnce_data()
{
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<qsizetype>("rowLength");
    QTest::addColumn<Packing>("packing");
    QTest::addColumn<QString>("query");
    QTest::addColumn<FindOptions>("options");

    const FindOptions plain;
    const FindOptions exact {true, false, true, false};
    const FindOptions words {false, true, false, false};
    const FindOptions expression {false, false, false, true};
    // Small chunks and rows, so that lines and matches meet every border.
    QTest::newRow("plain chunks") << qsizetype(512) << qsizetype(64) << Packing::Never << u"cat"_s
                                  << plain;
    QTest::newRow("packed small") << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"cat"_s
                                  << plain;
    QTest::newRow("packed fast") << qsizetype(512) << qsizetype(64) << Packing::FastAtOnce
                                 << u"cat"_s << plain;
    QTest::newRow("diacritics folded, across rows")
        << qsizetype(512) << qsizetype(48) << Packing::AtOnce << u"resume"_s << plain;
    QTest::newRow("sharp s, across chunks")
        << qsizetype(300) << qsizetype(40) << Packing::FastAtOnce << u"strasse"_s << plain;
    QTest::newRow("match case and diacritics")
        << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"résumé"_s << exact;
    QTest::newRow("whole words") << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"cat"_s
                                 << words;
    QTest::newRow("a phrase across row breaks")
        << qsizetype(400) << qsizetype(24) << Packing::AtOnce << u"end the"_s << plain;
    QTest::newRow("a regular expression")
        << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"\\bcat\\s+\\S"_s << expression;
    QTest::newRow("marks between")
        << qsizetype(512) << qsizetype(64) << Packing::Never << u"Bob hello"_s << exact;
    QTest::newRow("characters of two code units")
        << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"\U0001F499 x"_s << plain;
    QTest::newRow("chunks of the usual size") << LineStore::ChunkSize << LineStore::RowLength
                                              << Packing::AtOnce << u"concatenate"_s << plain;
    QTest::newRow("dotted capital I, diacritics matched")
        << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"istanbul"_s
        << FindOptions {false, false, true, false};
    QTest::newRow("dotted capital I, diacritics folded")
        << qsizetype(512) << qsizetype(64) << Packing::FastAtOnce << u"istanbul"_s << plain;
    // Each line seen alone, its rows as one, whatever chunk or row it starts in.
    QTest::newRow("an expression at the line's start")
        << qsizetype(512) << qsizetype(64) << Packing::AtOnce << u"\\A\\d+ (cat|the)\\b"_s
        << expression;
    QTest::newRow("an expression at the line's end")
        << qsizetype(512) << qsizetype(64) << Packing::FastAtOnce << u"(end|x)$"_s << expression;
    QTest::newRow("an expression that looks behind, across rows")
        << qsizetype(400) << qsizetype(24) << Packing::AtOnce << u"(?<=hello )c\\w+"_s
        << expression;
    QTest::newRow("an expression across rows, whole words")
        << qsizetype(400) << qsizetype(24) << Packing::AtOnce << u"the\\s\\w"_s
        << FindOptions {false, true, false, true};
}

// The search on worker threads finds what each line matched alone finds, in order, and so does
// each piece searched on its own.
void TestLineSearch::findsEveryLineOnce()
{
    QFETCH(qsizetype, chunkSize);
    QFETCH(qsizetype, rowLength);
    QFETCH(Packing, packing);
    QFETCH(QString, query);
    QFETCH(FindOptions, options);

    LineStore store(chunkSize, packing, rowLength);
    fill(store, chunkSize == LineStore::ChunkSize ? 40000 : 3000, 7);
    QVERIFY(store.lineCount() > store.textLineCount()); // some lines are kept in rows
    if (packing != Packing::Never)
        QVERIFY(store.packedChunks() > 3);
    auto matcher = std::make_shared<TextMatcher>(query, options);
    const std::vector<FoundLine> want = expected(store, *matcher);
    QVERIFY(want.size() > 5);
    // The lines themselves as an oracle of its own finds them.
    std::vector<qsizetype> wantLines;
    for (const FoundLine &line : want)
        wantLines.push_back(line.line);
    const std::vector<qsizetype> byIcu = linesByIcu(store, query, options);
    QCOMPARE(wantLines.size(), byIcu.size());
    QVERIFY(wantLines == byIcu);

    const LineStore::Extract history = store.extract(0);
    std::vector<FoundLine> pieceByPiece;
    TextMatcher::Scratch scratch;
    for (std::size_t i = 0; i < history.pieces.size(); ++i)
        LineSearch::searchPiece(history, i, *matcher, scratch, pieceByPiece);
    QVERIFY2(pieceByPiece == want,
             qPrintable(describe(pieceByPiece) + u" want "_s + describe(want)));

    LineSearch search;
    Collected collected(search);
    search.start(matcher, history);
    QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
    QVERIFY2(collected.all() == want,
             qPrintable(describe(collected.all()) + u" want "_s + describe(want)));
}

void TestLineSearch::linesThatComeJoinAfter_data()
{
    QTest::addColumn<int>("searchesBefore"); // each of which lines came during

    QTest::newRow("the first search") << 0;
    QTest::newRow("after searches during which lines came") << 2;
}

// Lines that come while the window is open are searched as they come, after the history, in
// every search, whatever came during the ones before.
void TestLineSearch::linesThatComeJoinAfter()
{
    QFETCH(int, searchesBefore);

    LineStore store(512, Packing::AtOnce, 64);
    fill(store, 2000, 11);
    int from = 2000;
    auto matcher = std::make_shared<TextMatcher>(u"résumé"_s, FindOptions {});
    LineSearch search;
    Collected collected(search);
    for (int round = 0; round <= searchesBefore; ++round) {
        collected.lines.clear();
        collected.done = false;
        LineStore::Extract history = store.extract(0);
        qsizetype searchedTo = history.endLine;
        search.start(matcher, std::move(history));
        // Lines come in bursts while the history is searched, each burst given as it comes.
        for (int burst = 0; burst < 20; ++burst) {
            fill(store, 37, 100 + std::uint32_t(burst + 20 * round), from);
            from += 37;
            LineStore::Extract lines = store.extract(searchedTo);
            QVERIFY(lines.fromLine == searchedTo);
            searchedTo = lines.endLine;
            search.addNewer(std::move(lines));
        }
        // Every search's lines, the newer ones too, all handed on before the next search.
        const std::vector<FoundLine> want = expected(store, *matcher);
        QTRY_VERIFY_WITH_TIMEOUT(collected.done && collected.lines.size() == want.size(), WaitMs);
        QVERIFY2(collected.all() == want,
                 qPrintable(describe(collected.all()) + u" want "_s + describe(want)));
    }
}

// Nothing of a search comes once the next one starts, whatever its workers had in hand.
void TestLineSearch::newSearchEndsTheOldAtOnce()
{
    LineStore store(LineStore::ChunkSize, Packing::FastAtOnce);
    fill(store, 200000, 3);
    LineSearch search;
    Collected collected(search);
    const LineStore::Extract history = store.extract(0);
    search.start(std::make_shared<TextMatcher>(u"hello"_s, FindOptions {}), history);
    QTest::qWait(1); // its workers busy; what it found so far may have come
    auto cat = std::make_shared<TextMatcher>(u"\U0001F499"_s, FindOptions {});
    collected.lines.clear();
    collected.done = false;
    search.start(cat, history);
    QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
    QVERIFY2(collected.all() == expected(store, *cat), qPrintable(describe(collected.all())));

    // Stopped: nothing more comes.
    collected.lines.clear();
    search.start(std::make_shared<TextMatcher>(u"hello"_s, FindOptions {}), history);
    search.stop();
    QTest::qWait(200);
    QVERIFY(collected.lines.empty());
    QVERIFY(!search.isSearchingHistory());
}

namespace {

qsizetype threadsOfThisProcess()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Every thread of the process but this one waits (in the kernel's words, sleeps).
bool othersAsleep()
{
    const QString self = QString::number(gettid());
    for (const QString &id :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/self/task/%1/stat"_s.arg(id));
        if (id == self || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype paren = line.lastIndexOf(')');
        if (paren < 0 || paren + 2 >= line.size() || line[paren + 2] != 'S')
            return false;
    }
    return true;
}

// The workers are made once: each new query, however many while one runs, uses them again.
void TestLineSearch::newSearchesAddNoThreads()
{
    LineStore store(LineStore::ChunkSize, Packing::FastAtOnce);
    fill(store, 100000, 13);
    const LineStore::Extract history = store.extract(0);
    LineSearch search;
    Collected collected(search);
    search.start(std::make_shared<TextMatcher>(u"h"_s, FindOptions {}), history);
    const qsizetype threads = threadsOfThisProcess();
    for (const QString &query : {u"he"_s, u"hel"_s, u"hell"_s, u"hello"_s, u"hell"_s, u"hel"_s}) {
        search.start(std::make_shared<TextMatcher>(query, FindOptions {}), history);
        QTest::qWait(1);
        QCOMPARE(threadsOfThisProcess(), threads);
    }
    collected.lines.clear();
    collected.done = false;
    auto last = std::make_shared<TextMatcher>(u"concatenate"_s, FindOptions {});
    search.start(last, history);
    QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
    QVERIFY(collected.all() == expected(store, *last));
    QCOMPARE(threadsOfThisProcess(), threads);
}

void TestLineSearch::givenUpLinesHideNothing_data()
{
    QTest::addColumn<QString>("hard");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("arriving"); // it and the lines after come while the search runs

    // Lines that match on either side of one that takes PCRE2 past its limits.
    QTest::newRow("past the match limit") << QString(24, u'a') + u'!' << u"(a+)+$|hit"_s << false;
    QTest::newRow("past the stack") << u"ab"_s.repeated(40000) << u"(a|b)*c"_s << false;
    QTest::newRow("past the match limit, arriving")
        << QString(24, u'a') + u'!' << u"(a+)+$|hit"_s << true;
    QTest::newRow("past the stack, arriving") << u"ab"_s.repeated(40000) << u"(a|b)*c"_s << true;
}

// A line the engine gives up on is counted as such, and every other line of its chunk is still
// searched.
void TestLineSearch::givenUpLinesHideNothing()
{
    QFETCH(QString, hard);
    QFETCH(QString, expression);
    QFETCH(bool, arriving);

    LineStore store(LineStore::ChunkSize, Packing::Never);
    for (int i = 0; i < 50; ++i)
        store.append(u"abc hit before %1\n"_s.arg(i));
    LineSearch search;
    Collected collected(search);
    const LineStore::Extract before = store.extract(0);
    if (arriving) {
        search.start(
            std::make_shared<TextMatcher>(expression, FindOptions {false, false, false, true}),
            before);
    }
    store.append(hard + u'\n');
    for (int i = 0; i < 50; ++i)
        store.append(u"abc hit after %1\n"_s.arg(i));
    store.append(u"the last line"_s);
    QCOMPARE(store.extract(0).pieces.size(), std::size_t(1));
    if (arriving)
        search.addNewer(store.extract(before.endLine));
    else
        search.start(
            std::make_shared<TextMatcher>(expression, FindOptions {false, false, false, true}),
            store.extract(0));
    QTRY_VERIFY_WITH_TIMEOUT(collected.done && collected.lines.size() >= 100, WaitMs);
    QCOMPARE(collected.lines.size(), std::size_t(100));
    QCOMPARE(collected.lines.back().line, store.rowsOf(store.lineCount() - 2).first);
    QCOMPARE(search.givenUp(), 1);
}

// The store goes on while its extract is searched: chunks fill, are packed, packed small again and
// their memory used anew; what was extracted is read whole all the same.
void TestLineSearch::searchWhileTheStoreGoesOn()
{
    LineStore store(4096, Packing::InBackground, 256);
    fill(store, 20000, 5);
    auto matcher = std::make_shared<TextMatcher>(u"straße"_s, FindOptions {});
    const std::vector<FoundLine> want = expected(store, *matcher);
    LineSearch search;
    Collected collected(search);
    search.start(matcher, store.extract(0));
    for (int burst = 0; burst < 50 && !collected.done; ++burst) {
        fill(store, 500, 1000 + std::uint32_t(burst), 20000 + 500 * burst);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
    QVERIFY2(collected.all() == want, qPrintable(describe(collected.all())));
}

// A held search takes no more pieces until it is let go; then it finds everything all the same.
void TestLineSearch::heldSearchWaits()
{
    LineStore store(4096, Packing::AtOnce, 256);
    fill(store, 20000, 9);
    auto matcher = std::make_shared<TextMatcher>(u"cat"_s, FindOptions {});
    const std::vector<FoundLine> want = expected(store, *matcher);
    const LineStore::Extract history = store.extract(0);
    QVERIFY(history.pieces.size() > 50);
    // On a busy machine the workers may take the whole history between the start and the hold;
    // then the hold has nothing to hold, and the search is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        LineSearch search;
        Collected collected(search);
        search.start(matcher, history);
        search.hold(true);
        // Once every worker sleeps, held, and what they had in hand is handed on, nothing more
        // can come until the search is let go.
        QTRY_VERIFY_WITH_TIMEOUT(othersAsleep(), WaitMs);
        QCoreApplication::processEvents();
        if (collected.done)
            continue;
        const double held = search.progress();
        QCoreApplication::processEvents();
        QVERIFY(othersAsleep());
        QCOMPARE(search.progress(), held);
        QVERIFY(!collected.done);
        QVERIFY(search.isSearchingHistory());
        search.hold(false);
        QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
        QVERIFY2(collected.all() == want, qPrintable(describe(collected.all())));
        return;
    }
    QFAIL("every search was over before its hold");
}

// Searches started, held, let go, stopped and given newer lines in quick turns, as typing does,
// the store going on meanwhile: the last search still finds every line once (and, under
// ThreadSanitizer, nothing is shared unguarded).
void TestLineSearch::startsStopsAndHoldsInAnyOrder()
{
    LineStore store(2048, Packing::InBackground, 128);
    fill(store, 4000, 21);
    std::mt19937 random(4);
    const QStringList queries {u"cat"_s, u"résumé"_s, u"the end"_s, u"(?i)str"_s, u"x$"_s};
    LineSearch search;
    Collected collected(search);
    qsizetype searchedTo = 0;
    for (int turn = 0; turn < 300; ++turn) {
        switch (random() % 6) {
        case 0:
        case 1: {
            const bool expression = random() % 2;
            LineStore::Extract history = store.extract(0);
            searchedTo = history.endLine;
            search.start(
                std::make_shared<TextMatcher>(queries[int(random() % queries.size())],
                                              FindOptions {false, false, false, expression}),
                std::move(history));
            break;
        }
        case 2:
            search.hold(random() % 2);
            break;
        case 3:
            search.stop();
            break;
        case 4: {
            fill(store, 5, 300 + std::uint32_t(turn), 4000 + 5 * turn);
            LineStore::Extract lines = store.extract(searchedTo);
            searchedTo = lines.endLine;
            search.addNewer(std::move(lines));
            break;
        }
        default:
            QCoreApplication::processEvents();
        }
    }
    collected.lines.clear();
    collected.done = false;
    auto matcher = std::make_shared<TextMatcher>(u"concatenate"_s, FindOptions {});
    search.start(matcher, store.extract(0));
    QTRY_VERIFY_WITH_TIMEOUT(collected.done, WaitMs);
    QVERIFY2(collected.all() == expected(store, *matcher), qPrintable(describe(collected.all())));
}

// The list's model shows what comes in order, older lines above and newer below, across its
// blocks, each frame showing more; and finds the lines before and after a place.
void TestLineSearch::foundLinesShownInOrder()
{
    FoundLines model;
    model.reset(nullptr);
    const auto lines = [](qint64 from, qint64 count) {
        std::vector<FoundLine> out;
        for (qint64 i = 0; i < count; ++i)
            out.push_back({2 * (from + i), quint32(i % 7), 1});
        return out;
    };
    // As a search hands them on: the newest history first, then lines that came.
    model.addOlder(lines(300000, 50000));
    model.addNewer(lines(350000, 70001));
    model.addOlder(lines(200000, 100000));
    model.addOlder(lines(0, 200000));
    while (model.hasPending()) {
        const qsizetype shown = model.count();
        model.showPending();
        QVERIFY(model.count() > shown);
    }
    QCOMPARE(model.count(), 420001);
    QCOMPARE(model.rowCount(), 420001);
    for (qsizetype row = 0; row < model.count(); ++row) {
        if (model.at(row).line != 2 * row)
            QFAIL(qPrintable(u"row %1 holds line %2"_s.arg(row).arg(model.at(row).line)));
    }
    QCOMPARE(model.after(2 * 5000, 5000 % 7), 5001);
    QCOMPARE(model.after(2 * 5000 + 1, 0), 5001);
    QCOMPARE(model.before(2 * 5000, 5000 % 7), 4999);
    QCOMPARE(model.before(0, 0), std::nullopt);
    QCOMPARE(model.after(2 * 420000, 9), std::nullopt);
}

// The list shows lines found once a frame, but a new search's first lines at once, however soon
// after the last search's lines were shown: they are what the person typing waits for.
void TestLineSearch::newSearchShowsItsFirstLinesAtOnce()
{
    FoundLines model;
    for (int search = 0; search < 3; ++search) {
        model.reset(nullptr);
        model.addOlder({{10, 0, 1}, {20, 0, 1}});
        QCOMPARE(model.count(), 2);
        // The next lines of the same search wait for the frame.
        model.addOlder({{5, 0, 1}});
        QCOMPARE(model.count(), 2);
        QVERIFY(model.hasPending());
    }
}

QTEST_GUILESS_MAIN(TestLineSearch)
#include "tst_linesearch.moc"
