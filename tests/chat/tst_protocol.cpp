// The inbound path and the outgoing lines, without any window.

#include "chat/ChatLine.h"
#include "chat/InboundStream.h"
#include "chat/LineFramer.h"
#include "chat/Login.h"
#include "chat/Protocol.h"
#include "chat/ServerLine.h"
#include "chat/ShownText.h"
#include "chat/StreamDecoder.h"
#include "chat/TextDecoder.h"
#include "core/DisplayMarks.h"
#include "core/Utf8.h"
#include "support/Bytes.h"

#include <QTest>
#include <unicode/uchar.h>

using namespace Qt::StringLiterals;
using Kind = ServerLine::Kind;
using Change = InboundEffects::RosterChange;

// What a parsed line should give, its fields decoded.
struct Parsed
{
    // The tests compare this as an int, and everyEventOfTheTable() turns it back into the wire
    // event with ServerLine::event().
    Kind kind;
    // The spaces around the name belong to the field and differ by kind: a talk line gives "Bob ",
    // a whisper " Ann ", a leave "Dee". The rows compare them exactly, because the transcript and
    // roster rows further down are built from these spaces.
    QString nameField;
    // A kind without a text and a kind with empty quotes both compare as an empty string here,
    // since QCOMPARE finds a null and an empty QString equal.
    QString text;
};
// Lets QTest keep the optional in a table column, which parse_data() fills and parse() fetches.
Q_DECLARE_METATYPE(std::optional<Parsed>)

namespace {

using Arrivals = QList<QByteArray>;

} // namespace

// QTest runs each private slot as a test, and a slot named with _data fills the table for the slot
// of the same name, which then runs once per row. The class holds no fields: each test builds its
// own framer, decoder or stream, so no row can see bytes left over from another.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void framer_data();
    void framer();
    void framerBound();
    void framerViewsAndCopiesAgree();

    void decodeLine_data();
    void decodeLine();
    void decodeAtEveryPosition_data();
    void decodeAtEveryPosition();
    void streamDecoderKeepsSplitCharacters_data();
    void streamDecoderKeepsSplitCharacters();
    void streamDecoderArrivals_data();
    void streamDecoderArrivals();

    void parse_data();
    void parse();
    void everyEventOfTheTable();

    void inbound_data();
    void inbound();
    void inboundResetStartsClean();

    void loginCheck_data();
    void loginCheck();
    void loginBytes();

    void emoteRule_data();
    void emoteRule();
    void outgoingLines();
    void echoOfOnesOwnLine_data();
    void echoOfOnesOwnLine();
    void shownText_data();
    void shownText();
    void hiddenCharactersAsUnicodeGivesThem();
};

// ---- Framing ----

void TestProtocol::framer_data()
{
    // The expected lines are those of all arrivals together, in order. The pending column is what
    // the framer still holds after the last arrival, without a line end.
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("pending");

    QTest::newRow("one line") << Arrivals {"1005 TALK a 0010 \"x\"\r\n"}
                              << QList<QByteArray> {"1005 TALK a 0010 \"x\""} << QByteArray();
    QTest::newRow("many lines in one arrival")
        << Arrivals {"a\r\nb\r\nc\r\n"} << QList<QByteArray> {"a", "b", "c"} << QByteArray();
    // The line grows over three arrivals, and the CR that ends the third is not yet known to be
    // part of a line end. The LF in the fourth settles it: "1005 TALK" comes out without its CR,
    // and "next" starts the following line.
    QTest::newRow("split across arrivals") << Arrivals {"10", "05 TA", "LK\r", "\nnext"}
                                           << QList<QByteArray> {"1005 TALK"} << QByteArray("next");
    QTest::newRow("prompt without line end")
        << Arrivals {"Username: "} << QList<QByteArray> {} << QByteArray("Username: ");
    QTest::newRow("LF without CR")
        << Arrivals {"a\nb\n"} << QList<QByteArray> {"a", "b"} << QByteArray();
    // Just the one CR directly before the LF belongs to the line end, so of the two CRs the first
    // stays as content.
    QTest::newRow("CR CR LF keeps one CR")
        << Arrivals {"a\r\r\n"} << QList<QByteArray> {"a\r"} << QByteArray();
    QTest::newRow("lone CR is inside the line")
        << Arrivals {"a\rb\r\n"} << QList<QByteArray> {"a\rb"} << QByteArray();
    // An empty line is reported like any other, not skipped: the CR LF gives one and the LF
    // straight after it another.
    QTest::newRow("empty lines") << Arrivals {"\r\n\n"} << QList<QByteArray> {"", ""}
                                 << QByteArray();
    // The lengths are given because the literals hold a NUL, at which a QByteArray built from a
    // plain C string would stop: five bytes of content, then CR and LF make seven.
    QTest::newRow("NUL and control bytes pass through")
        << Arrivals {QByteArray("a\0\x03\x04z\r\n", 7)}
        << QList<QByteArray> {QByteArray("a\0\x03\x04z", 5)} << QByteArray();
    QTest::newRow("empty arrival") << Arrivals {""} << QList<QByteArray> {} << QByteArray();
    // The bound is on what the line holds: the CR LF or LF that ends it does not count.
    const QByteArray bound(LineFramer::DefaultMaxLine, 'b');
    QTest::newRow("the bound, then CR LF")
        << Arrivals {bound + "\r\n"} << QList<QByteArray> {bound} << QByteArray();
    QTest::newRow("the bound, then LF")
        << Arrivals {bound + "\n"} << QList<QByteArray> {bound} << QByteArray();
    // Here the framer holds one byte more than the bound. Until the next byte comes, the CR may be
    // half of a line end, which does not count, or content, which would make the line too long.
    QTest::newRow("the bound and its CR wait for the LF")
        << Arrivals {bound.first(10), bound.sliced(10) + "\r"} << QList<QByteArray> {}
        << bound + "\r";
    QTest::newRow("the bound, CR LF split after the CR")
        << Arrivals {bound + "\r", "\nnext\r\n"} << QList<QByteArray> {bound, "next"}
        << QByteArray();
    // The list form of push() leaves a dropped line out without a sign, so "next" is all that is
    // expected. framerBound() uses the callback form to see the drop itself.
    QTest::newRow("one past the bound, then CR LF")
        << Arrivals {bound + "b\r\nnext\r\n"} << QList<QByteArray> {"next"} << QByteArray();
    QTest::newRow("one past the bound, then LF")
        << Arrivals {bound + "b\nnext\n"} << QList<QByteArray> {"next"} << QByteArray();
    // The b after the CR shows that the CR was content, so the line is two bytes past the bound
    // and is dropped.
    QTest::newRow("a CR inside the line counts")
        << Arrivals {bound + "\rb\r\nnext\r\n"} << QList<QByteArray> {"next"} << QByteArray();
}

// Frames each row twice, with the arrivals as given and then a byte at a time, so the lines found
// cannot depend on where the stream was cut.
void TestProtocol::framer()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, pending);

    LineFramer framer;
    QList<QByteArray> got;
    for (const QByteArray &arrival : arrivals)
        got += framer.push(arrival);
    QCOMPARE(got, lines);
    QCOMPARE(framer.pending().toByteArray(), pending);

    // One byte at a time gives the same lines.
    LineFramer bytewise;
    QList<QByteArray> slow;
    // The view points at the loop's own c, which is gone after the step, so this pass also needs
    // the framer to keep a copy of the bytes of an unfinished line.
    for (const char c : arrivals.join())
        slow += bytewise.push(QByteArrayView(&c, 1));
    QCOMPARE(slow, lines);
}

