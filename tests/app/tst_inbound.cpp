// What the server sends, end to end: bytes from a real TCP server into the raw log, the
// transcript, the user list and the channel label.

#include "app/TextBoxes.h"
#include "support/WindowTestCase.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

using Arrivals = QList<QByteArray>;

// One login as a single stream, mixing lines that change a box with lines that change none: the
// banner, NAME and ERROR lines show only in the raw log, while the CHANNEL, USER, INFO and TALK
// lines leave marks that loginBurst checks. The text is pure ASCII, which lets that test rebuild
// the expected raw log one byte to one character.
const QByteArray LoginBurst
    = "Connection from [127.0.0.1]\r\n\r\nEnter your account name and password.\r\n\r\n"
      "Username: Guest\r\nPassword: \r\n2010 NAME Guest\r\n1007 CHANNEL \"Chat\"\r\n"
      "1001 USER Guest 0010 [CHAT]\r\n1001 USER Ann 0012 [CHAT]\r\n"
      "1019 ERROR \"Hello Guest, welcome!\"\r\n1018 INFO \"There are 2 users here.\"\r\n"
      "1018 INFO \"\"\r\n1005 TALK Ann 0012 \"say \"hi\" back\"\r\n";

} // namespace

// Each test plays the server: it sends bytes, lets the event loop take them in, then compares
// Text2 (transcript), Roomlist (users), Label2 (channel) or Text3 (raw log). Where the cuts
// between arrivals matter, the bytes go through deliver, which sets arrivals apart by waiting on
// Text3; loginBurst and the disconnect test write to the server directly and do their own waiting.
// The transcript, list and label are compared without retry, so a wait has to come first.
class TestInbound : public WindowTestCase
{
    Q_OBJECT

private slots:

    void serverLines_data();
    void serverLines();
    void lineReadsAlikeInBothBoxes_data();
    void lineReadsAlikeInBothBoxes();
    void loginBurst_data();
    void loginBurst();
    void transcriptFollowsItsEnd();
    void halfLineAtCloseIsDroppedAndNextSessionStartsClean();
    void disconnectShowsEverythingReceived();

private:
    // Writes each arrival on its own and waits until the raw log has taken it.
    void deliver(const Arrivals &arrivals);

    // Every test talks to its own server, connected before it starts.
    void initWindowTest() override
    {
        // Replaced rather than reused, so that no bytes or connection of an earlier test reach
        // this one.
        server = std::make_unique<FakeServer>();
        QVERIFY(h->connectTo(*server));
    }
    void cleanupWindowTest() override { server.reset(); }

    std::unique_ptr<FakeServer> server;
};

void TestInbound::deliver(const Arrivals &arrivals)
{
    LogView *raw = h->log("Text3");
    for (const QByteArray &arrival : arrivals) {
        // Counted before the send, so that growth is measured against a log without this arrival.
        // Every arrival must therefore add at least one character: an empty one, or one holding
        // only the first byte of a split character, would run into the timeout.
        const qsizetype before = raw->characterCount();
        server->send(arrival);
        // Wait for the arrival's last byte to show (a held-back byte of a split character
        // shows with the next arrival).
        QVERIFY(QTest::qWaitFor([&] { return raw->characterCount() > before; }));
        // The wait above ends at the first new character. These few milliseconds of event loop let
        // the rest settle and help keep the next arrival out of the same read.
        QTest::qWait(5);
    }
}

