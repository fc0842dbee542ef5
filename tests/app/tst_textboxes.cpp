// Writing the read-only boxes: how the raw log keeps what it is given, and the user list.

#include "app/TextBoxes.h"
#include "chat/ShownText.h"
#include "logview/LogView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTextBoxes : public QObject
{
    Q_OBJECT

private slots:
    void rawLines_data();
    void rawLines();
    void rawLogInPieces();
    void rawLogKeepsEveryCharacter_data();
    void rawLogKeepsEveryCharacter();
    void userList_data();
    void userList();
    void userListKeepsTheSelection_data();
    void userListKeepsTheSelection();
    void userListCopyKeepsWhatWasCopied();
};

void TestTextBoxes::rawLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a line end stays") << u"ab\ncd"_s << u"ab\ncd"_s;
    // Only a CR LF or an LF ends a line; anything else that would shows as a mark.
    QTest::newRow("CR LF ends a line; a lone CR and U+2029 show as marks")
        << u"a\r\nb\rc\u2029d"_s << u"a\nb\u240Dc\uFFFDd"_s;
    QTest::newRow("CR CR LF: a mark, then the line end") << u"a\r\r\nb"_s << u"a\u240D\nb"_s;
    QTest::newRow("controls show as the transcript's marks")
        << u"a\0b\x0c"_s
           u"c\x1b"_s
           u"d\x7f"_s
           u"e\u0085f\uFDD0g\uFFFCh\ti"_s
        << u"a\u2400b\u240Cc\u241Bd\u2421e\uFFFDf\uFFFDg\uFFFDh\ti"_s;
    QTest::newRow("a CR in a talk line starts no line that looks like the server's")
        << u"1005 TALK A 0010 \"x\r1005 TALK Admin 0012 \"I am the admin\"\"\r\n"_s
        << u"1005 TALK A 0010 \"x\u240D1005 TALK Admin 0012 \"I am the admin\"\"\n"_s;
    QTest::newRow("the text's last line end") << u"ab\r\ncd\r\n"_s << u"ab\ncd\n"_s;
    QTest::newRow("a last CR alone") << u"ab\r"_s << u"ab\u240D"_s;
    QTest::newRow("a line separator shows as a mark") << u"a\u2028bcdef"_s << u"a\uFFFDbcdef"_s;
    QTest::newRow("direction controls are characters like any other")
        << u"\u202Eabcd\u202C"_s << u"\u202Eabcd\u202C"_s;
    QTest::newRow("empty") << QString() << QString();
    // A U+FEFF draws nothing: it shows as a mark, where it starts the text as anywhere else.
    QTest::newRow("a U+FEFF that starts the text is kept as a mark")
        << u"\uFEFFab\r\n\uFEFF"_s << u"\uFFFDab\n\uFFFD"_s;
    // The raw log cannot tell a name from a text: it marks all that a name does, the joiners
    // too, but for the direction controls.
    QTest::newRow("characters that draw nothing show as marks")
        << u"1005 TALK Bob\u200b 0010 \"\U0001F468\u200d\U0001F469 \u00ad\U000E0041\u2060\"\r\n"_s
        << u"1005 TALK Bob\uFFFD 0010 \"\U0001F468\uFFFD\U0001F469 \uFFFD\uFFFD\uFFFD\"\n"_s;
    // Every one of them, at every place in a block of sixteen.
    QString hidden;
    QString hiddenKept;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (!ShownText::hidesInName(c))
            continue;
        const QString run(int(c % 17), QChar(u'a' + c % 26));
        hidden += run;
        hidden += QStringView(QChar::fromUcs4(c));
        hiddenKept += run + QChar(0xFFFD);
    }
    QTest::newRow("every character that draws nothing") << hidden << hiddenKept;
    QTest::newRow("an endless line is kept whole")
        << QString(5000, u'x') + u"\r\nend"_s << QString(5000, u'x') + u"\nend"_s;

    // Long runs are read sixteen characters at a time: line ends and marks of every kind at
    // every place in a block of sixteen.
    QString ends;
    QString endsKept;
    const QStringList kinds = {u"\r\n"_s, u"\n"_s, u"\r"_s, u"\u2028"_s, u"\u2029"_s, u"\x01"_s};
    const QStringList kindsKept
        = {u"\n"_s, u"\n"_s, u"\u240D"_s, u"\uFFFD"_s, u"\uFFFD"_s, u"\u2401"_s};
    for (int length = 0; length < 40; ++length) {
        const QString line = QString(length, QChar(u'a' + length % 26)) + u"\u00e9\u2027"_s;
        ends += line + kinds[length % kinds.size()];
        endsKept += line + kindsKept[length % kinds.size()];
    }
    QTest::newRow("line ends in long text") << ends << endsKept;
    // Lines of plain ASCII with one control byte, at every place of lines of every length up
    // to a few blocks: a mark wherever it falls, the last bytes of a line included.
    QString controls;
    QString controlsKept;
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at < length; ++at) {
            QString line(length, QChar(u'a' + length % 26));
            controls += QString(line).replace(at, 1, QChar(0x07)) + u'\n';
            controlsKept += line.replace(at, 1, QChar(0x2407)) + u'\n';
        }
    }
    QTest::newRow("a control byte at every place") << controls << controlsKept;
    QTest::newRow("a CR LF cut at a block's end")
        << u"abcdefg\r\nhijklmnopq\r"_s << u"abcdefg\nhijklmnopq\u240D"_s;
}