// Feeds a line a hundred times the bound, in one piece and in many, and follows it with short
// lines to see that the framer finds its place again.
void TestProtocol::framerBound()
{
    // A line past the bound is dropped, whether it comes whole or grows over many arrivals;
    // the next line after its end is framed as usual and nothing stays buffered.
    // Each dropped line is reported once, in its place, when its end comes.
    for (const int pieces : {1, 7, 1000}) {
        LineFramer framer(1024);
        const QByteArray longLine(100 * 1024, 'x');
        QList<QByteArray> got;
        // Both callbacks write into the same list, so the list shows where among the kept lines
        // each drop was reported. The line is copied because the callback gets a view.
        const auto push = [&](QByteArrayView bytes) {
            framer.push(
                bytes, [&got](QByteArrayView line) { got.append(line.toByteArray()); },
                [&got] { got.append("(too long)"); });
        };
        // The division rounds down, so a shorter piece may follow the full ones: 102400 / 7 is
        // 14628, and seven such pieces leave 4 bytes for an eighth. The qMin below keeps that last
        // slice inside the line.
        const qsizetype step = longLine.size() / pieces;
        for (qsizetype at = 0; at < longLine.size(); at += step) {
            push(QByteArrayView(longLine).sliced(at, qMin(step, longLine.size() - at)));
            // Checked after every piece, since a framer that first gathered the whole line and
            // then dropped it would give the same lines but let its buffer grow to 100 KiB. No CR
            // is involved, so the bound itself is the limit.
            QVERIFY(framer.pending().size() <= 1024);
        }
        // "tail" is still part of the overlong line, whose end has not come before this. The CR LF
        // ends the discarding, and "next" is the first line to be kept.
        push("tail\r\nnext\r\n");
        // This line is too long and complete within one arrival, so the bound must also be applied
        // where nothing was buffered before.
        push(QByteArray(2000, 'y') + "\nlast\n");
        QCOMPARE(got, (QList<QByteArray> {"(too long)", "next", "(too long)", "last"}));
        QCOMPARE(framer.pending().size(), 0);
        QVERIFY(!framer.isDiscarding());
    }
    // A line of exactly the bound is kept.
    LineFramer framer(8);
    QCOMPARE(framer.push("12345678\n"), (QList<QByteArray> {"12345678"}));
    // The same framer goes on: eight bytes in two arrivals add up to exactly the bound and are
    // kept, so the count must start afresh after each line and run on across arrivals.
    QCOMPARE(framer.push("1234"), QList<QByteArray> {});
    QCOMPARE(framer.push("5678\n"), (QList<QByteArray> {"12345678"}));
    QCOMPARE(framer.push("123456789\nok\n"), (QList<QByteArray> {"ok"}));
}

void TestProtocol::framerViewsAndCopiesAgree()
{
    // The callback form hands out views; the list form copies them. Both see the same lines.
    const QByteArray stream = "1001 USER a 0010\r\n1001 USER b 0010\r\n1001 US";
    LineFramer viewFramer;
    QList<QByteArray> viewed;
    // This form leaves out the callback for lines that are too long. Each view is copied at once,
    // so the list does not depend on the bytes the framer handed out.
    viewFramer.push(stream, [&viewed](QByteArrayView line) { viewed.append(line.toByteArray()); });
    LineFramer listFramer;
    QCOMPARE(listFramer.push(stream), viewed);
    // The stream ends in the middle of its third line, so both framers must hold the same "1001
    // US".
    QCOMPARE(viewFramer.pending(), listFramer.pending());
}

// ---- Decoding ----

void TestProtocol::decodeLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("hello") << u"hello"_s;
    QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80")
                           << u"grüß € 😀"_s;
    QTest::newRow("latin-1 text") << QByteArray("gr\xfc\xdf") << u"grüß"_s;
    QTest::newRow("windows-1252 high range")
        << QByteArray("\x80\x93quote\x94\x99") << u"€“quote”™"_s;
    // Windows-1252 assigns no character to 0x81 and 0x8D, so each becomes the code point of the
    // same number and no byte is lost.
    QTest::newRow("undefined 1252 bytes keep their value")
        << QByteArray("\x81\x8d") << u"\u0081\u008d"_s;
    QTest::newRow("a stray byte beside utf-8 changes only itself")
        << QByteArray("\xc3\xbc and \xfc") << u"ü and ü"_s;
    // Read in turn: E2 82 AC is a euro sign, 80 can start nothing and reads as Windows-1252's euro
    // sign, C3 A9 is é, E9 has no continuation byte after it and reads alone as é, then comes the
    // whole emoji, and 93 is an opening quote.
    QTest::newRow("stray bytes between utf-8 characters")
        << QByteArray("\xe2\x82\xac\x80\xc3\xa9\xe9\xf0\x9f\x98\x80\x93") << u"€€éé😀“"_s;
    // E2 82 would need one more continuation byte, but an A follows, so E2 and 82 are read singly
    // as â and ‚. The literal is split before the A because a hex escape would otherwise take it
    // as another digit.
    QTest::newRow("a broken sequence reads byte by byte, the next character whole")
        << QByteArray("\xe2\x82"
                      "A\xe2\x82\xac")
        << u"â‚A€"_s;
    // C0 AF would spell a slash in two bytes, which UTF-8 forbids, so the two are read as single
    // Windows-1252 characters.
    QTest::newRow("overlong form is not utf-8") << QByteArray("\xc0\xaf") << u"À¯"_s;
    // ED A0 80 would be U+D800, half of a surrogate pair. Its bytes give í, a no-break space and a
    // euro sign.
    QTest::newRow("surrogate is not utf-8") << QByteArray("\xed\xa0\x80") << u"í\u00a0€"_s;
    // F4 90 80 80 would be U+110000, one past the last code point. The 90 has no Windows-1252
    // character and keeps its value.
    QTest::newRow("past U+10FFFF is not utf-8") << QByteArray("\xf4\x90\x80\x80") << u"ô\u0090€€"_s;
    QTest::newRow("cut short is not utf-8") << QByteArray("ab\xe2\x82") << u"abâ‚"_s;
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QString(u"a\0b"_s);
    QTest::newRow("long ascii then utf-8") << QByteArray("0123456789abcdef0123456789abcdef\xc3\xa9")
                                           << u"0123456789abcdef0123456789abcdefé"_s;
}

void TestProtocol::decodeLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TextDecoder::decodeLine(bytes), text);
}

// ASCII is decoded a block at a time: a character that is not ASCII must come out right
// wherever it falls in a block, and the ASCII after it too.
void TestProtocol::decodeAtEveryPosition_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<QString>("text");

    QTest::newRow("two-byte utf-8") << QByteArray("\xc3\xa9") << u"é"_s;
    QTest::newRow("three-byte utf-8") << QByteArray("\xe2\x82\xac") << u"€"_s;
    QTest::newRow("four-byte utf-8") << QByteArray("\xf0\x9f\x98\x80") << u"😀"_s;
    QTest::newRow("8-bit latin-1") << QByteArray("\xe9") << u"é"_s;
    QTest::newRow("8-bit windows-1252") << QByteArray("\x80") << u"€"_s;
}

