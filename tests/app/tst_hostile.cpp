// What a server that misbehaves can do to the window: every case ends with what the user sees,
// and nothing lost.

#include "app/TextBoxes.h"
#include "chat/ShownText.h"
#include "chat/StreamDecoder.h"
#include "server/ChatServer.h"
#include "support/ProcStatus.h"
#include "support/ScriptedUser.h"
#include "support/WindowTestCase.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextLayout>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// Every message Qt or the program prints, while one is installed.
struct MessageTrap
{
    static inline QStringList messages;
    static inline QtMessageHandler previous = nullptr;

    MessageTrap()
    {
        messages.clear();
        previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
                  if (!QuietOffscreen::isPlatformNoise(m))
                      messages.append(m);
              });
    }
    ~MessageTrap() { qInstallMessageHandler(previous); }
};

enum Fault { Refused, Unresolvable, EmptyHost, ServerFin, ServerRst, UserDisconnect, Silent };

qsizetype openFiles()
{
    return QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size();
}

QString shown(QByteArray raw)
{
    // The raw log as a box shows it: a CR LF or an LF ends a line; any other character that
    // would, or that draws nothing, is shown as its mark.
    QString text = TextDecoder::decodeLine(raw);
    text.replace(u"\r\n"_s, u"\n"_s);
    QString marked;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const char16_t mark = c == u'\n' ? 0 : ShownText::rawStandIn(c);
        if (mark)
            marked += QChar(mark);
        else
            marked += QStringView(text).sliced(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
    return marked;
}

} // namespace

class TestHostile : public WindowTestCase
{
    Q_OBJECT

private slots:

    void strangeBytes_data();
    void strangeBytes();
    void markedNamesInTheUserList();
    void namesThatDrawNothingShowMarks_data();
    void namesThatDrawNothingShowMarks();
    void copiesHoldTheTextAsItCame_data();
    void copiesHoldTheTextAsItCame();
    void endlessLineThenNormalLines();
    void burstInTinyArrivals();
    void burstThenClose();
    void connectionFaults_data();
    void connectionFaults();
    void markupIsText_data();
    void markupIsText();
    void directionControlsStayInTheirField_data();
    void directionControlsStayInTheirField();
    void namesStandFirst_data();
    void namesStandFirst();
    void serverThatNeverReads();
    void thousandSessions();
    void noSecretsNoWarnings();

private:
};