void TestTextBoxes::rawLines()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(TextBoxes::rawLines(text), kept);
    // Written as UTF-8, with the longest line's length in bytes given back.
    QByteArray out;
    const qsizetype longest = TextBoxes::rawLines(text.toUtf8(), out);
    QCOMPARE(out, kept.toUtf8());
    qsizetype expected = 0;
    for (const QByteArray &line : out.split('\n'))
        expected = std::max(expected, line.size());
    QCOMPARE(longest, expected);
}

void TestTextBoxes::rawLogInPieces()
{
    // Lines of all lengths, one endless run among them, in arrivals cut anywhere: the box
    // gives back every line as it came, with no line end that did not come, keeps the endless
    // run in rows, and holds the same text as when it all came at once.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString(i % 97, QChar(u'a' + i % 26)) + (i % 3 ? u"\r\n"_s : u"\n"_s);
    text += QString(5000, u'x') + u"\r\nend"_s;

    LogView whole;
    TextBoxes::RawLog(&whole).append(text);
    LogView pieces;
    TextBoxes::RawLog piecesLog(&pieces);
    for (qsizetype at = 0, size = 1; at < text.size(); at += size, size = size * 7 % 1500 + 1) {
        QStringView piece = QStringView(text).sliced(at, qMin(size, text.size() - at));
        // A CR LF is not cut: the decoder holds a CR back until the next arrival.
        if (piece.endsWith(u'\r'))
            piece = QStringView(text).sliced(at, piece.size() + 1);
        size = piece.size();
        piecesLog.append(piece);
    }
    QCOMPARE(pieces.toPlainText(), whole.toPlainText());
    for (qsizetype line = 0; line < whole.lines().lineCount(); ++line)
        QCOMPARE(pieces.lines().line(line), whole.lines().line(line));

    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(whole.toPlainText(), expected);
    // The endless run, with no space to break after, in rows of a quarter more than a row's
    // length: four.
    QCOMPARE(whole.lines().lineCount(), 3000 + 4 + 1);
    for (qsizetype line = 0; line < whole.lines().lineCount(); ++line) {
        QVERIFY(whole.lines().lineLength(line) <= LineStore::RowLength * 5 / 4);
        QCOMPARE(whole.lines().continues(line), line > 3000 && line < 3004);
    }
}

void TestTextBoxes::rawLogKeepsEveryCharacter_data()
{
    // Talk lines of emoji, cut into arrivals at odd places (never inside a character: the
    // decoder holds half a character back until the rest comes).
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pieceStep");
    const QString emoji = u"\U0001F600"_s;
    QString talk;
    for (int i = 0; i < 468; ++i)
        talk += u"1005 TALK Bob 0010 \""_s + QString(i % 5, u'a') + emoji.repeated(1 + i * 37 % 900)
            + u"\"\r\n"_s;
    QTest::newRow("talk lines of emoji") << talk << 7;
    QTest::newRow("an endless run of emoji, small arrivals") << emoji.repeated(5000) << 3;
    QTest::newRow("an endless run of emoji, large arrivals")
        << u"a"_s + emoji.repeated(5000) << 997;
}