// Tries each character at every place of every ASCII line of 0 to 40 letters, which is 861 lines a
// row, once as a line by itself and once inside a stream.
void TestProtocol::decodeAtEveryPosition()
{
    QFETCH(QByteArray, character);
    QFETCH(QString, text);

    // Every length up to a few blocks, the character at every place in it.
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    for (qsizetype length = 0; length <= letters.size(); ++length) {
        const QByteArray ascii = letters.first(length);
        for (qsizetype at = 0; at <= ascii.size(); ++at) {
            // ASCII, or a line end, follows the character, so a single byte such as E9, which
            // could open a three-byte character, finds no continuation byte and must be read
            // alone.
            const QByteArray line = ascii.first(at) + character + ascii.sliced(at);
            const QString shown = QString::fromLatin1(ascii.first(at)) + text
                + QString::fromLatin1(ascii.sliced(at));
            QCOMPARE(TextDecoder::decodeLine(line), shown);
            // In the raw stream, between lines of valid UTF-8 that must not change.
            const QByteArray stream = "\xc3\xa9 utf-8 line before, long enough\r\n" + line
                + "\r\nand after\xe2\x82\xac\n";
            // A new decoder each time starts with nothing held back, and the stream ends in LF, so
            // one push must give the whole text without a flush.
            QCOMPARE(StreamDecoder().push(stream),
                     u"é utf-8 line before, long enough\r\n"_s + shown + u"\r\nand after€\n"_s);
        }
    }
}

void TestProtocol::streamDecoderKeepsSplitCharacters_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("text");

    // The prompt at the end has no line end and is still expected in full, since the decoder gives
    // out text as it comes and leaves lines to the framer.
    QTest::newRow("utf-8 lines") << QByteArray(
        "1005 TALK a 0010 \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"\r\nUsername: ")
                                 << u"1005 TALK a 0010 \"é€😀\"\r\nUsername: "_s;
    QTest::newRow("one 8-bit line among utf-8 lines")
        << QByteArray("\xc3\xa9\r\n\xe9t\xe9\r\n\xe2\x82\xac") << u"é\r\nété\r\n€"_s;
    QTest::newRow("bytes 3 and 4 and NUL")
        << QByteArray("\x03\x04\0x", 4) << QString(u"\x03\x04\0x"_s);
}

// Cuts each stream at every byte, both ends included, where one of the two arrivals is empty.
void TestProtocol::streamDecoderKeepsSplitCharacters()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, text);

    // Every way of cutting the stream in two gives the same text.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        StreamDecoder decoder;
        QString got = decoder.push(QByteArrayView(stream).first(cut));
        got += decoder.push(QByteArrayView(stream).sliced(cut));
        // This holds because no row's stream ends in a CR or an unfinished character. A row that
        // did would leave bytes waiting for a flush, which the loop does not do.
        QCOMPARE(decoder.heldBack(), 0);
        QCOMPARE(got, text);
    }
    // A character cut short for good is shown as it stands once flushed, not lost.
    StreamDecoder decoder;
    // E2 82 may be the start of a euro sign, so both bytes wait. The flush gives up on the rest
    // and reads them singly, as decodeLine() does with a sequence cut short.
    QCOMPARE(decoder.push("ab\xe2\x82"), u"ab"_s);
    QCOMPARE(decoder.heldBack(), 2);
    QCOMPARE(decoder.flush(), u"â‚"_s);
    QCOMPARE(decoder.heldBack(), 0);
}

void TestProtocol::streamDecoderArrivals_data()
{
    // Each arrival in turn: what it gives, and how many bytes wait after it; then what a flush
    // gives of them.
    QTest::addColumn<Arrivals>("arrivals");
    // This list and the next need one entry per arrival: the test compares them whole, and later
    // picks the given text by the arrival's index.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QList<qsizetype>>("held");
    QTest::addColumn<QString>("flushed");

    QTest::newRow("CR LF split after the CR")
        << Arrivals {"a\r", "\nb"} << QStringList {u"a"_s, u"\r\nb"_s} << QList<qsizetype> {1, 0}
        << QString();
    QTest::newRow("CR LF whole") << Arrivals {"a\r\n"} << QStringList {u"a\r\n"_s}
                                 << QList<qsizetype> {0} << QString();
    // The CR that waited is not lost when no LF follows. It comes out in front of the next
    // arrival's text.
    QTest::newRow("a CR that no LF follows")
        << Arrivals {"a\r", "b"} << QStringList {u"a"_s, u"\rb"_s} << QList<qsizetype> {1, 0}
        << QString();
    QTest::newRow("a CR inside an arrival")
        << Arrivals {"a\rb"} << QStringList {u"a\rb"_s} << QList<qsizetype> {0} << QString();
    // The first CR is followed by a CR, so it cannot begin a CR LF and is given at once. The
    // second may, so one byte waits.
    QTest::newRow("two CRs at the end: only the last waits")
        << Arrivals {"a\r\r", "\n"} << QStringList {u"a\r"_s, u"\r\n"_s} << QList<qsizetype> {1, 0}
        << QString();
    QTest::newRow("a CR alone, then another")
        << Arrivals {"\r", "\r", "\n"} << QStringList {QString(), u"\r"_s, u"\r\n"_s}
        << QList<qsizetype> {1, 1, 0} << QString();
    QTest::newRow("a last CR is given by the flush")
        << Arrivals {"Username: \r"} << QStringList {u"Username: "_s} << QList<qsizetype> {1}
        << u"\r"_s;
    QTest::newRow("a CR after a whole character")
        << Arrivals {"\xc3\xa9\r", "\n"} << QStringList {u"é"_s, u"\r\n"_s}
        << QList<qsizetype> {1, 0} << QString();
    // E9 could open a three-byte character, but the CR after it rules that out, so é is given in
    // the same arrival and just the CR waits.
    QTest::newRow("a CR after a stray byte")
        << Arrivals {"\xe9\r", "\n"} << QStringList {u"é"_s, u"\r\n"_s} << QList<qsizetype> {1, 0}
        << QString();
    QTest::newRow("a two-byte character split")
        << Arrivals {"x\xc3", "\xa9y"} << QStringList {u"x"_s, u"éy"_s} << QList<qsizetype> {1, 0}
        << QString();
    // The count grows to 1, 2 and 3 while the character is incomplete, and the fourth byte
    // releases it whole, never as half a surrogate pair.
    QTest::newRow("a four-byte character a byte at a time")
        << Arrivals {"\xf0", "\x9f", "\x98", "\x80"}
        << QStringList {QString(), QString(), QString(), u"😀"_s} << QList<qsizetype> {1, 2, 3, 0}
        << QString();
    QTest::newRow("a character cut short by a byte that cannot follow")
        << Arrivals {"\xe2\x82", "x"} << QStringList {QString(), u"â‚x"_s}
        << QList<qsizetype> {2, 0} << QString();
    QTest::newRow("a character cut short for good")
        << Arrivals {"ab\xe2\x82"} << QStringList {u"ab"_s} << QList<qsizetype> {2} << u"â‚"_s;
    // The CR is no longer the last byte, so it goes out, and the one byte held is the C3.
    QTest::newRow("a lead byte after a CR")
        << Arrivals {"\r\xc3", "\xa9"} << QStringList {u"\r"_s, u"é"_s} << QList<qsizetype> {1, 0}
        << QString();
    // An arrival of no bytes must neither release the waiting CR nor drop it, or the LF that
    // follows would no longer complete the CR LF.
    QTest::newRow("an empty arrival keeps what waits")
        << Arrivals {"a\r", "", "\n"} << QStringList {u"a"_s, QString(), u"\r\n"_s}
        << QList<qsizetype> {1, 1, 0} << QString();
}