void TestInbound::serverLines_data()
{
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("roster");
    QTest::addColumn<QString>("label"); // empty: unchanged

    QTest::newRow("talk") << Arrivals {"1005 TALK Bob 0010 \"hi there\"\r\n"}
                          << u"Bob : hi there\n"_s << u"Roomlist"_s << QString();
    QTest::newRow("whisper") << Arrivals {"1004 WHISPER Ann 0010 \"are you there?\"\r\n"}
                             << u" Ann : (whisper) are you there?\n"_s << u"Roomlist"_s
                             << QString();
    QTest::newRow("info") << Arrivals {"1018 INFO \"No one hears you.\"\r\n"}
                          << u"No one hears you.\n"_s << u"Roomlist"_s << QString();
    // Spacing is part of what is checked: an emote has one space before the name and two after it,
    // and no colon.
    QTest::newRow("emote") << Arrivals {"1023 EMOTE Cid 0010 \"waves\"\r\n"} << u" Cid  waves\n"_s
                           << u"Roomlist"_s << QString();
    QTest::newRow("inner quotes") << Arrivals {"1005 TALK Bob 0010 \"he said \"hi\" twice\"\r\n"}
                                  << u"Bob : he said \"hi\" twice\n"_s << u"Roomlist"_s
                                  << QString();
    // The empty text still makes a line of its own, and the second INFO shows that the line after
    // it is read normally: "\n" and then "next\n".
    QTest::newRow("empty info") << Arrivals {"1018 INFO \"\"\r\n1018 INFO \"next\"\r\n"}
                                << u"\nnext\n"_s << u"Roomlist"_s << QString();
    QTest::newRow("operator talks") << Arrivals {"1005 TALK Op 0002 \"mind the rules\"\r\n"}
                                    << u"Op : mind the rules\n"_s << u"Roomlist"_s << QString();
    // The name holds the same digits as the field after it. Cutting the line at the first "0010"
    // would leave the name as "x".
    QTest::newRow("0010 in a name") << Arrivals {"1005 TALK x0010y 0010 \"hi\"\r\n"}
                                    << u"x0010y : hi\n"_s << u"Roomlist"_s << QString();
    QTest::newRow("no closing quote: raw log only")
        << Arrivals {"1005 TALK Bob 0010 \"open\r\n"} << QString() << u"Roomlist"_s << QString();
    // An empty list is the bare word "Roomlist". The first entry puts the header on its own line,
    // and each entry is the name, a space and a line end.
    QTest::newRow("join and user lines, header on its own line")
        << Arrivals {"1002 JOIN Dee 0010\r\n1001 USER Eve 0012 [CHAT]\r\n"} << QString()
        << u"Roomlist\nDee \nEve \n"_s << QString();
    // Dee is the end of XDee and the start of Deep. Searching the list for "Dee " alone would hit
    // "XDee " first and leave an "X" behind, so the match has to cover a whole entry.
    QTest::newRow("leave takes out the whole entry")
        << Arrivals {"1001 USER XDee 0010\r\n1001 USER Dee 0010\r\n1001 USER Deep 0010\r\n",
                     "1003 LEAVE Dee 0010\r\n"}
        << QString() << u"Roomlist\nXDee \nDeep \n"_s << QString();
    QTest::newRow("leave of an unknown user")
        << Arrivals {"1001 USER Eve 0010\r\n", "1003 LEAVE Zed 0010\r\n"} << QString()
        << u"Roomlist\nEve \n"_s << QString();
    QTest::newRow("a user listed again is listed once")
        << Arrivals {"1001 USER Eve 0010\r\n1002 JOIN Eve 0010\r\n", "1001 USER Eve 0010\r\n"}
        << QString() << u"Roomlist\nEve \n"_s << QString();
    // One LEAVE must undo both the USER and the JOIN. The header keeps its line end afterwards, so
    // an emptied list is "Roomlist\n", not the untouched "Roomlist".
    QTest::newRow("a user listed twice leaves no ghost")
        << Arrivals {"1001 USER Eve 0010\r\n1002 JOIN Eve 0010\r\n", "1003 LEAVE Eve 0010\r\n"}
        << QString() << u"Roomlist\n"_s << QString();
    QTest::newRow("channel") << Arrivals {"1007 CHANNEL \"Lobby Two\"\r\n"} << QString()
                             << u"Roomlist"_s << u"Lobby Two"_s;
    // The second CHANNEL line drops both Guest and Ann. Guest is back only because the new channel
    // lists him again; Ann is not listed, so she must be gone.
    QTest::newRow("channel change resets the list")
        << Arrivals {"1007 CHANNEL \"Chat\"\r\n1001 USER Guest 0010\r\n1001 USER Ann 0010\r\n",
                     "1007 CHANNEL \"Op Vell\"\r\n1001 USER Guest 0002\r\n"}
        << QString() << u"Roomlist\nGuest \n"_s << u"Op Vell"_s;
    QTest::newRow("recognised codes without effect")
        << Arrivals {"1019 ERROR \"x\"\r\n2010 NAME Guest\r\n"} << QString() << u"Roomlist"_s
        << QString();
    // The last line is a well-formed TALK but for its leading space, which is enough to keep it
    // out of the transcript.
    QTest::newRow("unknown code, banner, leading space")
        << Arrivals {"3000 WHO\r\nWelcome!\r\n 1005 TALK a 0010 \"b\"\r\n"} << QString()
        << u"Roomlist"_s << QString();
    // Neither byte is valid UTF-8 where it stands, so both are read as windows-1252: E9 gives é
    // and 80 gives €.
    QTest::newRow("8-bit text") << Arrivals {"1005 TALK J 0010 \"caf\xe9 \x80\"\r\n"}
                                << u"J : café €\n"_s << u"Roomlist"_s << QString();
    // The cuts fall inside two characters: D1 ends the first arrival and 80 opens the second,
    // together р; E2 82 ends the second and AC opens the third, together €.
    QTest::newRow("utf-8 character split across arrivals")
        << Arrivals {"1005 TALK K 0010 \"\xd0\x9f\xd1", "\x80\xd0\xb8\xe2\x82", "\xac\"\r\n"}
        << u"K : При€\n"_s << u"Roomlist"_s << QString();
    // The 102400 bytes have no code and must leave no mark in the transcript. The line end that
    // opens the second arrival closes them off, so the TALK after it starts a fresh line.
    QTest::newRow("100 KiB line without end, then talk")
        << Arrivals {QByteArray(100 * 1024, 'z'), "\r\n1005 TALK Bob 0010 \"still here\"\r\n"}
        << u"Bob : still here\n"_s << u"Roomlist"_s << QString();
    // The last cut parts "\r" from "\n", which must still count as one line end and add no blank
    // line.
    QTest::newRow("line split between arrivals")
        << Arrivals {"1005 TALK Bob", " 0010 \"hi ", "there\"\r", "\n"} << u"Bob : hi there\n"_s
        << u"Roomlist"_s << QString();
}