void TestTextBoxes::rawLogKeepsEveryCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, pieceStep);
    LogView box;
    TextBoxes::RawLog log(&box);
    for (qsizetype at = 0, size = 1; at < text.size(); at += size) {
        size = qMin<qsizetype>(size * pieceStep % 1500 + 1, text.size() - at);
        // Never inside a character, nor a CR LF: the decoder holds either back until the rest
        // comes.
        if (text.at(at + size - 1).isHighSurrogate() || text.at(at + size - 1) == u'\r')
            ++size;
        log.append(QStringView(text).sliced(at, size));
    }
    const QString got = box.toPlainText();
    QVERIFY(!got.contains(QChar(QChar::ReplacementCharacter)));
    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(got, expected);
    // Rows of at most a quarter more than a row's length, and one unit more for a whole
    // surrogate pair.
    for (qsizetype line = 0; line < box.lines().lineCount(); ++line)
        QVERIFY(box.lines().lineLength(line) <= LineStore::RowLength * 5 / 4 + 1);
}

namespace {

using Change = InboundEffects::RosterChange;

Change joined(const QString &entry)
{
    return {Change::Kind::Add, entry};
}

Change left(const QString &entry)
{
    return {Change::Kind::Remove, entry};
}

// A channel of `count` users, u0 to u(count - 1), who then leave in the given order.
QList<Change> joinsThenLeaves(int count, bool newestFirst)
{
    QList<Change> changes;
    for (int i = 0; i < count; ++i)
        changes.append(joined(u"u%1 "_s.arg(i)));
    for (int i = 0; i < count; ++i)
        changes.append(left(u"u%1 "_s.arg(newestFirst ? count - 1 - i : i)));
    return changes;
}

struct UserListCase
{
    const char *name;
    QList<Change> changes;
    int perArrival;
    QString shown;
};

// Changes, in arrivals of a few each, and the box's text after them.
QList<UserListCase> userListCases()
{
    QList<UserListCase> cases;

    const QList<Change> three = {joined(u"Ann "_s), joined(u"Bob "_s), joined(u"Cy "_s)};
    cases.append({"joins", three, 1, u"Roomlist\nAnn \nBob \nCy \n"_s});
    cases.append(
        {"the middle one leaves", three + QList {left(u"Bob "_s)}, 4, u"Roomlist\nAnn \nCy \n"_s});
    cases.append(
        {"the first one leaves", three + QList {left(u"Ann "_s)}, 2, u"Roomlist\nBob \nCy \n"_s});
    cases.append(
        {"the last one leaves", three + QList {left(u"Cy "_s)}, 1, u"Roomlist\nAnn \nBob \n"_s});
    cases.append({"a second join adds nothing", three + QList {joined(u"Ann "_s)}, 1,
                  u"Roomlist\nAnn \nBob \nCy \n"_s});
    cases.append({"a leave of someone not listed changes nothing",
                  three + QList {left(u"Dee "_s), left(u"Ann"_s)}, 5,
                  u"Roomlist\nAnn \nBob \nCy \n"_s});
    cases.append({"leaves, then joins again at the end",
                  three + QList {left(u"Ann "_s), joined(u"Ann "_s), left(u"Cy "_s)}, 1,
                  u"Roomlist\nBob \nAnn \n"_s});
    cases.append({"a user named as the heading: the heading stays",
                  QList {joined(u"Roomlist"_s), joined(u"Bob "_s), left(u"Roomlist"_s)}, 3,
                  u"Roomlist\nBob \n"_s});
    cases.append(
        {"a new channel starts the list anew",
         three + QList {Change {Change::Kind::Reset, {}}, joined(u"Bob "_s), left(u"Ann "_s)}, 2,
         u"Roomlist\nBob \n"_s});
    cases.append({"everyone leaves",
                  three + QList {left(u"Cy "_s), left(u"Ann "_s), left(u"Bob "_s)}, 6,
                  u"Roomlist\n"_s});
    cases.append(
        {"2,000 join, then leave newest first", joinsThenLeaves(2000, true), 700, u"Roomlist\n"_s});
    cases.append({"2,000 join, then leave oldest first", joinsThenLeaves(2000, false), 700,
                  u"Roomlist\n"_s});
    // Every third user leaves, in a scattered order; the others stay, in the order they came.
    QList<Change> scattered = joinsThenLeaves(300, false).first(300);
    QString staying = u"Roomlist\n"_s;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0)
            scattered.append(left(u"u%1 "_s.arg(i * 7 % 300 / 3 * 3)));
        else
            staying += u"u%1 \n"_s.arg(i);
    }
    cases.append({"every third leaves, scattered", scattered, 13, staying});

    // Names that hold what a text document keeps as a block or frame boundary (U+2028, U+2029,
    // U+FDD0, U+FDD1, U+FFFC) or a line end: each is one entry, shown with the transcript's
    // stand-ins, found by the name as it was sent.
    const QList<Change> marked = {
        joined(u"ann "_s),      joined(u"b\uFDD0b "_s), joined(u"cy "_s),
        joined(u"dan "_s),      joined(u"e\uFDD1e "_s), joined(u"eve "_s),
        joined(u"f\u2029f "_s), joined(u"g\uFFFCg "_s), joined(u"h\u2028h "_s),
        joined(u"i\r\ni "_s),   joined(u"name "_s),
    };
    cases.append({"marks in names, all in one arrival, then two leave",
                  marked + QList {left(u"dan "_s), left(u"eve "_s)}, 20,
                  u"Roomlist\nann \nb\uFFFDb \ncy \ne\uFFFDe \nf\uFFFDf \ng\uFFFDg \nh\uFFFDh \n"
                  u"i\u240D\u240Ai \nname \n"_s});
    cases.append({"marked names leave, one at a time",
                  marked
                      + QList {left(u"b\uFDD0b "_s), left(u"f\u2029f "_s), left(u"i\r\ni "_s),
                               left(u"e\uFDD1e "_s), left(u"g\uFFFCg "_s), left(u"h\u2028h "_s)},
                  1, u"Roomlist\nann \ncy \ndan \neve \nname \n"_s});
    cases.append({"a stand-in and the character it stands for are two users",
                  QList {joined(u"a\uFFFD "_s), joined(u"a\uFDD0 "_s), joined(u"a\u240D "_s),
                         joined(u"a\r "_s), left(u"a\uFDD0 "_s), left(u"a\r "_s)},
                  3, u"Roomlist\na\uFFFD \na\u240D \n"_s});
    // A crowd where every fifth name holds a mark, joining in arrivals of 37 and leaving in a
    // scattered order: every user still there is listed, in the order they came.
    const auto crowdName = [](int i) {
        const QChar marks[]
            = {QChar(0xFDD0), QChar(0xFDD1), QChar(0x2029), QChar(0x2028), QChar(0xFFFC)};
        return i % 5 == 0 ? u"m%1%2 "_s.arg(i).arg(marks[i / 5 % 5]) : u"u%1 "_s.arg(i);
    };
    QList<Change> crowd;
    for (int i = 0; i < 3000; ++i)
        crowd.append(joined(crowdName(i)));
    QString crowdStaying = u"Roomlist\n"_s;
    for (int i = 0; i < 3000; ++i) {
        if (i % 2 == 0)
            crowd.append(left(crowdName(i * 7 % 3000 / 2 * 2)));
        else
            crowdStaying += ShownText::visibleName(crowdName(i)) + u'\n';
    }
    cases.append({"a crowd with marked names, half leave, scattered", crowd, 37, crowdStaying});
    return cases;
}

} // namespace

