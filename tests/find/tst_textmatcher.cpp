// What the matcher finds in a line and in lines of text: case and diacritics folded as Unicode
// does, whole words, regular expressions, the box's display marks, and where each match is in the
// text as it was kept.
#include "find/TextMatcher.h"

#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Options as letters: c match case, w whole words, d match diacritics, r regular expression.
FindOptions optionsOf(const QString &letters)
{
    // The values are positional, so they must stay in the order of FindOptions' members. The
    // letters may come in any order, "rw" and "wr" alike, and an empty string leaves every option
    // off.
    return {letters.contains(u'c'), letters.contains(u'w'), letters.contains(u'd'),
            letters.contains(u'r')};
}

// A match in bytes of the UTF-8 text, as UTF-16 places in the text.
std::pair<int, int> inUtf16(const QByteArray &utf8, TextMatcher::Match m)
{
    // Decodes the text before each place and counts its UTF-16 units. In "die straße" the match is
    // bytes 4 to 11, and ß takes two bytes but one unit, so the result is 4 to 10. Both places
    // must fall between characters: a cut sequence would decode to replacement characters and
    // spoil the count.
    return {int(QString::fromUtf8(utf8.first(m.start)).size()),
            int(QString::fromUtf8(utf8.first(m.end)).size())};
}

} // namespace

// Qt Test runs each slot once for every row its _data slot adds. The column names and types there
// must agree with the QFETCH lines in the test, which are checked only at run time.
class TestTextMatcher : public QObject
{
    Q_OBJECT

private slots:
    void firstInLine_data();
    void firstInLine();
    void findLinesInText_data();
    void findLinesInText();
    void foldsAsUnicodeDoes_data();
    void foldsAsUnicodeDoes();
    void lineInParts_data();
    void lineInParts();
    void stopEndsTheLineInHand_data();
    void stopEndsTheLineInHand();
    void nothingToFind_data();
    void nothingToFind();
};