// Checks what each single arrival gives and leaves waiting, where
// streamDecoderKeepsSplitCharacters() looks just at the joined text.
void TestProtocol::streamDecoderArrivals()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(QStringList, given);
    QFETCH(QList<qsizetype>, held);
    QFETCH(QString, flushed);

    StreamDecoder decoder;
    QStringList gotGiven;
    QList<qsizetype> gotHeld;
    for (const QByteArray &arrival : arrivals) {
        gotGiven.append(decoder.push(arrival));
        gotHeld.append(decoder.heldBack());
    }
    QCOMPARE(gotGiven, given);
    QCOMPARE(gotHeld, held);
    QCOMPARE(decoder.flush(), flushed);
    QCOMPARE(decoder.heldBack(), 0);
    // After a flush the decoder must start clean: an empty push brings out nothing of what was
    // held before.
    QCOMPARE(decoder.push(""), QString());

    // The UTF-8 form appends to what the caller holds, an arrival at a time, the same text.
    StreamDecoder again;
    // The text already in the buffer shows that push() adds to it and does not overwrite. The
    // bytes added are UTF-8 even where a single Windows-1252 byte came in, so a lone E9 adds two.
    QByteArray out = "before";
    QByteArray expected = "before";
    for (qsizetype i = 0; i < arrivals.size(); ++i) {
        again.push(arrivals[i], out);
        expected += given[i].toUtf8();
        QCOMPARE(out, expected);
    }
}

// ---- Parsing one line ----

void TestProtocol::everyEventOfTheTable()
{
    // The words on the wire, as the chat gateway has them; the client knows every event but
    // the echo of its own whisper.
    const QList<QByteArray> heads
        = {"1005 TALK", "1004 WHISPER", "1018 INFO",    "1023 EMOTE", "1002 JOIN",   "1003 LEAVE",
           "1001 USER", "1019 ERROR",   "1007 CHANNEL", "2010 NAME",  "1010 WHISPER"};
    // The loop below reads both lists by one index, so they need the same length and order. A new
    // event in the table needs its head added here at the same place, and until then this check
    // stops the test before the loop.
    QCOMPARE(qsizetype(std::size(Protocol::Events)), heads.size());
    for (qsizetype i = 0; i < heads.size(); ++i) {
        const Protocol::Event event = Protocol::Events[i].event;
        QCOMPARE(Protocol::head(event), heads[i]);
        // One line that suits every kind: it has a name, four hex digits of flags and a quoted
        // text, and each kind takes the parts it needs.
        const QByteArray line = Protocol::head(event) + " Ann 0010 \"hi\"";
        const auto parsed = parseServerLine(line);
        QCOMPARE(parsed.has_value(), event != Protocol::Event::WhisperSent);
        if (parsed)
            QCOMPARE(ServerLine::event(parsed->kind), event);
    }
}

void TestProtocol::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<Parsed>>("event");

    // The result is given the column's exact type, because QTest matches a row's values to the
    // columns by type and does not convert a bare Parsed.
    auto ev = [](Kind kind, const QString &name, const QString &text) {
        return std::optional<Parsed>(Parsed {kind, name, text});
    };
    const std::optional<Parsed> none;

    // The server's own lines, as they come.
    QTest::newRow("talk") << QByteArray("1005 TALK Bob 0010 \"hi there\"")
                          << ev(Kind::Talk, u"Bob "_s, u"hi there"_s);
    // A whisper's name keeps the space before it as well as the one after, which is where the
    // leading space of its transcript line comes from.
    QTest::newRow("whisper") << QByteArray("1004 WHISPER Ann 0010 \"are you there?\"")
                             << ev(Kind::Whisper, u" Ann "_s, u"are you there?"_s);
    QTest::newRow("info") << QByteArray("1018 INFO \"No one hears you.\"")
                          << ev(Kind::Info, {}, u"No one hears you."_s);
    QTest::newRow("emote") << QByteArray("1023 EMOTE Cid 0010 \"waves\"")
                           << ev(Kind::Emote, u" Cid "_s, u"waves"_s);
    QTest::newRow("join") << QByteArray("1002 JOIN Dee 0010 [CHAT]")
                          << ev(Kind::Join, u"Dee "_s, {});
    QTest::newRow("join without product")
        << QByteArray("1002 JOIN Dee 0010") << ev(Kind::Join, u"Dee "_s, {});
    QTest::newRow("user") << QByteArray("1001 USER Eve 0010 [CHAT]")
                          << ev(Kind::User, u"Eve "_s, {});
    // A leave gives the name without the space that join and user keep. The inbound rows show that
    // space on the entry to remove, since the roster finds its entries by exact text.
    QTest::newRow("leave") << QByteArray("1003 LEAVE Dee 0010") << ev(Kind::Leave, u"Dee"_s, {});
    QTest::newRow("leave, other flags")
        << QByteArray("1003 LEAVE Dee 0012") << ev(Kind::Leave, u"Dee"_s, {});
    QTest::newRow("channel") << QByteArray("1007 CHANNEL \"Lobby Two\"")
                             << ev(Kind::Channel, {}, u"Lobby Two"_s);
    // For an error, as for the name line after it, the kind is all that is reported. The quoted
    // text is not passed on.
    QTest::newRow("error") << QByteArray("1019 ERROR \"That user is not logged on.\"")
                           << ev(Kind::Error, {}, {});
    QTest::newRow("name") << QByteArray("2010 NAME Guest") << ev(Kind::Name, {}, {});

    // Quotes: no escaping, so the text runs to the last quote.
    QTest::newRow("inner quotes") << QByteArray("1005 TALK Bob 0010 \"a \"b\" c\"")
                                  << ev(Kind::Talk, u"Bob "_s, u"a \"b\" c"_s);
    QTest::newRow("empty info") << QByteArray("1018 INFO \"\"") << ev(Kind::Info, {}, QString());
    QTest::newRow("empty talk") << QByteArray("1005 TALK Bob 0010 \"\"")
                                << ev(Kind::Talk, u"Bob "_s, QString());
    QTest::newRow("empty channel")
        << QByteArray("1007 CHANNEL \"\"") << ev(Kind::Channel, {}, QString());
    // Of the three quotes the first opens the text and the last closes it, which leaves the middle
    // one as the text.
    QTest::newRow("lone quote in text")
        << QByteArray("1005 TALK Bob 0010 \"\"\"") << ev(Kind::Talk, u"Bob "_s, u"\""_s);
    QTest::newRow("no closing quote") << QByteArray("1005 TALK Bob 0010 \"open") << none;
    QTest::newRow("no quotes") << QByteArray("1018 INFO plain") << none;
    QTest::newRow("channel without closing quote") << QByteArray("1007 CHANNEL \"Lobby") << none;

    // Flags: any four hex digits, and a name that holds 0010 is kept whole.
    QTest::newRow("operator flags")
        << QByteArray("1005 TALK Op 0012 \"hi\"") << ev(Kind::Talk, u"Op "_s, u"hi"_s);
    QTest::newRow("admin flags") << QByteArray("1023 EMOTE Adm 0001 \"waves\"")
                                 << ev(Kind::Emote, u" Adm "_s, u"waves"_s);
    QTest::newRow("squelched user listed")
        << QByteArray("1001 USER Sq 0030 [CHAT]") << ev(Kind::User, u"Sq "_s, {});
    QTest::newRow("game client join")
        << QByteArray("1002 JOIN Gm 0000 [W2BN]") << ev(Kind::Join, u"Gm "_s, {});
    QTest::newRow("hex letters") << QByteArray("1004 WHISPER Ann 00aF \"x\"")
                                 << ev(Kind::Whisper, u" Ann "_s, u"x"_s);
    // The 0010 within the name is followed by an x, not a space, so it is not taken for flags and
    // the search goes on to the group that stands alone.
    QTest::newRow("0010 inside a name")
        << QByteArray("1005 TALK Bob0010x 0010 \"hi\"") << ev(Kind::Talk, u"Bob0010x "_s, u"hi"_s);
    // 00zz is not hex, and the 0010 that follows is within the quotes, so no flags are found and
    // the line is refused.
    QTest::newRow("0010 in the text only") << QByteArray("1005 TALK Bob 00zz \"0010\"") << none;
    QTest::newRow("flags too long") << QByteArray("1005 TALK Bob 00100 \"hi\"") << none;
    QTest::newRow("flags too short") << QByteArray("1005 TALK Bob 001 \"hi\"") << none;
    QTest::newRow("no flags") << QByteArray("1002 JOIN Dee") << none;
    // The flags are found, but no quoted text comes after them. The one before them does not
    // count.
    QTest::newRow("text before flags is not taken") << QByteArray("1005 TALK \"x\" 0010 y") << none;

    // Lines that carry no code.
    QTest::newRow("banner") << QByteArray("Connection from [127.0.0.1]") << none;
    QTest::newRow("leading space") << QByteArray(" 1005 TALK Bob 0010 \"hi\"") << none;
    QTest::newRow("short") << QByteArray("100") << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("unknown code") << QByteArray("1020 BROADCAST \"x\"") << none;
    QTest::newRow("code alone") << QByteArray("1005") << none;
    // A leave is accepted without flags, though a join without them is refused above. It still
    // needs a name, as the next row shows.
    QTest::newRow("leave without flags")
        << QByteArray("1003 LEAVE Dee") << ev(Kind::Leave, u"Dee"_s, {});
    QTest::newRow("leave without name") << QByteArray("1003 LEAVE ") << none;
}