void TestHostile::strangeBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("transcript");

    // One server line is one transcript line: a character that would break or reorder it is
    // shown as a visible mark in its place.
    QTest::newRow("NUL inside a text")
        << QByteArray("1005 TALK A 0010 \"x\0y\"\r\n", 24) << u"A : x\u2400y\n"_s;
    QTest::newRow("NUL between lines")
        << QByteArray("1018 INFO \"a\"\r\n\0\0\r\n1018 INFO \"b\"\r\n", 34) << u"a\nb\n"_s;
    QTest::newRow("bytes 3 and 4")
        << QByteArray("\x03\x04\r\n1005 TALK A 0010 \"\x03\x04\"\r\n") << u"A : \u2403\u2404\n"_s;
    QTest::newRow("other control bytes") << QByteArray("1005 TALK A 0010 \"\x01\x07\x1b[31m\"\r\n")
                                         << u"A : \u2401\u2407\u241b[31m\n"_s;
    QTest::newRow("invalid UTF-8")
        << QByteArray("1005 TALK A 0010 \"\xff\xfe\xc0\xaf\"\r\n") << u"A : ÿþÀ¯\n"_s;
    QTest::newRow("a forged line after CR")
        << QByteArray("1005 TALK A 0010 \"hi\rAdmin : the server restarts now\"\r\n")
        << u"A : hi\u240dAdmin : the server restarts now\n"_s;
    QTest::newRow("a\\rb") << QByteArray("1005 TALK A 0010 \"a\rb\"\r\n") << u"A : a\u240db\n"_s;
    QTest::newRow("a\\u2028b") << QByteArray("1005 TALK A 0010 \"a\xe2\x80\xa8"
                                             "b\"\r\n")
                               << u"A : a\ufffdb\n"_s;
    QTest::newRow("a\\u2029b") << QByteArray("1005 TALK A 0010 \"a\xe2\x80\xa9"
                                             "b\"\r\n")
                               << u"A : a\ufffdb\n"_s;
    QTest::newRow("a\\0b") << QByteArray("1005 TALK A 0010 \"a\0b\"\r\n", 24)
                           << u"A : a\u2400b\n"_s;
    QTest::newRow("a\\x1bb") << QByteArray("1005 TALK A 0010 \"a\x1b"
                                           "b\"\r\n")
                             << u"A : a\u241bb\n"_s;
    QTest::newRow("a text document's marks") << QByteArray("1005 TALK A 0010 \"a\xef\xb7\x90"
                                                           "b\xef\xb7\x91"
                                                           "c\xef\xbf\xbc"
                                                           "d\"\r\n")
                                             << u"A : a\ufffdb\ufffdc\ufffdd\n"_s;
    QTest::newRow("DEL and C1 NEL") << QByteArray("1005 TALK A 0010 \"a\x7f"
                                                  "b\xc2\x85"
                                                  "c\"\r\n")
                                    << u"A : a\u2421b\ufffdc\n"_s;
    QTest::newRow("NEL in an 8-bit line")
        << QByteArray("1005 TALK A 0010 \"caf\xe9\x85\"\r\n") << u"A : café…\n"_s;
    QTest::newRow("undefined 8-bit byte")
        << QByteArray("1005 TALK A 0010 \"\xe9\x81\"\r\n") << u"A : é\ufffd\n"_s;
    QTest::newRow("TAB stays") << QByteArray("1005 TALK A 0010 \"a\tb\"\r\n") << u"A : a\tb\n"_s;
    QTest::newRow("control in a name")
        << QByteArray("1005 TALK A\rB 0010 \"x\"\r\n") << u"A\u240dB : x\n"_s;
    // A name shows every character that draws nothing; a text keeps what writing needs.
    QTest::newRow("a zero width space in a name")
        << QByteArray("1005 TALK Bob\xe2\x80\x8b 0010 \"hi\"\r\n") << u"Bob\ufffd : hi\n"_s;
    QTest::newRow("a tag character in a name")
        << QByteArray("1005 TALK Bob\xf3\xa0\x81\x81 0010 \"hi\"\r\n") << u"Bob\ufffd : hi\n"_s;
    QTest::newRow("U+FEFF, a soft hyphen and a word joiner in a name")
        << QByteArray("1005 TALK B\xef\xbb\xbfo\xc2\xad"
                      "b\xe2\x81\xa0 0010 \"hi\"\r\n")
        << u"B\ufffdo\ufffdb\ufffd : hi\n"_s;
    QTest::newRow("an emoji sequence of joiners in a text")
        << QByteArray("1005 TALK A 0010 \"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\"\r\n")
        << u"A : \U0001F468\u200D\U0001F469\n"_s;
    QTest::newRow("tag characters hidden in a text")
        << QByteArray("1005 TALK A 0010 \"hi\xf3\xa0\x81\xa8\xf3\xa0\x81\xa9\"\r\n")
        << u"A : hi\ufffd\ufffd\n"_s;
    QTest::newRow("lone CR between lines") << QByteArray("1018 INFO \"a\"\r\r1018 INFO \"b\"\r\n")
                                           << u"a\"\u240d\u240d1018 INFO \"b\n"_s;
    QTest::newRow("LF without CR")
        << QByteArray("1018 INFO \"a\"\n1018 INFO \"b\"\n") << u"a\nb\n"_s;
    QTest::newRow("CR CR LF") << QByteArray("1018 INFO \"a\"\r\r\n1018 INFO \"b\"\r\r\n")
                              << u"a\nb\n"_s;
}

void TestHostile::strangeBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, transcript);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send(bytes);
    QTRY_COMPARE(h->boxText("Text3"), shown(bytes));
    QCOMPARE(h->boxText("Text2"), transcript);
    QCOMPARE(h->boxText("Roomlist"), u"Roomlist"_s);
}

void TestHostile::markedNamesInTheUserList()
{
    // Eight users join in one arrival, one name holding U+FDD0 (a text document's frame mark);
    // two others leave. The list is exactly what the joins and leaves leave.
    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send("1002 JOIN ann 0010\r\n1002 JOIN bob 0010\r\n1002 JOIN c\xef\xb7\x90y 0010\r\n"
                "1002 JOIN dan 0010\r\n1002 JOIN eve 0010\r\n1002 JOIN f\xef\xb7\x91x 0010\r\n"
                "1002 JOIN gus 0010\r\n1002 JOIN name 0010\r\n");
    server.send("1003 LEAVE dan 0010\r\n1003 LEAVE eve 0010\r\n");
    QTRY_VERIFY(h->boxText("Text3").endsWith(u"LEAVE eve 0010\n"_s));
    QCOMPARE(h->boxText("Roomlist"),
             u"Roomlist\nann \nbob \nc\ufffdy \nf\ufffdx \ngus \nname \n"_s);
    server.send("1003 LEAVE c\xef\xb7\x90y 0010\r\n1003 LEAVE name 0010\r\n");
    QTRY_COMPARE(h->boxText("Roomlist"), u"Roomlist\nann \nbob \nf\ufffdx \ngus \n"_s);
}