// Places are in UTF-16 units with the end exclusive. They count the line as it was kept, not as
// folded, so a match may be longer or shorter than its query.
void TestTextMatcher::firstInLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("start"); // -1: no match
    QTest::addColumn<int>("end");

    QTest::newRow("plain") << u"hello world"_s << u"world"_s << u""_s << 6 << 11;
    QTest::newRow("case folded") << u"Hello World"_s << u"wORLD"_s << u""_s << 6 << 11;
    QTest::newRow("match case") << u"Hello World"_s << u"world"_s << u"c"_s << -1 << -1;
    QTest::newRow("match case, same case") << u"Hello World"_s << u"World"_s << u"c"_s << 6 << 11;
    // The query has seven letters and the match six units: ß is compared as two letters but is one
    // in the line.
    QTest::newRow("sharp s folds to ss") << u"die straße"_s << u"STRASSE"_s << u""_s << 4 << 10;
    QTest::newRow("ss finds sharp s in the query")
        << u"Strasse"_s << u"straße"_s << u""_s << 0 << 7;
    // The line folds to "assb", and "sb" begins at the second s, in the middle of what ß became.
    // Half a character can't be marked, so the match is widened to start at ß, place 1.
    QTest::newRow("part of a sharp s is all of it") << u"aßb"_s << u"sb"_s << u""_s << 1 << 3;
    QTest::newRow("sharp s with match case") << u"straße"_s << u"strasse"_s << u"c"_s << -1 << -1;
    // Capital Σ and the final ς in the query both fold to σ. Plain lower-casing would leave σ and
    // ς different.
    QTest::newRow("Greek final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s << u""_s << 0 << 4;
    QTest::newRow("diacritics, composed") << u"mon résumé"_s << u"resume"_s << u""_s << 4 << 10;
    // Each é is two units here, e and a combining mark. The mark after the last e belongs to the
    // match, so it ends at 12, before the exclamation mark, and not at 11.
    QTest::newRow("diacritics, decomposed")
        << u"mon re\u0301sume\u0301!"_s << u"resume"_s << u""_s << 4 << 12;
    QTest::newRow("diacritics in the query") << u"resume"_s << u"résumé"_s << u""_s << 0 << 6;
    QTest::newRow("match diacritics") << u"résumé"_s << u"resume"_s << u"d"_s << -1 << -1;
    QTest::newRow("match diacritics, same") << u"résumé"_s << u"résumé"_s << u"d"_s << 0 << 6;
    // With diacritics matched, the two spellings of é are different text: nothing composes or
    // decomposes them before the comparison.
    QTest::newRow("match diacritics, other form")
        << u"re\u0301sume\u0301"_s << u"résumé"_s << u"d"_s << -1 << -1;
    QTest::newRow("upper case with diacritics") << u"ÉCOLE"_s << u"ecole"_s << u""_s << 0 << 5;
    // The two options are independent: É loses its accent and equals E, but "COLE" still differs
    // from "cole".
    QTest::newRow("case kept, diacritics folded") << u"ÉCOLE"_s << u"Ecole"_s << u"c"_s << -1 << -1;
    QTest::newRow("case kept, diacritics folded, same")
        << u"ÉCOLE"_s << u"ECOLE"_s << u"c"_s << 0 << 5;
    QTest::newRow("whole word at the start")
        << u"cat concatenate"_s << u"cat"_s << u"w"_s << 0 << 3;
    // The first "cat" is at 3, inside "concatenate". Refusing it must not end the search: the next
    // one, at 12, counts.
    QTest::newRow("whole word later") << u"concatenate cat"_s << u"cat"_s << u"w"_s << 12 << 15;
    QTest::newRow("whole word, inside words only")
        << u"concatenate"_s << u"cat"_s << u"w"_s << -1 << -1;
    QTest::newRow("whole word in punctuation") << u"(cat)"_s << u"cat"_s << u"w"_s << 1 << 4;
    QTest::newRow("whole word, underscore joins")
        << u"cat_food"_s << u"cat"_s << u"w"_s << -1 << -1;
    // The combining accent after the e is part of the word, so "cafe" doesn't end there. In the
    // next row the accent is folded away and taken into the match, which then ends at 5, before a
    // space.
    QTest::newRow("whole word, a mark continues it")
        << u"cafe\u0301"_s << u"cafe"_s << u"wd"_s << -1 << -1;
    QTest::newRow("whole word, the mark folded away")
        << u"cafe\u0301 noir"_s << u"cafe"_s << u"w"_s << 0 << 5;
    // Letters touch the match on both sides and still don't refuse it, as its own edges, a comma
    // and a space, are not parts of a word.
    QTest::newRow("whole words, a query of punctuation")
        << u"a, b"_s << u", "_s << u"w"_s << 1 << 3;
    QTest::newRow("regular expression") << u"error 404 here"_s << u"\\d+"_s << u"r"_s << 6 << 9;
    QTest::newRow("regular expression, case folded") << u"ERROR"_s << u"err"_s << u"r"_s << 0 << 3;
    QTest::newRow("regular expression, match case")
        << u"ERROR"_s << u"err"_s << u"rc"_s << -1 << -1;
    // If \w knew only ASCII letters, the match would stop before ö, at 2 and not 5.
    QTest::newRow("regular expression, Unicode letters")
        << u"Größe 12"_s << u"\\w+"_s << u"rd"_s << 0 << 5;
    QTest::newRow("regular expression, diacritics folded")
        << u"résumé"_s << u"r.sum"_s << u"r"_s << 0 << 5;
    QTest::newRow("regular expression, line start") << u"abc"_s << u"^b"_s << u"r"_s << -1 << -1;
    // "cat" within "cats" fits the expression but is followed by an s, so the search has to go on
    // to the one at 5.
    QTest::newRow("regular expression, whole words")
        << u"cats cat"_s << u"ca\\w"_s << u"rw"_s << 5 << 8;
    // An empty match at 0 is a match, distinct from the -1 of none.
    QTest::newRow("regular expression, empty match") << u"abc"_s << u"x*"_s << u"r"_s << 0 << 0;
    // The mark is skipped in comparing but counted in places: the query has four characters, and
    // the match covers five units, 1 to 6.
    QTest::newRow("a display mark is not in the way")
        << u"<Bob\uFDD3> hi"_s << u"Bob>"_s << u"cd"_s << 1 << 6;
    QTest::newRow("an isolate mark is not in the way")
        << u"<\uFDD2Bob> hi"_s << u"<Bob>"_s << u"cd"_s << 0 << 6;
    // A query of nothing but a mark is not an error, as the test also checks; it just has nothing
    // left to look for.
    QTest::newRow("a display mark is never found")
        << u"a\uFDD2b"_s << u"\uFDD2"_s << u""_s << -1 << -1;
    QTest::newRow("a control's stand-in is found as shown")
        << u"a\u2401b"_s << u"\u2401"_s << u"cd"_s << 1 << 2;
    // The heart is four bytes in UTF-8 and two units in UTF-16, so "Qt" starts at 5: I, a space,
    // two units, a space.
    QTest::newRow("after a character of two code units")
        << u"I \U0001F499 Qt"_s << u"qt"_s << u""_s << 5 << 7;
    QTest::newRow("a character of two code units")
        << u"I \U0001F499 Qt"_s << u"\U0001F499"_s << u""_s << 2 << 4;
    // Places follow the order the text is stored in, not how it is laid out on screen: four
    // letters and a space come first, so the match starts at 5.
    QTest::newRow("right to left") << u"שלום עולם"_s << u"עולם"_s << u""_s << 5 << 9;
}