// Parses a row's line and compares the fields after decoding, then checks that the fields are
// views into the line and not copies.
void TestProtocol::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(std::optional<Parsed>, event);

    const std::optional<ServerLine> got = parseServerLine(line);
    QCOMPARE(got.has_value(), event.has_value());
    // The comparison above has already settled a line that should be refused. Past this point both
    // optionals hold a value.
    if (!event)
        return;
    QCOMPARE(int(got->kind), int(event->kind));
    QCOMPARE(TextDecoder::decodeLine(got->nameField), event->nameField);
    QCOMPARE(TextDecoder::decodeLine(got->text), event->text);
    // The fields are pieces of the line itself.
    const auto inLine = [&line](QByteArrayView field) {
        // An empty field may point anywhere, so it is let through. constData() matters here:
        // data() on this shared array could detach it and move its bytes, and the fields would
        // then seem to lie outside the line.
        return field.isEmpty()
            || (field.data() >= line.constData()
                && field.data() + field.size() <= line.constData() + line.size());
    };
    // Since the fields are views, a ServerLine can be used just as long as the bytes it was parsed
    // from.
    QVERIFY(inLine(got->nameField));
    QVERIFY(inLine(got->text));
}

// ---- Arrivals into effects ----

void TestProtocol::inbound_data()
{
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QList<Change>>("roster");
    QTest::addColumn<QString>("channel");

    const auto add = [](const QString &e) { return Change {Change::Kind::Add, e}; };
    const auto remove = [](const QString &e) { return Change {Change::Kind::Remove, e}; };
    const Change reset {Change::Kind::Reset, {}};

    QTest::newRow("every line of a burst")
        << Arrivals {"1001 USER a 0010 [CHAT]\r\n1001 USER b 0012 [CHAT]\r\n1005 TALK b 0012 "
                     "\"hi\"\r\n"}
        << u"b : hi\n"_s << QList<Change> {add(u"a "_s), add(u"b "_s)} << QString();
    // The name line changes nothing by itself. The channel line empties the roster first, so the
    // user who follows lands in the new list.
    QTest::newRow("channel behind 2010")
        << Arrivals {"2010 NAME Guest\r\n1007 CHANNEL \"Chat\"\r\n1001 USER Guest 0010 "
                     "[CHAT]\r\n"}
        << QString() << QList<Change> {reset, add(u"Guest "_s)} << u"Chat"_s;
    QTest::newRow("line split over arrivals")
        << Arrivals {"1005 TALK Bob 00", "10 \"hi th", "ere\"\r", "\n"} << u"Bob : hi there\n"_s
        << QList<Change> {} << QString();
    QTest::newRow("half line is not acted on")
        << Arrivals {"1005 TALK Bob 0010 \"hi\""} << QString() << QList<Change> {} << QString();
    // The first line has flags but no text. A search running on past its end would find the quotes
    // of the next line and show Ann's words as Bob's.
    QTest::newRow("fields never reach into the next line")
        << Arrivals {"1005 TALK Bob 0020\r\n1005 TALK Ann 0010 \"x\"\r\n"} << u"Ann : x\n"_s
        << QList<Change> {} << QString();
    QTest::newRow("quote search stays in its line")
        << Arrivals {"1018 INFO \"open\r\n1018 INFO \"closed\"\r\n"} << u"closed\n"_s
        << QList<Change> {} << QString();
    // Three shapes of transcript line: the whisper is marked after the name, the info text stands
    // alone, and the emote has two spaces before "waves", one from the name field and one put in
    // between.
    QTest::newRow("whisper, info, emote")
        << Arrivals {"1004 WHISPER Ann 0010 \"are you there?\"\r\n1018 INFO \"No one hears "
                     "you.\"\r\n1023 EMOTE Cid 0010 \"waves\"\r\n"}
        << u" Ann : (whisper) are you there?\nNo one hears you.\n Cid  waves\n"_s
        << QList<Change> {} << QString();
    // The entry removed must be spelled exactly as the one added, trailing space included,
    // although the leave line's own name field ends without it.
    QTest::newRow("join then leave")
        << Arrivals {"1002 JOIN Dee 0010\r\n1003 LEAVE Dee 0010\r\n"} << QString()
        << QList<Change> {add(u"Dee "_s), remove(u"Dee "_s)} << QString();
    // Each channel line resets the roster even when another follows in the same arrival, while the
    // last name is the one reported.
    QTest::newRow("last channel wins") << Arrivals {"1007 CHANNEL \"A\"\r\n1007 CHANNEL \"B\"\r\n"}
                                       << QString() << QList<Change> {reset, reset} << u"B"_s;
    QTest::newRow("8-bit and utf-8 lines")
        << Arrivals {"1005 TALK J 0010 \"\xe9t\xe9\"\r\n1005 TALK K 0010 \"\xc3\xa9t\xc3",
                     "\xa9\"\r\n"}
        << u"J : été\nK : été\n"_s << QList<Change> {} << QString();
    // A stray 8-bit byte is read alone: a UTF-8 character after it, held back between arrivals,
    // still reads as UTF-8, and the lines after it are read on their own.
    QTest::newRow("8-bit byte, then a UTF-8 character over two arrivals")
        << Arrivals {"1005 TALK J 0010 \"caf\xe9 ", "\xc3",
                     "\xa9\"\r\n1005 TALK K 0010 \"\xc3\xa9t\xc3\xa9\"\r\n1018 INFO \"x\"\r\n"}
        << u"J : café é\nK : été\nx\n"_s << QList<Change> {} << QString();
    QTest::newRow("prompts and banner only logged")
        << Arrivals {"Connection from [127.0.0.1]\r\n\r\nUsername: "} << QString()
        << QList<Change> {} << QString();
    // The first arrival already runs past the framer's default bound with no line end in sight.
    // The CR LF of the second ends the dropped line, and the talk line behind it must still be
    // read.
    QTest::newRow("100 KiB line then talk")
        << Arrivals {QByteArray(100 * 1024, 'y'), "\r\n1005 TALK Bob 0010 \"after\"\r\n"}
        << u"Bob : after\n"_s << QList<Change> {} << QString();
    // A name shows every character that draws nothing; a text keeps those that writing needs.
    QTest::newRow("a zero width space in a talker's name")
        << Arrivals {"1005 TALK Bob\xe2\x80\x8b 0010 \"hi\xe2\x80\x8bthere\"\r\n"}
        << u"Bob\ufffd : hi\u200bthere\n"_s << QList<Change> {} << QString();
    QTest::newRow("an emoji sequence of joiners in a text")
        << Arrivals {"1005 TALK Ann 0010 \"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\"\r\n"}
        << u"Ann : \U0001F468\u200D\U0001F469\n"_s << QList<Change> {} << QString();
    // The four bytes are one character, U+E0041, and give one mark, not one for each byte or
    // UTF-16 unit.
    QTest::newRow("a tag character in a channel's name")
        << Arrivals {"1007 CHANNEL \"Chat\xf3\xa0\x81\x81\"\r\n"} << QString()
        << QList<Change> {reset} << u"Chat\ufffd"_s;
    QTest::newRow("100 KiB talk line is dropped")
        << Arrivals {"1005 TALK Bob 0010 \"" + QByteArray(100 * 1024, 'y') + "\"\r\n"} << QString()
        << QList<Change> {} << QString();
}