void TestInbound::serverLines()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(QString, transcript);
    QFETCH(QString, roster);
    QFETCH(QString, label);

    // Read before anything is sent, because an empty label column means that this text must
    // survive.
    const QString labelBefore = h->control<QLabel>("Label2")->text();
    deliver(arrivals);
    QCOMPARE(h->boxText("Text2"), transcript);
    QCOMPARE(h->boxText("Roomlist"), roster);
    QCOMPARE(h->control<QLabel>("Label2")->text(), label.isEmpty() ? labelBefore : label);
    // What a screen reader reads of the label is what it shows.
    QCOMPARE(QAccessible::queryAccessibleInterface(h->control<QLabel>("Label2"))
                 ->text(QAccessible::Name),
             label.isEmpty() ? labelBefore : label);
    // The raw log holds every byte as it came, line ends as the box shows them (and an endless
    // line in pieces).
    QString raw = TextBoxes::rawLines(TextDecoder::decodeLine(arrivals.join()));
    // The expected text is built from all arrivals joined, so the cuts between them must not show.
    // A line separator (U+2028) in it is turned into the "\n" that the box text is compared with.
    raw.replace(QChar::LineSeparator, u'\n');
    QCOMPARE(h->boxText("Text3"), raw);
}

void TestInbound::lineReadsAlikeInBothBoxes_data()
{
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("roster");
    // Written out by hand in each row, unlike in serverLines, so the decoder is not checked
    // against itself.
    QTest::addColumn<QString>("raw");

    // A line reads the same in both boxes, however it arrived, and one byte that is not UTF-8
    // changes only its own character: never the rest of the line, never the name.
    QTest::newRow("cut inside a two-byte character, a stray byte after it")
        << Arrivals {"1005 TALK Bob 0010 \"caf\xc3", "\xa9 and \xe9\"\r\n"}
        << u"Bob : café and é\n"_s << u"Roomlist"_s << u"1005 TALK Bob 0010 \"café and é\"\n"_s;
    QTest::newRow("cut after a two-byte character, a stray byte after it")
        << Arrivals {"1005 TALK Bob 0010 \"caf\xc3\xa9", " and \xe9\"\r\n"}
        << u"Bob : café and é\n"_s << u"Roomlist"_s << u"1005 TALK Bob 0010 \"café and é\"\n"_s;
    // The name spells é as C3 A9 and the text spells it as E9. Falling back to windows-1252 for
    // the whole line would turn the name into "JosÃ©".
    QTest::newRow("a stray byte in the text, utf-8 in the name")
        << Arrivals {"1005 TALK Jos\xc3\xa9 0010 \"caf\xe9\"\r\n"} << u"José : café\n"_s
        << u"Roomlist"_s << u"1005 TALK José 0010 \"café\"\n"_s;
    // The cut comes right after EF, which could also begin a three-byte UTF-8 character. Only the
    // "v" of the next arrival settles that it is a lone ï.
    QTest::newRow("a whole line of windows-1252, cut in two")
        << Arrivals {"1005 TALK J\xf6rg 0010 \"\x93na\xef", "ve\x94 \x80 caf\xe9\"\r\n"}
        << u"Jörg : “naïve” € café\n"_s << u"Roomlist"_s
        << u"1005 TALK Jörg 0010 \"“naïve” € café\"\n"_s;
    QTest::newRow("joining with a stray byte beside a utf-8 name")
        << Arrivals {"1001 USER Jos\xc3\xa9 0010 [CHAT] \xe9\r\n"} << QString()
        << u"Roomlist\nJosé \n"_s << u"1001 USER José 0010 [CHAT] é\n"_s;
}