void TestTextMatcher::firstInLine()
{
    QFETCH(QString, line);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(int, start);
    QFETCH(int, end);

    const TextMatcher matcher(query, optionsOf(options));
    // An invalid expression finds nothing, so without this check the rows that expect no match
    // would pass for the wrong reason.
    QVERIFY2(matcher.error().isEmpty(), qPrintable(matcher.error()));
    TextMatcher::Scratch scratch;
    const QByteArray utf8 = line.toUtf8();
    const std::optional<TextMatcher::Match> found = matcher.firstIn(utf8, scratch);
    if (start < 0) {
        // The place in this message is in bytes, unlike the UTF-16 places of the table.
        QVERIFY2(!found, qPrintable(u"found at %1"_s.arg(found ? found->start : 0)));
        return;
    }
    QVERIFY(found);
    QCOMPARE(inUtf16(utf8, *found), std::make_pair(start, end));
}

void TestTextMatcher::findLinesInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    // Each line found: its index, then the match's start and end in UTF-16 of the line.
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<int>("givenUp");

    QTest::newRow("several lines, the first match of each")
        << u"one two\nTwo\nthree\ntwo two\n"_s << u"two"_s << u""_s
        << QList<int> {0, 4, 7, 1, 0, 3, 3, 0, 3} << 0;
    QTest::newRow("folded lines keep their places")
        << u"Straße\nx\nSTRASSE und straße\n"_s << u"strasse"_s << u""_s
        << QList<int> {0, 0, 6, 2, 0, 7} << 0;
    // Unicode's full case folding writes this one Greek letter as three code points, an iota and
    // two marks. Lines after it must still be reported at their places in the kept text.
    QTest::newRow("a line that folds longer")
        << u"ΐΐΐ\nx\nabc\n"_s << u"abc"_s << u""_s << QList<int> {2, 0, 3} << 0;
    // A mark ahead of the match stays out of it and one inside is taken in: the first line matches
    // from 1 to 4.
    QTest::newRow("marks before the match on its line")
        << u"\uFDD2a\uFDD3b\nab\n"_s << u"ab"_s << u"cd"_s << QList<int> {0, 1, 4, 1, 0, 2} << 0;
    QTest::newRow("a regular expression never spans lines")
        << u"ab\ncd\n"_s << u"b\\sc"_s << u"r"_s << QList<int> {} << 0;
    QTest::newRow("a regular expression at a line's end")
        << u"ab\ncb\n"_s << u"b$"_s << u"r"_s << QList<int> {0, 1, 2, 1, 1, 2} << 0;
    QTest::newRow("a regular expression that could take the line end")
        << u"a b\na\nb\n"_s << u"a\\s"_s << u"r"_s << QList<int> {0, 0, 2} << 0;
    // The empty line in the middle counts as a line, but the last line feed doesn't begin a fourth
    // one.
    QTest::newRow("an empty match on every line")
        << u"a\n\nb\n"_s << u"^"_s << u"r"_s << QList<int> {0, 0, 0, 1, 0, 0, 2, 0, 0} << 0;
    QTest::newRow("whole words on later lines") << u"cats\ncat\nbobcat cat\n"_s << u"cat"_s
                                                << u"w"_s << QList<int> {1, 0, 3, 2, 7, 10} << 0;
    // An expression sees its line alone, whatever stands around it.
    QTest::newRow("\\A at the start of every line")
        << u"Bob a\nBob b\nBob c\n"_s << u"\\ABob"_s << u"r"_s
        << QList<int> {0, 0, 3, 1, 0, 3, 2, 0, 3} << 0;
    QTest::newRow("\\z at the end of every line")
        << u"ab\nab\n"_s << u"b\\z"_s << u"rd"_s << QList<int> {0, 1, 2, 1, 1, 2} << 0;
    QTest::newRow("a look-behind never sees the line before")
        << u"1\nBob\n"_s << u"(?<=1\\n)Bob"_s << u"rd"_s << QList<int> {} << 0;
    QTest::newRow("a look-behind never sees the line before, folded")
        << u"1\nBob\n"_s << u"(?<=1\\n)Bob"_s << u"r"_s << QList<int> {} << 0;
    QTest::newRow("a look-ahead never sees the line after")
        << u"ab\ncd\n"_s << u"b(?=\\nc)"_s << u"rd"_s << QList<int> {} << 0;
    // The reverse of the rows above: if the line before could be seen, a match would be lost here,
    // not added.
    QTest::newRow("a negative look-behind at a line's start")
        << u"x\nBob\n"_s << u"(?<!x\\n)^Bob"_s << u"rd"_s << QList<int> {1, 0, 3} << 0;
    // The 17 a's can be split among the groups in 65,536 ways, all useless before the exclamation
    // mark. That is slow but still has to end in an answer, so the match at 18 is found and no
    // line is given up.
    QTest::newRow("a short line past the quick limit, matched the long way")
        << u"aaaaaaaaaaaaaaaaa!ab\n"_s << u"(a+)+b"_s << u"rd"_s << QList<int> {0, 18, 20} << 0;
    // A million steps from one place: the line is given up on, and the lines after are searched.
    QTest::newRow("a line the engine gives up on hides nothing")
        << u"aaa\naaaaaaaaaaaaaaaaaaaaaaaaa!\nba\n"_s << u"(a+)+$"_s << u"rd"_s
        << QList<int> {0, 0, 3, 2, 1, 2} << 1;
    QTest::newRow("a line the engine gives up on, folded")
        << u"aaa\naaaaaaaaaaaaaaaaaaaaaaaaa!\nbá\n"_s << u"(a+)+$"_s << u"r"_s
        << QList<int> {0, 0, 3, 2, 1, 2} << 1;
}