// Pushes the arrivals through one stream and adds up their effects, then checks the raw text, and
// last repeats the row whole and a byte at a time.
void TestProtocol::inbound()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(QString, transcript);
    QFETCH(QList<Change>, roster);
    QFETCH(QString, channel);

    InboundStream stream;
    InboundEffects all;
    QString raw;
    for (const QByteArray &arrival : arrivals) {
        InboundEffects effects = stream.push(arrival);
        raw += Utf8::decode(effects.raw);
        all.transcript += effects.transcript;
        all.roster += effects.roster;
        // The channel is optional: an arrival without a channel line must not wipe out the name an
        // earlier one gave.
        if (effects.channel)
            all.channel = effects.channel;
    }
    QCOMPARE(Utf8::decode(all.transcript), transcript);
    QCOMPARE(all.roster, roster);
    QCOMPARE(all.channel.value_or(QString()), channel);
    // The raw text is every arrival, whole and in order. It shows each piece as it came: only
    // a line that turns out 8-bit after a piece of it was shown as UTF-8 reads otherwise than
    // when it comes whole.
    const QByteArray whole = arrivals.join();
    bool mixedLineSplit = false;
    // Visits each border between two arrivals. The end of the last arrival is not a cut, so the
    // loop stops one short.
    for (qsizetype at = 0, i = 0; i + 1 < arrivals.size(); ++i) {
        at += arrivals[i].size();
        // An arrival that ends with a line end splits no line.
        if (whole[at - 1] == '\n')
            continue;
        // Finds the line the border falls in. With no LF before it, lastIndexOf() gives -1 and the
        // line starts at 0; with none after it, the line runs to the end of the bytes.
        const qsizetype start = whole.lastIndexOf('\n', at - 1) + 1;
        const qsizetype end = whole.indexOf('\n', at);
        // For example, the row with "caf\xe9" cuts a line that is not valid UTF-8, so this becomes
        // true. In the row before it the cut lies in K's line, which is valid, and the raw text
        // must match exactly.
        mixedLineSplit = mixedLineSplit
            || !TextDecoder::isValidUtf8(QByteArrayView(whole).sliced(start).first(
                (end < 0 ? whole.size() : end) - start));
    }
    // For such a split line the characters may differ from the whole reading, so the check falls
    // back to the number of line ends.
    if (mixedLineSplit)
        QCOMPARE(raw.count(u'\n'), whole.count('\n'));
    else
        QCOMPARE(raw, StreamDecoder().push(whole));

    // The same bytes whole, or a byte at a time, change the boxes the same way.
    const QByteArray bytes = arrivals.join();
    for (const qsizetype step : {bytes.size(), qsizetype(1)}) {
        InboundStream again;
        // The same effects are passed to every push, and the transcript is added up after each.
        // The sum comes out right just because push() replaces what the last arrival left there.
        InboundEffects effects;
        QString shown;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            again.push(QByteArrayView(bytes).sliced(at, qMin(step, bytes.size() - at)), effects);
            shown += Utf8::decode(effects.transcript);
            // The longest line of what the transcript takes is known as it is written.
            qsizetype longest = 0;
            // Lengths are in UTF-8 bytes, not characters: "J : été" counts 9, not 7. The empty
            // piece that split() gives after the last LF cannot raise the maximum.
            for (const QByteArray &line : effects.transcript.split('\n'))
                longest = std::max(longest, line.size());
            QCOMPARE(effects.transcriptLongest, longest);
        }
        QCOMPARE(shown, transcript);
    }
}

void TestProtocol::inboundResetStartsClean()
{
    // Leaves two things unfinished, a line without its end and a character without its last byte,
    // so that reset() has to clear both the framer and the decoder.
    InboundStream stream;
    QCOMPARE(Utf8::decode(stream.push("1005 TALK Old 0010 \"cut off\xe2\x82").raw),
             u"1005 TALK Old 0010 \"cut off"_s);
    // The reset hands back the two waiting bytes as text, so the raw log can still show them.
    QCOMPARE(stream.reset(), u"â‚"_s);
    const InboundEffects next = stream.push("1005 TALK New 0010 \"hello\"\r\n");
    // Had the half line stayed buffered, the new line would have been joined to it and shown as
    // words of Old.
    QCOMPARE(Utf8::decode(next.transcript), u"New : hello\n"_s);
    QCOMPARE(Utf8::decode(next.raw), u"1005 TALK New 0010 \"hello\"\r\n"_s);
}

// ---- Login ----

void TestProtocol::loginCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("check");

    // The checks go into the table as ints, which the column's type asks for.
    const int ok = int(Login::Check::Ok);
    const int needName = int(Login::Check::NeedUsername);
    const int needPassword = int(Login::Check::NeedPassword);
    QTest::newRow("start-up boxes") << u"Guest"_s << u"Brisk"_s << ok;
    // Four exact spellings may go without a password: Anonymous, anonymous, Guest and guest. The
    // comparison neither ignores case nor trims spaces, as the rows with GUEST and with added
    // spaces show.
    QTest::newRow("Anonymous, no password") << u"Anonymous"_s << QString() << ok;
    QTest::newRow("anonymous, no password") << u"anonymous"_s << QString() << ok;
    QTest::newRow("Guest, no password") << u"Guest"_s << QString() << ok;
    QTest::newRow("guest, no password") << u"guest"_s << QString() << ok;
    QTest::newRow("GUEST is an ordinary name") << u"GUEST"_s << QString() << needPassword;
    QTest::newRow("spaces make an ordinary name") << u" guest"_s << QString() << needPassword;
    QTest::newRow("trailing space too") << u"Guest "_s << QString() << needPassword;
    QTest::newRow("ordinary name, password") << u"Bob"_s << u"pw with spaces"_s << ok;
    QTest::newRow("ordinary name, no password") << u"Bob"_s << QString() << needPassword;
    // With both boxes empty it is the missing name that is reported, so the name is checked first.
    QTest::newRow("no name, no password") << QString() << QString() << needName;
    QTest::newRow("no name, password") << QString() << u"pw"_s << needName;
    // Each box is sent as one line, ended by the CR LF that usernameLine() and passwordLine() add.
    // A line break inside a name would end that line early and send the rest as the next one.
    const int lineBreak = int(Login::Check::LineBreak);
    QTest::newRow("LF in the name") << u"Bob\nHunter2"_s << u"pw"_s << lineBreak;
    QTest::newRow("CR in the password") << u"Bob"_s << u"pw\rx"_s << lineBreak;
    QTest::newRow("CR LF ending a name") << u"Guest\r\n"_s << u"pw"_s << lineBreak;
}