void TestHostile::namesThatDrawNothingShowMarks_data()
{
    // A name (as UTF-8) that differs from "Bob" by characters that draw nothing, and how the
    // user list and the channel's label show it.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero width space") << QByteArray("Bob\xe2\x80\x8b") << u"Bob\ufffd"_s;
    QTest::newRow("zero width joiner and non-joiner") << QByteArray("B\xe2\x80\x8do\xe2\x80\x8c"
                                                                    "b")
                                                      << u"B\ufffdo\ufffdb"_s;
    QTest::newRow("right-to-left mark and Arabic letter mark")
        << QByteArray("Bob\xe2\x80\x8f\xd8\x9c") << u"Bob\ufffd\ufffd"_s;
    QTest::newRow("U+FEFF, soft hyphen, grapheme joiner") << QByteArray("B\xef\xbb\xbfo\xc2\xad"
                                                                        "b\xcd\x8f")
                                                          << u"B\ufffdo\ufffdb\ufffd"_s;
    QTest::newRow("word joiner, invisible times, Mongolian vowel separator, Khmer vowel")
        << QByteArray("Bob\xe2\x81\xa0\xe2\x81\xa2\xe1\xa0\x8e\xe1\x9e\xb4")
        << u"Bob\ufffd\ufffd\ufffd\ufffd"_s;
    QTest::newRow("a tag character") << QByteArray("Bob\xf3\xa0\x81\x81") << u"Bob\ufffd"_s;
}

void TestHostile::namesThatDrawNothingShowMarks()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send("1007 CHANNEL \"" + name + "\"\r\n1002 JOIN Bob 0010\r\n1002 JOIN " + name
                + " 0010\r\n1005 TALK " + name + " 0010 \"hi\"\r\n");
    QTRY_COMPARE(h->boxText("Text2"), shown + u" : hi\n"_s);
    QCOMPARE(h->boxText("Roomlist"), u"Roomlist\nBob \n"_s + shown + u" \n"_s);
    QCOMPARE(h->control<QLabel>("Label2")->text(), shown);
    // The one who leaves is the one whose name came, marks and all.
    server.send("1003 LEAVE " + name + " 0010\r\n");
    QTRY_COMPARE(h->boxText("Roomlist"), u"Roomlist\nBob \n"_s);
}

namespace {

// What Select All and Copy in the box put on the clipboard, as a paste reads it.
QString copyAll(LogView *box)
{
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

} // namespace

void TestHostile::copiesHoldTheTextAsItCame_data()
{
    // What the server sends, the transcript as it shows it (with the direction controls the
    // window adds so that fields keep their places), and a copy of it: the text as it came,
    // without them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copied");
    QTest::newRow("a right-to-left name")
        << QByteArray("1005 TALK \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 0010 \"hi\"\r\n")
        << u"\u2068\u05e9\u05dc\u05d5\u05dd\u2069 : hi\n"_s << u"\u05e9\u05dc\u05d5\u05dd : hi\n"_s;
    QTest::newRow("an override in a name")
        << QByteArray("1005 TALK \xe2\x80\xae"
                      "nimdA 0010 \"hello\"\r\n")
        << u"\u2068\u202e\u202cnimdA \u2069: hello\n"_s << u"\u202enimdA : hello\n"_s;
    QTest::newRow("the marks of added controls sent by the server")
        << QByteArray("1005 TALK A 0010 \"a\xef\xb7\x92"
                      "b\"\r\n")
        << u"A : a\ufffdb\n"_s << u"A : a\ufffdb\n"_s;
}

void TestHostile::copiesHoldTheTextAsItCame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, copied);
    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send(bytes);
    QTRY_COMPARE(h->boxText("Text2"), shown);
    QCOMPARE(copyAll(h->log("Text2")), copied);
    QCOMPARE(QString::fromUtf8(
                 QGuiApplication::clipboard()->mimeData()->data(u"text/plain;charset=utf-8"_s)),
             copied);
}