void TestTextMatcher::findLinesInText()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(QList<int>, found);
    QFETCH(int, givenUp);

    const TextMatcher matcher(query, optionsOf(options));
    QVERIFY(matcher.error().isEmpty());
    TextMatcher::Scratch scratch;
    const QByteArray utf8 = text.toUtf8();
    QList<int> got;
    const qsizetype gaveUp = matcher.findLines(
        utf8, scratch, [&](qsizetype line, qsizetype start, TextMatcher::Match m) {
            const QByteArray head = utf8.sliced(start);
            got << int(line) << inUtf16(head, {m.start - start, m.end - start}).first
                << inUtf16(head, {m.start - start, m.end - start}).second;
            // The line starts where the text says.
            if (start > 0 && utf8[start - 1] != '\n')
                got << -1;
            return true;
        });
    // Comparing the whole list also catches a line reported twice, out of order or without need.
    QCOMPARE(got, found);
    QCOMPARE(gaveUp, givenUp);
}

void TestTextMatcher::foldsAsUnicodeDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("found");

    // ASCII eight bytes at a time, and one at a time: every letter, and the characters either
    // side of the letters, which are not.
    const QString upper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const QString lower = u"abcdefghijklmnopqrstuvwxyz"_s;
    // 52 letters make six blocks of eight with four left over.
    QTest::newRow("every capital, eight at a time")
        << upper + upper << lower + lower << u""_s << true;
    // Seven letters, T to Z, are too few to fill a block of eight.
    QTest::newRow("every capital, one at a time")
        << upper.right(7) << lower.right(7) << u""_s << true;
    QTest::newRow("Z, eight at a time") << u"ZZZZZZZZ"_s << u"zzzzzzzz"_s << u""_s << true;
    QTest::newRow("A, eight at a time") << u"AAAAAAAA"_s << u"aaaaaaaa"_s << u""_s << true;
    QTest::newRow("Z alone") << u"Z"_s << u"z"_s << u""_s << true;
    QTest::newRow("lower case stays") << lower + lower << lower + lower << u""_s << true;
    // @ and ` are 32 apart, just as A and a are, so a range one too wide would fold the one into
    // the other. The 24 characters fill three blocks; the nine of the query fill one and leave one
    // over.
    QTest::newRow("@ is not a letter") << QString(24, u'@') << QString(9, u'`') << u""_s << false;
    QTest::newRow("[ is not a letter") << QString(24, u'[') << QString(9, u'{') << u""_s << false;
    // Here the query would be the one wrongly folded, from @ to `, and then be found.
    QTest::newRow("` is not a letter") << QString(24, u'`') << QString(9, u'@') << u""_s << false;
    QTest::newRow("{ is not a letter") << QString(24, u'{') << QString(9, u'[') << u""_s << false;
    QTest::newRow("match case keeps capitals") << u"ZZZZZZZZ"_s << u"zzzzzzzz"_s << u"c"_s << false;
    // Unicode's own folding, not the Turkic one: İ is i with a dot above, I is i.
    QTest::newRow("dotted capital I keeps its dot")
        << u"İstanbul"_s << u"istanbul"_s << u"d"_s << false;
    // İ folds to i and a combining dot. The dot goes with the other diacritics, which leaves a
    // plain i; with diacritics matched, the rows on either side show that it stays.
    QTest::newRow("dotted capital I, its dot folded away")
        << u"İstanbul"_s << u"istanbul"_s << u""_s << true;
    QTest::newRow("dotted capital I is i and a dot")
        << u"İstanbul"_s << u"i\u0307stanbul"_s << u"d"_s << true;
    QTest::newRow("capital I is not dotless i") << u"ISTANBUL"_s << u"ıstanbul"_s << u""_s << false;
    QTest::newRow("dotless i is not I") << u"ıstanbul"_s << u"ISTANBUL"_s << u""_s << false;
    // The sign takes three bytes and its folded k one, so folding can shorten the text as well as
    // lengthen it.
    QTest::newRow("Kelvin sign is k") << u"5 \u212A"_s << u"5 k"_s << u""_s << true;
    QTest::newRow("fi ligature is fi") << u"\uFB01le"_s << u"FILE"_s << u""_s << true;
    QTest::newRow("capital sharp s is ss") << u"STRA\u1E9EE"_s << u"strasse"_s << u""_s << true;
    QTest::newRow("Armenian men now ligature") << u"\uFB13"_s << u"\u0574\u0576"_s << u""_s << true;
    QTest::newRow("title case dz") << u"\u01C5"_s << u"\u01C6"_s << u"d"_s << true;
    QTest::newRow("Cherokee capital folds to small")
        << u"\u13A0"_s << u"\uAB70"_s << u"d"_s << true;
    QTest::newRow("a ring folded away") << u"Ångström"_s << u"angstrom"_s << u""_s << true;
    // Case folding alone takes the Angstrom sign to å, so this holds even with diacritics matched.
    QTest::newRow("Angstrom sign is A with a ring") << u"\u212B"_s << u"\u00E5"_s << u"d"_s << true;
}