void TestProtocol::loginCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, check);
    QCOMPARE(int(Login::check(name, password)), check);
}

void TestProtocol::loginBytes()
{
    QCOMPARE(Login::preamble(), bytesOf({3, 4, 13, 10, 13, 10}));
    // The leading space is sent as typed.
    QCOMPARE(Login::usernameLine(u" Guest"_s), u" Guest\r\n"_s);
    // An empty password still sends its line end, so the server gets a password line for names
    // that need none.
    QCOMPARE(Login::passwordLine(QString()), u"\r\n"_s);
}

// ---- The user's lines ----

void TestProtocol::emoteRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("emote");

    // The rule is a plain prefix of four characters, "/me" and a space. The space alone is enough,
    // and without it the line is no emote.
    QTest::newRow("/me alone with space") << u"/me "_s << true;
    QTest::newRow("/me text") << u"/me waves"_s << true;
    QTest::newRow("/me without space") << u"/me"_s << false;
    QTest::newRow("capitals") << u"/ME waves"_s << false;
    QTest::newRow("leading space") << u" /me waves"_s << false;
    QTest::newRow("other command") << u"/w Bob hi"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestProtocol::emoteRule()
{
    QFETCH(QString, text);
    QFETCH(bool, emote);
    QCOMPARE(ChatLine::isEmote(text), emote);
}

void TestProtocol::shownText_data()
{
    // "<" stands for an added FSI and ">" for an added PDI around a field, "^" for an added PDF
    // and "|" for an added PDI that closes what a name opens (each written as its mark, which a
    // box shows as the control); the field's own direction controls are written out.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("shownAsName");

    // Hebrew letters alone do not bring an isolate. visible() adds one for direction controls,
    // while the echo tests below expect one for right-to-left text as well.
    const QString plain = u"Ann : hi, \"you\" \u05d0\u05d1 \U0001F600"_s;
    QTest::newRow("plain text unchanged") << plain << plain << plain;
    QTest::newRow("TAB kept") << u"a\tb"_s << u"a\tb"_s << u"a\tb"_s;
    const QString pictures = u"\u2400\u2401\u240d\u240a\u241b\u241f"_s;
    // Each control maps to the picture 0x2400 above it, so 0x1B gives U+241B. The literal's suffix
    // takes the length from the array, so the leading NUL is part of the field.
    QTest::newRow("C0 to control pictures") << u"\0\x01\r\n\x1b\x1f"_s << pictures << pictures;
    QTest::newRow("DEL") << u"\x7f"_s << u"\u2421"_s << u"\u2421"_s;
    const QString replaced = u"\ufffd\ufffd\ufffd\ufffd\ufffd"_s;
    QTest::newRow("C1 and separators") << u"\x80\x85\x9f\u2028\u2029"_s << replaced << replaced;
    // In a text the outer isolate is enough to end the override's reach. In a name the override is
    // closed at once, before the letters, so it cannot reorder them.
    QTest::newRow("override closed off") << u"\u202eabc"_s << u"<\u202eabc>"_s << u"<\u202e^abc>"_s;
    QTest::newRow("closed override still isolated")
        << u"\u202ea\u202c"_s << u"<\u202ea\u202c>"_s << u"<\u202e^a\u202c>"_s;
    // In a text the two isolates left open get a PDI each at the end, and the third closes the
    // outer one. In a name each is closed where it opens.
    QTest::newRow("open isolates each get a PDI")
        << u"\u2067a\u2066b"_s << u"<\u2067a\u2066b>>>"_s << u"<\u2067|a\u2066|b>"_s;
    // In a name the added PDI has already closed the field's isolate, which leaves the field's own
    // PDI with nothing to close. A second isolate in front gives it one, so the outer isolate
    // stays open to the end.
    QTest::newRow("a matched isolate needs none")
        << u"\u2067a\u2069b"_s << u"<\u2067a\u2069b>"_s << u"<<\u2067|a\u2069b>"_s;
    // Without the extra isolate, the field's PDI would close the outer one and the override after
    // it would reach the rest of the line.
    QTest::newRow("a stray PDI gets an isolate to close")
        << u"a\u2069\u202eb"_s << u"<<a\u2069\u202eb>"_s << u"<<a\u2069\u202e^b>"_s;
    QTest::newRow("controls and direction together")
        << u"\u202e\r"_s << u"<\u202e\u240d>"_s << u"<\u202e^\u240d>"_s;
    // The marks of added controls cannot come from the wire: a field's own are stood in for.
    QTest::newRow("a field's own marks of added controls")
        << u"a\uFDD2b\uFDD3c\uFDD4"_s << u"a\uFFFDb\uFFFDc\uFFFD"_s << u"a\uFFFDb\uFFFDc\uFFFD"_s;
    QTest::newRow("a field's own marks beside an override")
        << u"\uFDD3\u202ex"_s << u"<\uFFFD\u202ex>"_s << u"<\uFFFD\u202e^x>"_s;
    // Characters that draw nothing: a name marks each; a text keeps what writing needs.
    QTest::newRow("zero width space, joiners, soft hyphen, grapheme joiner")
        << u"Bob\u200b\u200c\u200d\u00ad\u034f"_s << u"Bob\u200b\u200c\u200d\u00ad\u034f"_s
        << u"Bob\ufffd\ufffd\ufffd\ufffd\ufffd"_s;
    QTest::newRow("direction marks")
        << u"Bob\u200e\u200f\u061c"_s << u"Bob\u200e\u200f\u061c"_s << u"Bob\ufffd\ufffd\ufffd"_s;
    // The last selector, U+E0100, takes two UTF-16 units and still becomes one mark in the name.
    QTest::newRow("variation selectors, Mongolian vowel separator")
        << u"\u2764\ufe0f\u1820\u180e\u1821\u180b\u8fba\U000E0100"_s
        << u"\u2764\ufe0f\u1820\u180e\u1821\u180b\u8fba\U000E0100"_s
        << u"\u2764\ufffd\u1820\ufffd\u1821\ufffd\u8fba\ufffd"_s;
    QTest::newRow("what only hides: word joiner, invisible times, U+FEFF, Khmer vowels")
        << u"B\u2060o\u2062b\ufeff\u17b4\u17b5"_s << u"B\ufffdo\ufffdb\ufffd\ufffd\ufffd"_s
        << u"B\ufffdo\ufffdb\ufffd\ufffd\ufffd"_s;
    QTest::newRow("what only hides: Hangul fillers, annotation, deprecated controls")
        << u"\u3164\uffa0\ufff9a\ufffb\u206a"_s << u"\ufffd\ufffd\ufffda\ufffd\ufffd"_s
        << u"\ufffd\ufffd\ufffda\ufffd\ufffd"_s;
    // Tag characters with no flag before them have no use in writing, so a text marks them as a
    // name does.
    QTest::newRow("tags, beyond the BMP, one mark each")
        << u"Bob\U000E0041\U000E0001x\U0001D173"_s << u"Bob\ufffd\ufffdx\ufffd"_s
        << u"Bob\ufffd\ufffdx\ufffd"_s;
    QTest::newRow("Hangul choseong filler, Arabic number sign")
        << u"\u115f\u1161\u0600\u0661"_s << u"\u115f\u1161\u0600\u0661"_s
        << u"\ufffd\u1161\ufffd\u0661"_s;
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    QTest::newRow("an emoji sequence of joiners")
        << family << family << u"\U0001F468\ufffd\U0001F469\ufffd\U0001F467"_s;
    // A black flag, the tags g, b, e, n, g and the closing tag. A text keeps the sequence, since
    // it draws one flag, and a name marks the six characters after the flag.
    const QString england
        = u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"_s;
    QTest::newRow("the flag of England, tag characters")
        << england << england << u"\U0001F3F4"_s + QString(6, QChar(0xFFFD));
    // The tags include a space, which no region code has, so the sequence is not taken for a flag
    // and all five tags are marked, the closing one too.
    QTest::newRow("a flag's tags that hide words")
        << u"\U0001F3F4\U000E0068\U000E0069\U000E0020\U000E0079\U000E007F"_s
        << u"\U0001F3F4"_s + QString(5, QChar(0xFFFD))
        << u"\U0001F3F4"_s + QString(5, QChar(0xFFFD));
    // Seven letters are more than a region code holds, where England's five pass. Seven tags and
    // their end make eight marks.
    QTest::newRow("a flag's tags too many for a region")
        << u"\U0001F3F4\U000E0061\U000E0062\U000E0063\U000E0064\U000E0065\U000E0066\U000E0067\U000E007F"_s
        << u"\U0001F3F4"_s + QString(8, QChar(0xFFFD))
        << u"\U0001F3F4"_s + QString(8, QChar(0xFFFD));
    QTest::newRow("a flag's tags without their end")
        << u"\U0001F3F4\U000E0067\U000E0062"_s << u"\U0001F3F4\ufffd\ufffd"_s
        << u"\U0001F3F4\ufffd\ufffd"_s;
    QTest::newRow("an override beside a zero width space")
        << u"\u202e\u200bx"_s << u"<\u202e\u200bx>"_s << u"<\u202e^\ufffdx>"_s;
}