void TestHostile::endlessLineThenNormalLines()
{
    FakeServer server;
    QVERIFY(h->connectTo(server));
    const QByteArray endless(10 * 1024 * 1024, 'x');
    server.send(endless);
    QTRY_VERIFY_WITH_TIMEOUT(h->window->socket()->bytesAvailable() == 0
                                 && h->log("Text3")->characterCount() > endless.size(),
                             60000);
    // Parsing keeps nothing of it beyond the line bound.
    QVERIFY(h->window->inbound().framer().pending().size() <= LineFramer::DefaultMaxLine);
    server.send("\r\n1005 TALK Bob 0010 \"still here\"\r\n");
    // The 10 MB before it is taken first, a slice at a time: on a loaded machine that takes more
    // than QTRY's five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(h->boxText("Text2"), u"Bob : still here\n"_s, 60000);
    // The raw log holds it as it came, with no line end that did not come: in the box, and in
    // a copy of all of it.
    const QString came = QString::fromLatin1(endless) + u"\n1005 TALK Bob 0010 \"still here\"\n"_s;
    QCOMPARE(h->boxText("Text3"), came);
    QCOMPARE(copyAll(h->log("Text3")), came);
    QCOMPARE(h->window->inbound().framer().pending().size(), 0);
}

void TestHostile::burstInTinyArrivals()
{
    // The same burst, once whole and once a byte at a time, 100,000 bytes in all: the same
    // boxes.
    QByteArray burst;
    int talks = 0;
    for (int i = 0; burst.size() < 100000; ++i, ++talks) {
        burst += "1002 JOIN u" + QByteArray::number(i) + " 0010 [CHAT]\r\n";
        burst += "1005 TALK u" + QByteArray::number(i) + " 0010 \"caf\xc3\xa9 \""
            + QByteArray::number(i) + "\"\"\r\n";
        burst += "1003 LEAVE u" + QByteArray::number(i) + " 0010\r\n";
    }
    FakeServer whole;
    QVERIFY(h->connectTo(whole));
    whole.send(burst);
    QTRY_COMPARE(h->log("Text3")->characterCount() - 1, shown(burst).size());
    const QString text2 = h->boxText("Text2");
    const QString text3 = h->boxText("Text3");
    QCOMPARE(h->boxText("Roomlist"), u"Roomlist\n"_s);
    QVERIFY(text2.endsWith(u"café \""_s + QString::number(talks - 1) + u"\"\n"_s));

    WindowHarness second;
    FakeServer trickle;
    QVERIFY(second.connectTo(trickle));
    QTcpSocket *peer = trickle.client();
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (const char c : burst) {
        peer->write(&c, 1);
        peer->flush();
        // Let the window take each byte as it comes, most of them one by one.
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(second.log("Text3")->characterCount() - 1, shown(burst).size());
    QCOMPARE(second.boxText("Text2"), text2);
    QCOMPARE(second.boxText("Text3"), text3);
    QCOMPARE(second.boxText("Roomlist"), u"Roomlist\n"_s);
}

void TestHostile::burstThenClose()
{
    // More than one slice arrives and the server closes at once: all of it is still shown.
    FakeServer server;
    QVERIFY(h->connectTo(server));
    QByteArray burst;
    for (int i = 0; burst.size() < 300000; ++i)
        burst += "1005 TALK u 0010 \"" + QByteArray::number(i) + "\"\r\n";
    burst += "1005 TALK u 0010 \"last\"\r\n";
    server.send(burst);
    server.client()->disconnectFromHost();
    QTRY_VERIFY(h->boxText("Text2").endsWith(u"u : last\n"_s));
    QCOMPARE(h->boxText("Text3"), shown(burst));
    QTRY_VERIFY(h->isOffline());
}

void TestHostile::connectionFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("serverSends"); // before it ends the connection
    QTest::addColumn<QString>("transcript");

    QTest::newRow("refused") << int(Refused) << QByteArray() << QString();
    QTest::newRow("unresolvable host") << int(Unresolvable) << QByteArray() << QString();
    QTest::newRow("empty host") << int(EmptyHost) << QByteArray() << QString();
    QTest::newRow("server FIN after login")
        << int(ServerFin) << QByteArray("1005 TALK A 0010 \"bye\"\r\n") << u"A : bye\n"_s;
    QTest::newRow("server RST") << int(ServerRst) << QByteArray("1005 TALK A 0010 \"bye\"\r\n")
                                << u"A : bye\n"_s;
    QTest::newRow("close in the middle of a line")
        << int(ServerFin) << QByteArray("1005 TALK A 0010 \"half a li") << QString();
    QTest::newRow("reset in the middle of a line")
        << int(ServerRst) << QByteArray("1005 TALK Bob 0010 \"hal") << QString();
    QTest::newRow("Disconnect in the middle of a line")
        << int(UserDisconnect) << QByteArray("1005 TALK Bob 0010 \"hal") << QString();
    QTest::newRow("close after half a character")
        << int(ServerFin) << QByteArray("1005 TALK A 0010 \"caf\xc3") << QString();
    QTest::newRow("reset after a CR")
        << int(ServerRst) << QByteArray("1005 TALK A 0010 \"bye\"\r") << QString();
    QTest::newRow("accepts, never answers") << int(Silent) << QByteArray() << QString();
}