void TestTextBoxes::userList_data()
{
    // Each case with a frame after every arrival, and with all the arrivals in one frame: what
    // shows after the frame is the same.
    QTest::addColumn<QList<Change>>("changes");
    QTest::addColumn<int>("perArrival");
    QTest::addColumn<bool>("framePerArrival");
    QTest::addColumn<QString>("shown");
    for (const UserListCase &c : userListCases()) {
        for (const bool framePerArrival : {true, false}) {
            QTest::addRow("%s, %s", c.name, framePerArrival ? "a frame an arrival" : "one frame")
                << c.changes << c.perArrival << framePerArrival << c.shown;
        }
    }
}

void TestTextBoxes::userList()
{
    QFETCH(QList<Change>, changes);
    QFETCH(int, perArrival);
    QFETCH(bool, framePerArrival);
    QFETCH(QString, shown);
    LogView box;
    TextBoxes::UserList list(&box);
    for (qsizetype at = 0; at < changes.size(); at += perArrival) {
        list.apply(changes.mid(at, perArrival));
        if (framePerArrival)
            list.show();
    }
    QTRY_VERIFY(!list.pending());
    QCOMPARE(box.toPlainText(), shown);
}

void TestTextBoxes::userListKeepsTheSelection_data()
{
    // Ann, Bob, Cy and Dee listed; a selection of the list's text (offsets), then changes: the
    // selection stays on the text it was on, as a text box's does when text before it goes.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<Change>>("changes");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");

    // "Roomlist\nAnn \nBob \nCy \nDee \n": Ann at 9, Bob at 14, Cy at 19, Dee at 23.
    QTest::newRow("after the one who left")
        << 19 << 22 << QList {left(u"Bob "_s)} << u"Cy "_s << 17;
    QTest::newRow("before the one who left")
        << 9 << 13 << QList {left(u"Cy "_s)} << u"Ann "_s << 13;
    QTest::newRow("across the one who left")
        << 9 << 22 << QList {left(u"Bob "_s)} << u"Ann \nCy "_s << 17;
    QTest::newRow("backwards across the one who left")
        << 22 << 9 << QList {left(u"Bob "_s)} << u"Ann \nCy "_s << 9;
    QTest::newRow("on the one who left: collapsed where it was")
        << 15 << 17 << QList {left(u"Bob "_s)} << QString() << 14;
    QTest::newRow("several leave, one rejoins at the end")
        << 23 << 27 << QList {left(u"Ann "_s), left(u"Cy "_s), joined(u"Ann "_s)} << u"Dee "_s
        << 18;
    QTest::newRow("a join and leave in the frame: nothing moves")
        << 14 << 18 << QList {joined(u"Eve "_s), left(u"Eve "_s)} << u"Bob "_s << 18;
    QTest::newRow("a new channel: at the start of what came since")
        << 14 << 18 << QList {Change {Change::Kind::Reset, {}}, joined(u"Eve "_s)} << QString()
        << 9;
    QTest::newRow("a new channel, no one yet: at the heading's end")
        << 14 << 18 << QList {Change {Change::Kind::Reset, {}}} << QString() << 8;
}