void TestProtocol::shownText()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QFETCH(QString, shownAsName);
    // Turns the four signs into the marks they stand for, in the expected strings but not in the
    // field. A row therefore cannot use these signs as ordinary characters.
    for (QString *text : {&shown, &shownAsName}) {
        text->replace(u'<', QChar(DisplayMarks::Isolate));
        text->replace(u'>', QChar(DisplayMarks::PopIsolate));
        text->replace(u'^', QChar(DisplayMarks::PopFormatting));
        text->replace(u'|', QChar(DisplayMarks::PopIsolate));
    }
    QCOMPARE(ShownText::visible(field), shown);
    QCOMPARE(ShownText::visibleName(field), shownAsName);
    // The first five characters are what the caller already had. They must stay as they are, and
    // an added isolate must open after them, not at the start of the string.
    QString inPlace = u"head "_s + field;
    ShownText::makeVisible(inPlace, 5);
    QCOMPARE(inPlace, u"head "_s + shown);
}

void TestProtocol::hiddenCharactersAsUnicodeGivesThem()
{
    // The tables of characters that draw nothing, held against ICU's: every code point.
    UVersionInfo unicode;
    u_getUnicodeVersion(unicode);
    QVERIFY(unicode[0] >= 15); // the tables are Unicode 15's: a later one shows what it added
    // Goes through surrogates and unassigned code points too, so a table range that is one too
    // wide is found as surely as one too narrow.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool ignorable = u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
        const bool format = u_charType(UChar32(c)) == U_FORMAT_CHAR;
        // Fails by hand so that the message names the code point, which a plain comparison inside
        // the loop would not show.
        if (ShownText::isDefaultIgnorable(c) != ignorable || ShownText::isFormat(c) != format)
            QFAIL(qPrintable(u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0'))));
        // The range is tested before the cast, which would drop the high bits: U+1202E would turn
        // into U+202E and pass for an override.
        const bool direction = c <= 0xFFFF && ShownText::isDirectionControl(char16_t(c));
        // Direction controls are format characters too, but a name keeps them and closes them off,
        // so they are left out here.
        QCOMPARE(ShownText::hidesInName(c), (ignorable || format) && !direction);
        // A text marks only what hides in a name, and none of it is let through unseen.
        if (ShownText::hidesInText(c))
            QVERIFY(ShownText::hidesInName(c));
        if (ShownText::hidesInName(c)) {
            const QString one = QStringView(QChar::fromUcs4(c)).toString();
            // needsCare() sees one UTF-16 unit at a time. For U+E0041 that is the high surrogate
            // 0xDB40, so it must answer yes for the first half of a hidden character as well.
            QVERIFY(ShownText::needsCare(one.at(0).unicode()));
            QCOMPARE(ShownText::visibleName(one), u"\ufffd"_s);
            QCOMPARE(ShownText::rawStandIn(c), u'\ufffd');
        }
    }
}

void TestProtocol::outgoingLines()
{
    // Inner quotes go out unescaped, which fits the parser's rule that a text runs to its last
    // quote.
    QCOMPARE(ChatLine::wireLine(u"hi \"you\""_s), u"hi \"you\"\r\n"_s);
    QCOMPARE(ChatLine::wireLine(QString()), u"\r\n"_s);
    // The expected literal is split before the e, which would otherwise be read as a further digit
    // of the hex escape.
    QCOMPARE(ChatLine::wireBytes(u"gr\u00fc\u00dfe \u20ac"_s),
             QByteArray("gr\xc3\xbc\xc3\x9f"
                        "e \xe2\x82\xac\r\n"));
    QCOMPARE(ChatLine::wireBytes(QString()), QByteArray("\r\n"));
}

void TestProtocol::echoOfOnesOwnLine_data()
{
    // The echo of what one sent shows as the transcript shows others' lines: the name first,
    // each field with right-to-left text kept in its place, and nothing in it a control.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("echo");
    const QString hebrew = u"\u05e9\u05dc\u05d5\u05dd"_s;
    // The echo puts the colon straight after the name, since the name typed at login has no
    // trailing space, unlike the "Bob " of a received line.
    QTest::newRow("plain") << u"Guest"_s << u"hi"_s << u"Guest: hi"_s;
    QTest::newRow("nothing typed") << u"Guest"_s << QString() << u"Guest: "_s;
    const QChar isolate(DisplayMarks::Isolate);
    const QChar pop(DisplayMarks::PopIsolate);
    // The isolate closes before the colon, so the colon and the text after it keep their
    // left-to-right place.
    QTest::newRow("a right-to-left name")
        << hebrew << u"hi"_s << isolate + hebrew + pop + u": hi"_s;
    // The digits are inside the isolate with the Hebrew, so they are ordered as part of that text
    // and not of the whole line.
    QTest::newRow("a right-to-left text")
        << u"Guest"_s << hebrew + u" 12"_s << u"Guest: "_s + isolate + hebrew + u" 12"_s + pop;
    QTest::newRow("a control in the text") << u"Guest"_s << u"a\rb"_s << u"Guest: a\u240Db"_s;
}

void TestProtocol::echoOfOnesOwnLine()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, echo);
    // The LF comes from echoUtf8() itself, and the result is bytes ready for the transcript.
    QCOMPARE(ChatLine::echoUtf8(name, text), (echo + u'\n').toUtf8());
}

// Starts the tests with a core application and no GUI, so they run without a display.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