void TestHostile::connectionFaults()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, serverSends);
    QFETCH(QString, transcript);

    MessageTrap trap;
    FakeServer server;
    const QString host = fault == Refused ? FakeServer::nextAddress().toString()
        : fault == Unresolvable           ? u"no-such-host.invalid"_s
        : fault == EmptyHost              ? QString()
                                          : server.host();
    h->connectByButton(host);
    QVERIFY(h->isOnline());
    const bool connects
        = fault == ServerFin || fault == ServerRst || fault == UserDisconnect || fault == Silent;
    if (connects) {
        QVERIFY(server.waitForClient());
        QVERIFY(waitUntil([&] { return h->window->socket()->isConnected(); }));
        h->window->Login_Click();
        QVERIFY(server.waitForBytes(6));
    }
    if (fault == Silent) {
        // Nothing wrong with the connection: it stays, and takes what the user sends.
        QTest::qWait(100);
        QVERIFY(h->isOnline());
        h->window->Send_Click();
        QCOMPARE(h->boxText("Text2"), u"Guest: Data to Send.\n"_s);
        h->window->Disconnect_Click();
        QVERIFY(server.waitForDisconnect());
        transcript = h->boxText("Text2");
    }
    if (connects && fault != Silent) {
        server.send(serverSends);
        // All of it but what waits for the next byte (a split character, a CR).
        QTRY_COMPARE(h->boxText("Text3"),
                     shown(serverSends.chopped(StreamDecoder::heldBackTail(serverSends))));
        if (fault == UserDisconnect) {
            h->window->Disconnect_Click();
        } else if (fault == ServerRst) {
            // Closing with a zero linger time resets the connection.
            const linger reset {1, 0};
            setsockopt(int(server.client()->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                       sizeof reset);
            server.client()->abort();
        } else {
            server.client()->disconnectFromHost();
        }
    }
    // The buttons follow the connection as it is, and nothing else says so.
    QTRY_VERIFY(h->isOffline());
    QVERIFY(h->window->socket()->isClosed());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(h->boxText("Text2"), transcript);
    // Every byte that came, and a line end where the connection ended a line that had none.
    const QString rawLog = serverSends.isEmpty() || serverSends.endsWith('\n')
        ? shown(serverSends)
        : shown(serverSends) + u'\n';
    QCOMPARE(h->boxText("Text3"), rawLog);

    // Offline, every send is refused silently.
    h->window->Login_Click();
    h->window->Send_Click();
    h->window->Timer1_Timer();
    QCOMPARE(h->boxText("Text2"), transcript);

    // The next connection starts clean: no half line is glued to its first line, in either box.
    FakeServer next;
    QVERIFY(h->connectTo(next));
    next.send("1005 TALK B 0010 \"fresh\"\r\n");
    QTRY_COMPARE(h->boxText("Text2"), transcript + u"B : fresh\n"_s);
    QCOMPARE(h->boxText("Text3"), rawLog + u"1005 TALK B 0010 \"fresh\"\n"_s);
    QCOMPARE(trap.messages, QStringList());
}

void TestHostile::markupIsText_data()
{
    QTest::addColumn<QByteArray>("channel");

    QByteArray nested;
    for (int i = 0; i < 40; ++i)
        nested += "<table><tr><td>";
    QTest::newRow("bold") << QByteArray("<b>x</b>");
    QTest::newRow("entity") << QByteArray("a&lt;b");
    QTest::newRow("font") << QByteArray("<font size=7 color=red>BIG</font>");
    QTest::newRow("40 nested tables") << nested + "x";
    QTest::newRow("endless image") << QByteArray("<img src='/dev/zero'>");
    QTest::newRow("local image") << QByteArray(
        "<img src=/usr/share/icons/hicolor/48x48/apps/x.png>");
    QTest::newRow("link to a local file") << QByteArray("<a href=file:///etc/passwd>x</a>");
}