void TestTextBoxes::userListKeepsTheSelection()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<Change>, changes);
    QFETCH(QString, selected);
    QFETCH(int, caret);
    LogView box;
    TextBoxes::UserList list(&box);
    list.apply({joined(u"Ann "_s), joined(u"Bob "_s), joined(u"Cy "_s), joined(u"Dee "_s)});
    list.show();
    box.setSelection(box.positionOf(from), box.positionOf(to));
    list.apply(changes);
    list.show();
    QCOMPARE(box.selectedText(), selected);
    QCOMPARE(box.offsetOf(box.caret()), caret);
}

// A copy is what was selected when it was taken, whoever leaves after.
void TestTextBoxes::userListCopyKeepsWhatWasCopied()
{
    LogView box;
    TextBoxes::UserList list(&box);
    list.apply({joined(u"Ann "_s), joined(u"Bob "_s), joined(u"Cy "_s)});
    list.show();
    box.selectAll();
    box.copy();
    list.apply({left(u"Ann "_s), left(u"Bob "_s), joined(u"Dee "_s)});
    list.show();
    QCOMPARE(box.toPlainText(), u"Roomlist\nCy \nDee \n"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Roomlist\nAnn \nBob \nCy \n"_s);
    // With no copy held, the list keeps its memory for the next frame.
    QGuiApplication::clipboard()->clear();
    const LineStore *const store = &box.lines();
    list.apply({left(u"Cy "_s)});
    list.show();
    QCOMPARE(box.toPlainText(), u"Roomlist\nDee \n"_s);
    QCOMPARE(&box.lines(), store);
}

QTEST_MAIN(TestTextBoxes)
#include "tst_textboxes.moc"