// Written out, not the matcher's own answer: text as Unicode folds it, without Turkic rules,
// found in a line alone and among lines.
void TestTextMatcher::foldsAsUnicodeDoes()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(bool, found);

    const TextMatcher matcher(query, optionsOf(options));
    TextMatcher::Scratch scratch;
    const QByteArray line = text.toUtf8();
    QCOMPARE(matcher.firstIn(line, scratch).has_value(), found);
    // The line is set between two others, so a match must be reported with index 1, and only once.
    const QByteArray lines = "x\n" + line + "\ny\n";
    QList<qsizetype> at;
    matcher.findLines(lines, scratch, [&at](qsizetype index, qsizetype, TextMatcher::Match) {
        at << index;
        return true;
    });
    QCOMPARE(at, found ? QList<qsizetype> {1} : QList<qsizetype> {});
}

void TestTextMatcher::lineInParts_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    // The first match in UTF-16 of the whole line, -1 for none; or given up on.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("givenUp");

    const QString many = QString(1000, u'x');
    // One c and then 300,000 x's with no d: "c.*d" could still match until the line ends, so
    // everything from the c on would have to be held.
    QStringList endless {u"a c"_s};
    for (int i = 0; i < 300; ++i)
        endless << many;
    QTest::newRow("in the first part")
        << QStringList {u"say cat"_s, u" now"_s} << u"cat"_s << u""_s << 4 << 3 << false;
    QTest::newRow("in a later part")
        << QStringList {many, many, u"a cat"_s} << u"cat"_s << u""_s << 2002 << 3 << false;
    // The place counts from the start of the line, not of the part: 1000, then "xx " makes 1003.
    QTest::newRow("across a part's end")
        << QStringList {many, u"xx ca"_s, u"t x"_s} << u"cat"_s << u""_s << 1003 << 3 << false;
    QTest::newRow("folded across a part's end")
        << QStringList {u"die STRA"_s, u"SSE hier"_s} << u"straße"_s << u""_s << 4 << 7 << false;
    // The accent in the next part lengthens the match from six units to seven, so a match that
    // touches a part's end can't be settled until more has come.
    QTest::newRow("its marks in the next part")
        << QStringList {u"a resume"_s, u"\u0301 b"_s} << u"resume"_s << u""_s << 2 << 7 << false;
    QTest::newRow("characters of two code units before it")
        << QStringList {u"\U0001F499\U0001F499"_s, u" x"_s} << u"x"_s << u""_s << 5 << 1 << false;
    // The first part is 4000 bytes but 2000 units. What has been passed must be counted in UTF-16:
    // 2000, then "a" and a space, gives 2002.
    QTest::newRow("characters of two code units in the parts passed")
        << QStringList {QString(1000, u'x').replace(u'x', u"\U0001F499"_s), u"a"_s, u" x"_s}
        << u"x"_s << u""_s << 2002 << 1 << false;
    // At the end of the first part "cat" looks whole; only the s that follows shows it isn't.
    QTest::newRow("a whole word that the next part goes on")
        << QStringList {u"the cat"_s, u"s sat"_s} << u"cat"_s << u"w"_s << -1 << -1 << false;
    QTest::newRow("a whole word that ends a part")
        << QStringList {u"the cat"_s, u" sat"_s} << u"cat"_s << u"w"_s << 4 << 3 << false;
    QTest::newRow("a whole word begun in the part before")
        << QStringList {u"bob"_s, u"cat cat"_s} << u"cat"_s << u"w"_s << 7 << 3 << false;
    QTest::newRow("an expression across parts")
        << QStringList {u"a cat  "_s, u"  dog"_s} << u"cat\\s+dog"_s << u"r"_s << 2 << 10 << false;
    // The first d would end a match of six units. The greedy one runs on to the d in the last
    // part, nine units from place 2.
    QTest::newRow("a greedy expression takes the later parts")
        << QStringList {u"a c x"_s, u"y d z"_s, u"d"_s} << u"c.*d"_s << u"r"_s << 2 << 9 << false;
    QTest::newRow("\\A only at the line's start")
        << QStringList {many, u"Bob"_s} << u"\\ABob"_s << u"r"_s << -1 << -1 << false;
    QTest::newRow("^ at the line's start")
        << QStringList {u"Bob"_s, many} << u"^Bob"_s << u"r"_s << 0 << 3 << false;
    // The b that ends the first part is not at the line's end, and the line itself ends in c.
    QTest::newRow("$ only at the line's end")
        << QStringList {u"a b"_s, u"b c"_s} << u"b$"_s << u"r"_s << -1 << -1 << false;
    // The 1 is the last character of the part before, so some text ahead of a possible match has
    // to be kept for the expression to look back at.
    QTest::newRow("a look-behind into the part before")
        << QStringList {many + u"1"_s, u"Bob"_s} << u"(?<=1)Bob"_s << u"r"_s << 1001 << 3 << false;
    QTest::newRow("an expression whole word across parts")
        << QStringList {u"cat"_s, u"s cat"_s} << u"c\\w+"_s << u"rw"_s << 0 << 4 << false;
    QTest::newRow("an expression that would hold the whole line")
        << endless << u"c.*d"_s << u"r"_s << -1 << -1 << true;
    QTest::newRow("a query that needs the whole line, found")
        << QStringList {u"x"_s, u"abc"_s} << u"xabc"_s << u""_s << 0 << 4 << false;
}