void TestInbound::lineReadsAlikeInBothBoxes()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(QString, transcript);
    QFETCH(QString, roster);
    QFETCH(QString, raw);

    deliver(arrivals);
    QCOMPARE(h->boxText("Text2"), transcript);
    QCOMPARE(h->boxText("Roomlist"), roster);
    QCOMPARE(h->boxText("Text3"), raw);
}

void TestInbound::loginBurst_data()
{
    QTest::addColumn<bool>("byteByByte");
    QTest::newRow("one write") << false;
    QTest::newRow("one byte at a time") << true;
}

void TestInbound::loginBurst()
{
    QFETCH(bool, byteByByte);

    if (byteByByte) {
        // No waiting between the bytes: TCP may still join some of them, and the result has to be
        // the same however they are grouped.
        for (const char c : LoginBurst)
            server->send(QByteArray(1, c));
    } else {
        server->send(LoginBurst);
    }
    QString raw = QString::fromLatin1(LoginBurst);
    raw.replace(u"\r\n"_s, u"\n"_s);
    // This has to be the first comparison, as it alone retries until the whole burst is in. The
    // ones below look once.
    QTRY_COMPARE(h->boxText("Text3"), raw);
    QCOMPARE(h->control<QLabel>("Label2")->text(), u"Chat"_s);
    QCOMPARE(h->boxText("Roomlist"), u"Roomlist\nGuest \nAnn \n"_s);
    QCOMPARE(h->boxText("Text2"), u"There are 2 users here.\n\nAnn : say \"hi\" back\n"_s);
}

void TestInbound::transcriptFollowsItsEnd()
{
    // Whispers, info and emotes move the caret to the end too, so none lands out of view.
    LogView *transcript = h->log("Text2");
    // Makes the transcript far taller than its view, so that start and end cannot both be visible.
    TextBoxes::append(transcript, QString(300, u'\n'));
    for (const QByteArray &line :
         {QByteArray("1004 WHISPER Ann 0010 \"psst\"\r\n"), QByteArray("1018 INFO \"note\"\r\n"),
          QByteArray("1023 EMOTE Cid 0010 \"waves\"\r\n")}) {
        // Back to the start before each line, with the scroll bar checked at 0; otherwise a line
        // that moved nothing would pass on the position left by the previous one.
        transcript->setCaret({});
        QCOMPARE(transcript->verticalScrollBar()->value(), 0);
        deliver({line});
        QVERIFY(h->caretAtEnd("Text2"));
        QVERIFY(transcript->viewport()->rect().contains(transcript->caretRect()));
    }
    QVERIFY(h->caretAtEnd("Text3"));
}

void TestInbound::halfLineAtCloseIsDroppedAndNextSessionStartsClean()
{
    deliver({"1005 TALK Old 0010 \"never fini"});
    server->client()->disconnectFromHost();
    // The server closed its end, and the window learns of it only through the event loop. The
    // click and the new connection must wait until then.
    QTRY_VERIFY(!h->window->socket()->isConnected());
    h->window->Disconnect_Click();
    QVERIFY(h->connectTo(*server));
    // Had the half line been kept, "shed" would complete it and the transcript would show a line
    // from Old.
    deliver({"shed\"\r\n1005 TALK New 0010 \"fresh\"\r\n"});
    QCOMPARE(h->boxText("Text2"), u"New : fresh\n"_s);
    // The raw log shows every byte, the half line ended where its connection ended.
    QCOMPARE(h->boxText("Text3"),
             u"1005 TALK Old 0010 \"never fini\nshed\"\n1005 TALK New 0010 \"fresh\"\n"_s);
}

void TestInbound::disconnectShowsEverythingReceived()
{
    // Bytes that reached the client but were not yet shown are shown before the socket closes.
    const QByteArray lines = "1005 TALK A 0010 \"one\"\r\n1005 TALK B 0010 \"two\"\r\n";
    server->send(lines);
    // Either state will do: bytes waiting in the socket, or already taken into the raw log. What
    // matters is that they reached the client before the click.
    QTRY_VERIFY(h->window->socket()->bytesAvailable() > 0 || !h->boxText("Text3").isEmpty());
    h->window->Disconnect_Click();
    // Compared at once, with no event loop turn after the click, so the click itself must have
    // read and shown what was waiting.
    QCOMPARE(h->boxText("Text2"), u"A : one\nB : two\n"_s);
}

QTEST_MAIN(TestInbound)
#include "tst_inbound.moc"