void TestHostile::markupIsText()
{
    QFETCH(QByteArray, channel);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send("1007 CHANNEL \"" + channel + "\"\r\n1005 TALK A 0010 \"after\"\r\n");
    QTRY_COMPARE(h->boxText("Text2"), u"A : after\n"_s);
    auto *label = h->control<QLabel>("Label2");
    const QString text = QString::fromLatin1(channel);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Drawn as the very characters: as wide as they are, and painted at once.
    QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(text));
    QVERIFY(!label->grab().isNull());
}

namespace {

// True when the characters from `from` to `to` stand left to right on screen, each right of
// the one before and all of them right of whatever comes before them in the paragraph, as the
// box lays out the paragraph that holds them.
bool readsLeftToRight(const QString &paragraph, const QFont &font, const QTextOption &option,
                      qsizetype from, qsizetype to)
{
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1e6);
    layout.endLayout();
    const auto x = [&layout](qsizetype at) {
        return layout.lineForTextPosition(int(at)).cursorToX(int(at));
    };
    const int line = layout.lineForTextPosition(int(from)).lineNumber();
    for (qsizetype at = 0; at < from; ++at) {
        if (layout.lineForTextPosition(int(at)).lineNumber() == line && x(at) > x(from))
            return false;
    }
    for (qsizetype at = from; at < to; ++at) {
        if (!(x(at) < x(at + 1)))
            return false;
    }
    return true;
}

} // namespace

void TestHostile::directionControlsStayInTheirField_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("later"); // text after the field, that must read left to right

    // U+202E RLO, U+202B RLE, U+2067 RLI, U+2069 PDI.
    QTest::newRow("override in a talker's name")
        << QByteArrayList {"1005 TALK \xe2\x80\xaenimdA 0010 \"hello there\"\r\n"} << u"Text2"_s
        << u"hello there"_s;
    // Hebrew letters in the name: left open, the embedding or isolate would show the text
    // that follows to the left of the name.
    QTest::newRow("embedding in a whisperer's name")
        << QByteArrayList {"1004 WHISPER \xe2\x80\xab\xd7\x90\xd7\x91 0010 \"see you\"\r\n"}
        << u"Text2"_s << u"(whisper) see you"_s;
    QTest::newRow("isolate left open in an emote")
        << QByteArrayList {"1023 EMOTE \xe2\x81\xa7\xd7\x90\xd7\x91 0010 \"waves back\"\r\n"}
        << u"Text2"_s << u"waves back"_s;
    QTest::newRow("stray PDI before an override")
        << QByteArrayList {"1005 TALK \xe2\x81\xa9\xe2\x80\xaeX 0010 \"hello there\"\r\n"}
        << u"Text2"_s << u"hello there"_s;
    // A name reads in the order of its own characters: "nimdA", never "Admin".
    QTest::newRow("override in a listed name")
        << QByteArrayList {"1001 USER \xe2\x80\xaenimdA 0010 [CHAT]\r\n"} << u"Roomlist"_s
        << u"nimdA "_s;
    QTest::newRow("override in a talker's name, the name itself")
        << QByteArrayList {"1005 TALK \xe2\x80\xaenimdA 0010 \"hi\"\r\n"} << u"Text2"_s
        << u"nimdA"_s;
    QTest::newRow("override in one raw-log line, the next line")
        << QByteArrayList {"2000 \xe2\x80\xae override\r\n1018 INFO \"hello there\"\r\n"}
        << u"Text3"_s << u"1018 INFO \"hello there\""_s;
    QTest::newRow("override in a raw-log line split between arrivals")
        << QByteArrayList {"2000 \xe2\x80\xae over", "ride\r\n1018 INFO \"hello there\"\r\n"}
        << u"Text3"_s << u"1018 INFO \"hello there\""_s;
}

void TestHostile::directionControlsStayInTheirField()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QString, box);
    QFETCH(QString, later);

    FakeServer server;
    QVERIFY(h->connectTo(server));
    for (const QByteArray &arrival : arrivals) {
        server.send(arrival);
        QTRY_VERIFY(h->boxText("Text3").endsWith(shown(arrival).section(u'\n', -2)));
    }
    const QByteArray name = box.toLatin1();
    QTRY_VERIFY(h->boxText(name).contains(later));
    // The line that holds the text, as the box lays it out.
    const LogView *log = h->log(name);
    qsizetype line = log->lines().lineCount() - 1;
    while (!DisplayMarks::shown(log->lines().line(line)).contains(later))
        --line;
    const QString paragraph = DisplayMarks::shown(log->lines().line(line));
    const QFont font = log->font();
    const QTextOption option = LogView::textOption();
    const qsizetype from = paragraph.lastIndexOf(later);
    QVERIFY2(readsLeftToRight(paragraph, font, option, from, from + later.size()),
             qPrintable(paragraph));
}