// A long line handed in rows is searched as the whole line would be, holding only what a match
// may still span; an expression that would hold more gives the line up.
void TestTextMatcher::lineInParts()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, givenUp);

    const TextMatcher matcher(query, optionsOf(options));
    QVERIFY(matcher.error().isEmpty());
    TextMatcher::Scratch scratch;
    TextMatcher::LineInParts line(matcher, scratch);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The flag is true for the last part alone, which is what tells the end of a part from the
        // end of the line. Each part is converted by itself, so no row may split a surrogate pair
        // between two parts.
        if (!line.take(parts[i].toUtf8(), i + 1 == parts.size()))
            break;
    }
    QCOMPARE(line.gaveUp(), givenUp);
    const std::pair<qint64, qint64> want(start, length);
    QCOMPARE(line.match().value_or(std::pair<qint64, qint64>(-1, -1)), want);
    // A line given up has no answer to compare, as the whole line might hold a match.
    if (!givenUp) {
        // As the whole line finds it.
        const QByteArray whole = parts.join(QString()).toUtf8();
        const std::optional<TextMatcher::Match> m = matcher.firstIn(whole, scratch);
        QCOMPARE(m.has_value(), start >= 0);
    }
}

void TestTextMatcher::stopEndsTheLineInHand_data()
{
    QTest::addColumn<QString>("expression");

    QTest::newRow("as written") << u"(a+)+$"_s;
    // PCRE accepts such settings only at the very start of a pattern, so nothing may be put in
    // front of them.
    QTest::newRow("after settings of the whole match") << u"(*UTF)(*NO_AUTO_POSSESS)(a+)+$"_s;
    // Anything added before the expression without a group around it would apply to the first
    // alternative alone.
    QTest::newRow("one of alternatives") << u"(a+)+$|zzz"_s;
}

// A stop ends the search of a line at the next place the expression is tried from, however long
// the whole line would take: the match at its end is never reached.
void TestTextMatcher::stopEndsTheLineInHand()
{
    QFETCH(QString, expression);

    // Each run of a's takes half a million steps from its first place, and nearly as many from
    // each after: seconds for the line, a millisecond for each place.
    QByteArray line;
    // Each run is 19 bytes, so 3158 of them make 60,002. With 18 a's a run is slow without being
    // given up on, as the line with 25 in findLinesInText is.
    while (line.size() < 60000)
        line += QByteArray(18, 'a') + '!';
    line += "aaa\n";
    const TextMatcher matcher(expression, optionsOf(u"rd"_s));
    QVERIFY(matcher.error().isEmpty());
    TextMatcher::Scratch scratch;
    std::atomic<bool> stop {false};
    // The scratch holds a pointer to the flag, so the flag must outlive each search made with it.
    scratch.stop = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    bool found = false;
    matcher.findLines(line, scratch, [&](qsizetype, qsizetype, TextMatcher::Match) {
        found = true;
        return true;
    });
    // Joined before any check: a failing QVERIFY returns from the function, and destroying a
    // thread not yet joined ends the program.
    stopper.join();
    QVERIFY(!found);
    // Tells a search cut short from one that ran to the end and found nothing.
    QVERIFY(scratch.stopped());

    // Not stopped, the same matcher finds it.
    stop = false;
    // One run in place of thousands, so that a full search is quick. The scratch still points to
    // the flag, which is now false.
    line = QByteArray(18, 'a') + "!aaa\n";
    matcher.findLines(line, scratch, [&](qsizetype, qsizetype, TextMatcher::Match) {
        found = true;
        return true;
    });
    QVERIFY(found);
}