void TestHostile::namesStandFirst_data()
{
    // A transcript line as the server sends it, the name and the text as they show.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QByteArray alef = "\xd7\x90";
    const QByteArray shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
    QTest::newRow("right-to-left name, left-to-right text")
        << "1005 TALK " + alef + " 0010 \"Alice: my password is in the topic\"\r\n"
        << u"\u05d0"_s << u"Alice: my password is in the topic"_s;
    QTest::newRow("left-to-right name, right-to-left text")
        << "1005 TALK Bob 0010 \"" + shalom + " " + shalom + "\"\r\n"
        << u"Bob"_s << u"\u05e9\u05dc\u05d5\u05dd \u05e9\u05dc\u05d5\u05dd"_s;
    QTest::newRow("both right to left")
        << "1005 TALK " + alef + alef + " 0010 \"" + shalom + "\"\r\n"
        << u"\u05d0\u05d0"_s << u"\u05e9\u05dc\u05d5\u05dd"_s;
    QTest::newRow("digits at the fields' edges") << "1005 TALK " + alef + "1 0010 \"2 " + shalom
            + " 3\"\r\n" << u"\u05d01"_s << u"2 \u05e9\u05dc\u05d5\u05dd 3"_s;
    QTest::newRow("digits alone after a right-to-left name") << "1005 TALK " + alef
            + " 0010 \"123 456\"\r\n" << u"\u05d0"_s << u"123 456"_s;
    QTest::newRow("neutral characters at the fields' edges") << "1005 TALK " + alef + "! 0010 \"!"
            + shalom + "?\"\r\n" << u"\u05d0!"_s << u"!\u05e9\u05dc\u05d5\u05dd?"_s;
    QTest::newRow("a right-to-left whisperer")
        << "1004 WHISPER " + alef + " 0010 \"Bob: see you\"\r\n"
        << u"\u05d0"_s << u"Bob: see you"_s;
    QTest::newRow("a right-to-left emote") << "1023 EMOTE " + alef + alef + " 0010 \"" + shalom
            + "\"\r\n" << u"\u05d0\u05d0"_s << u"\u05e9\u05dc\u05d5\u05dd"_s;
}

void TestHostile::namesStandFirst()
{
    // The name field is first, from the left margin; all of the text stands to its right, in
    // its own direction.
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(QString, text);
    FakeServer server;
    QVERIFY(h->connectTo(server));
    server.send(line);
    QTRY_VERIFY(h->boxText("Text2").contains(text));
    auto *log = const_cast<LogView *>(h->log("Text2"));
    const qsizetype index = log->lines().lineCount() - 2;
    const QString shownLine = DisplayMarks::shown(log->lines().line(index));
    const qsizetype nameAt = shownLine.indexOf(name);
    const qsizetype textAt = shownLine.lastIndexOf(text);
    QVERIFY2(nameAt >= 0 && textAt > nameAt, qPrintable(shownLine));
    const auto span = [&](qsizetype from, qsizetype count) {
        QRect all;
        for (qsizetype column = from; column < from + count; ++column)
            all |= log->characterRect({index, column});
        return all;
    };
    const QRect nameSpan = span(nameAt, name.size());
    const QRect textSpan = span(textAt, text.size());
    QVERIFY(!nameSpan.isNull() && !textSpan.isNull());
    // Before the name, only what the line starts with (a space, the isolate's mark), from the
    // margin on.
    QVERIFY(QString(shownLine.left(nameAt)).remove(u' ').remove(QChar(0x2068)).isEmpty());
    QCOMPARE(log->characterRect({index, 0}).left(), LogView::Margin);
    for (qsizetype column = 0; column < nameAt; ++column)
        QVERIFY(log->characterRect({index, column}).left() <= nameSpan.left());
    QVERIFY2(nameSpan.right() < textSpan.left(), qPrintable(shownLine));
}