void TestTextMatcher::nothingToFind_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("no query") << u""_s << u""_s << false;
    QTest::newRow("no expression") << u""_s << u"r"_s << false;
    // Both marks are folded away, leaving an empty query, which must not match everywhere.
    QTest::newRow("nothing once folded") << u"\u0301\u0308"_s << u""_s << false;
    QTest::newRow("a line end") << u"a\nb"_s << u""_s << false;
    QTest::newRow("an unclosed group") << u"(ab"_s << u"r"_s << true;
    QTest::newRow("a quantifier of nothing") << u"*a"_s << u"r"_s << true;
    QTest::newRow("an unclosed class") << u"[ab"_s << u"rc"_s << true;
}

// An empty or invalid query searches nothing; an invalid expression says why.
void TestTextMatcher::nothingToFind()
{
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(bool, invalid);

    const TextMatcher matcher(query, optionsOf(options));
    // Only a bad expression sets an error. The other rows are empty without one, and isEmpty() is
    // true for both kinds.
    QCOMPARE(!matcher.error().isEmpty(), invalid);
    QVERIFY(matcher.isEmpty());
    TextMatcher::Scratch scratch;
    // The text holds the queries as written, such as "(ab", "*a" and "a\nb", and ends with a line
    // of one combining accent. Taking a bad expression as plain text, or searching across a line
    // end, would therefore show up as a match.
    const QByteArray text = "a\nb\n(ab\n*a\n[ab\n\xcc\x81\n";
    QVERIFY(!matcher.firstIn(text, scratch));
    bool any = false;
    matcher.findLines(text, scratch, [&](qsizetype, qsizetype, TextMatcher::Match) {
        any = true;
        return true;
    });
    QVERIFY(!any);
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTextMatcher)
#include "tst_textmatcher.moc"