void TestHostile::serverThatNeverReads()
{
    // A server that takes the connection and never reads: the kernel holds a few megabytes,
    // then nothing more goes.
    const QHostAddress address = FakeServer::nextAddress();
    QTcpServer stalled;
    QVERIFY(stalled.listen(address, 6112));
    stalled.pauseAccepting();
    const qsizetype filesBefore = openFiles();
    h->connectByButton(address.toString());
    QTRY_VERIFY(h->window->socket()->isConnected());

    const QString line(128 * 1024, u'x');
    int sent = 0;
    for (; sent < 1000; ++sent) {
        h->input("Text1")->setText(line);
        h->window->Send_Click();
        if (!h->input("Text1")->text().isEmpty())
            break;
        QVERIFY(h->window->socket()->bytesToWrite()
                <= ChatSocket::MaxPendingWrite + line.size() + 2);
    }
    // Refused: the text stays to be sent, and nothing is echoed for it.
    QVERIFY(sent > 0 && sent < 1000);
    QCOMPARE(h->input("Text1")->text(), line);
    QCOMPARE(h->boxText("Text2").count(u'\n'), sent);
    h->window->Timer1_Timer();
    QCOMPARE(h->boxText("Text2").count(u'\n'), sent);

    // Disconnect closes at once, drops what waits, and lets the descriptor go.
    h->window->Disconnect_Click();
    QVERIFY(h->isOffline());
    QCOMPARE(h->window->socket()->bytesToWrite(), 0);
    QVERIFY(openFiles() <= filesBefore);
}

void TestHostile::thousandSessions()
{
    const QHostAddress address = FakeServer::nextAddress();
    ChatServer server;
    QVERIFY(server.listen(address, 6112));

    const auto cycle = [&] {
        // Main > Connect needs the default host; the button with an address is the same road.
        h->connectByButton(address.toString());
        QVERIFY(waitUntil([&] { return h->window->socket()->isConnected(); }));
        h->window->Login_Click();
        QVERIFY(waitUntil([&] { return h->control<QLabel>("Label2")->text() == u"Chat"_s; }));
        h->window->Disconnect_Click();
        h->control<QLabel>("Label2")->setText(QString());
        QVERIFY(waitUntil([&] { return server.clientCount() == 0; }));
    };
    for (int i = 0; i < 50; ++i)
        cycle();
    const qsizetype filesBefore = openFiles();
    const qint64 memoryBefore = procStatusKb("VmRSS");
    const qsizetype textBefore
        = h->log("Text3")->characterCount() + h->log("Text2")->characterCount();
    for (int i = 0; i < 1000; ++i) {
        cycle();
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(openFiles() <= filesBefore);
    const qsizetype textGrowth
        = h->log("Text3")->characterCount() + h->log("Text2")->characterCount() - textBefore;
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing here;
    // LeakSanitizer checks this build for leaks instead.
    Q_UNUSED(textGrowth);
    Q_UNUSED(memoryBefore);
#else
    // What the boxes hold (two bytes a character, and the document's own records for each
    // line) is allowed to grow; beyond that, 16 MiB is far more than any leak per session
    // would stay under.
    const qint64 growthKb = procStatusKb("VmRSS") - memoryBefore;
    QVERIFY2(growthKb < (textGrowth * 2 * 8) / 1024 + 16 * 1024,
             qPrintable(u"grew %1 KiB for %2 characters"_s.arg(growthKb).arg(textGrowth)));
#endif
}

void TestHostile::noSecretsNoWarnings()
{
    MessageTrap trap;
    const QString password = u"s3cret-Pa55"_s;
    h->edit("Username")->setText(u"Bob"_s);
    h->edit("Password")->setText(password);

    // Every operation the socket refuses, in every state: silent.
    h->window->mnulogin_Click();
    h->window->Send_Click();
    h->window->Timer1_Timer();
    h->window->mnuDisconnect_Click();
    h->window->mnuDisconnect_Click();

    const QHostAddress address = FakeServer::nextAddress();
    ChatServer server;
    QVERIFY(server.listen(address, 6112));
    h->connectByButton(address.toString());
    h->window->Login_Click(); // still connecting: refused
    h->window->Send_Click();
    QTRY_VERIFY(h->window->socket()->isConnected());
    h->window->mnuconnect_Click(); // already connected: refused
    h->window->Login_Click();
    QTRY_COMPARE(h->control<QLabel>("Label2")->text(), u"Chat"_s);
    h->window->Disconnect_Click();
    h->window->Disconnect_Click();
    h->window->Send_Click();

    for (const char *name : {"Text1", "Text2", "Text3", "Roomlist", "Idletxt", "Username"}) {
        QWidget *box = h->control(name);
        const QString text = qobject_cast<QLineEdit *>(box) ? static_cast<QLineEdit *>(box)->text()
            : qobject_cast<InputLine *>(box)                ? static_cast<InputLine *>(box)->text()
                                                            : h->boxText(name);
        QVERIFY2(!text.contains(password), name);
    }
    QVERIFY(!h->control<QLabel>("Label2")->text().contains(password));
    QVERIFY(!h->edit("Password")->displayText().contains(password));
    QCOMPARE(trap.messages, QStringList());
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
