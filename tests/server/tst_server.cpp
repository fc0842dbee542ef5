// vellbot-server's behaviour, seen from plain TCP clients, and its sessions, quotas and address
// counts driven directly.

#include "server/ChatServer.h"
#include "support/FakeServer.h"
#include "support/LoginBytes.h"
#include "support/ScriptedUser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <array>
#include <sys/resource.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginDialogue();
    void loginFailure_data();
    void loginFailure();
    void lookalikeNames_data();
    void lookalikeNames();
    void relay_data();
    void relay();
    void lineBound_data();
    void lineBound();
    void nameBound_data();
    void nameBound();
    void talkAlone();
    void joinAndLeaveNotices();
    void loginAgainOnTheSameConnection();

    void longLineIsDroppedAndServingGoesOn();
    void binaryBytesAreRelayedUnchanged();
    void wrongProtocolByteCloses();
    void clientVanishingMidLine();
    void thousandClientsComeAndGo();
    void capOnOneAddress();
    void everyLeavingGivesItsSlotBack_data();
    void everyLeavingGivesItsSlotBack();
    void addressesAsCounted_data();
    void addressesAsCounted();
    void clientThatStopsReadingIsDropped();
    void slowReadersShareOneBound();
    void whatWaitedForALeaverIsLetGo_data();
    void whatWaitedForALeaverIsLetGo();
    void executableListensWhereTold();
    void executableTells_data();
    void executableTells();

    void channelsCompareWithoutCase();
    void loginTimeout_data();
    void loginTimeout();
    void quotaTakes_data();
    void quotaTakes();
    void quotaLastsTheConnection_data();
    void quotaLastsTheConnection();
    void loginAgainTakesFromTheQuota();
    void sessionSteps_data();
    void sessionSteps();
    void sessionChats_data();
    void sessionChats();
    void flooderIsThrottled_data();
    void flooderIsThrottled();
    void refusalsInARow_data();
    void refusalsInARow();
    void runsOutOfDescriptors_data();
    void runsOutOfDescriptors();

private:
    std::unique_ptr<ChatServer> server;
    QHostAddress address;
    std::unique_ptr<ScriptedUser> ann, bob; // Ann logs in first and runs the channel
};

// Qt Test runs this before each data row as well as each plain test, so no row sees users,
// channels or limits left by another. A test that needs other limits calls setLimits() on this
// server before its first client connects.
void TestServer::init()
{
    // The port is 6112 throughout, so the address is what keeps two servers apart. That matters
    // where a test starts the executable while this server is still listening.
    address = FakeServer::nextAddress();
    server = std::make_unique<ChatServer>();
    // When a check in init() fails, Qt Test skips the test function, so a server that cannot
    // listen shows up here and not as a string of timeouts.
    QVERIFY(server->listen(address, 6112));
    ann = std::make_unique<ScriptedUser>();
    bob = std::make_unique<ScriptedUser>();
}

// Runs after a failed row too, where a QVERIFY has returned early, so tests need no teardown of
// their own for these three.
void TestServer::cleanup()
{
    // The clients go first, so that their sockets close while the server still exists. The pointer
    // may be empty already, as lookalikeNames() leaves it, and resetting it again does nothing.
    ann.reset();
    bob.reset();
    server.reset();
}

// Goes through the login one stage at a time instead of calling logIn(), so that what the server
// says after the protocol byte, the name and the password can each be compared exactly.
void TestServer::loginDialogue()
{
    QVERIFY(ann->connectTo(address));
    ann->write("\x03");
    QVERIFY(ann->waitFor("Username: "));
    // The greeting names the client's own end of the connection, hence localAddress() of the
    // client's socket. The comparison runs from the first byte received, so nothing may come
    // before the greeting.
    QCOMPARE(ann->received(),
             "Connection from [" + ann->socket().localAddress().toString().toLatin1()
                 + "]\r\n\r\nEnter your account name and password.\r\n\r\n"
                   "Username: ");
    ann->mark();
    // Three lines in one write: byte 4 alone, an empty line, and the name. The first two get no
    // answer; the third is echoed and followed by the password prompt.
    ann->write("\x04\r\n\r\nAnn\r\n");
    QVERIFY(ann->waitFor("Password: "));
    QCOMPARE(ann->sinceMark(), "Ann\r\nPassword: ");
    ann->mark();
    ann->write("anything\r\n");
    QVERIFY(ann->waitFor("Welcome"));
    // The reply opens with a bare line end where an echo of the password would stand. Only the
    // start is compared, up to the word just waited for, because the rest of the welcome may still
    // be on its way. Ann is first in the channel and so carries 0012.
    QVERIFY(ann->sinceMark().startsWith("\r\n2010 NAME Ann\r\n1007 CHANNEL \"Chat\"\r\n"
                                        "1001 USER Ann 0012 [CHAT]\r\n1018 INFO \"Welcome"));
}

void TestServer::loginFailure_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("name taken") << QByteArray("Ann");
    QTest::newRow("name taken, other case") << QByteArray("aNN");
    QTest::newRow("space in name") << QByteArray("Ann Two");
    QTest::newRow("quote in name") << QByteArray("A\"n");
    // Every line counts during login: the password that follows is never taken for a name.
    QTest::newRow("empty name") << QByteArray();
    // This length and the next fail at different bounds. 1500 bytes is too long for a line at all,
    // as relay() shows with the same length in chat, while 65 bytes is a readable line that is too
    // long for a name.
    QTest::newRow("over-long name") << QByteArray(1500, 'n');
    QTest::newRow("longer than a name may be") << QByteArray(65, 'n');
    // Names that look like other names.
    QTest::newRow("zero-width space") << QByteArray("An\xe2\x80\x8bn");
    QTest::newRow("no-break space, UTF-8") << QByteArray("Ann\xc2\xa0");
    // The same character as in the row before, but as the single byte of an 8-bit character set.
    // Alone it is not valid UTF-8, so a check that looked at decoded UTF-8 only would miss it.
    QTest::newRow("no-break space, 8-bit") << QByteArray("Ann\xa0");
    QTest::newRow("direction override") << QByteArray("\xe2\x80\xaennA");
    // A hex escape in C++ takes in all the hex digits that follow it. The literal is split because
    // the next letter, A, is one; written together, the escape would swallow it. Other literals
    // below are split for the same reason, before a, b, c or e.
    QTest::newRow("direction isolate") << QByteArray("\xe2\x81\xa6"
                                                     "Ann");
    QTest::newRow("line separator") << QByteArray("An\xe2\x80\xa8n");
    QTest::newRow("control byte") << QByteArray("A\x1bn");
}

// Ann is logged in throughout, both to hold the name for the rows about a taken one and to witness
// that nothing of a refused login reaches the channel.
void TestServer::loginFailure()
{
    QFETCH(QByteArray, name);
    QVERIFY(ann->connectTo(address));
    QVERIFY(ann->logIn("Ann"));
    ann->mark();
    QVERIFY(bob->connectTo(address));
    // Name and password go out together, before the server has judged the name. The password is an
    // unusual word so that it can be searched for in both streams, whether it was echoed, taken
    // for a name or said in the channel.
    bob->write(loginBytes(name, "Hunter2-secret"));
    QVERIFY(bob->waitFor("Login failed.\r\nUsername: "));
    // 2010 starts the line that confirms a name, so its absence shows that no login went through
    // along the way.
    QVERIFY(!bob->received().contains("2010"));
    QVERIFY(!bob->received().contains("Hunter2"));
    // The prompt comes again and another name gets in.
    QVERIFY(bob->logIn("Bob"));
    // Waiting for this join also gives the next check its force: a connection delivers in order,
    // so whatever Ann was sent during the refused login has arrived by now.
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    QVERIFY(!ann->sinceMark().contains("Hunter2"));
}

void TestServer::lookalikeNames_data()
{
    // A name taken first, a second that looks like it, and whether the second may be taken
    // once the first has left (a name with an invisible character never may).
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("laterAccepted");
    QTest::newRow("other case") << QByteArray("Alice") << QByteArray("alice") << true;
    // U+212A, the Kelvin sign, lower-cases to an ordinary k, so this pair meets by case folding,
    // with different bytes and different lengths.
    QTest::newRow("Kelvin sign") << QByteArray("Kate")
                                 << QByteArray("\xe2\x84\xaa"
                                               "ate")
                                 << true;
    QTest::newRow("Cyrillic A") << QByteArray("Alice") << QByteArray("\xd0\x90lice") << true;
    // Needs two steps at once: the small Cyrillic letter must be matched by its look to a Latin a,
    // and the rest by case to capitals.
    QTest::newRow("Cyrillic a, other case")
        << QByteArray("ALICE") << QByteArray("\xd0\xb0lice") << true;
    QTest::newRow("digit one for l") << QByteArray("Alice") << QByteArray("A1ice") << true;
    // The first name has é as one character, the second as e followed by U+0301. Unicode treats
    // the two as equivalent, and they look the same on screen.
    QTest::newRow("combining accent")
        << QByteArray("Caf\xc3\xa9") << QByteArray("Cafe\xcc\x81") << true;
    // Full case folding turns the sharp s into ss, so both names become strasse although one has
    // six letters and the other seven.
    QTest::newRow("sharp s") << QByteArray("Stra\xc3\x9f"
                                           "e")
                             << QByteArray("STRASSE") << true;
    QTest::newRow("combining grapheme joiner")
        << QByteArray("Alice") << QByteArray("Alice\xcd\x8f") << false;
    QTest::newRow("variation selector")
        << QByteArray("Alice") << QByteArray("Alice\xef\xb8\x8f") << false;
    QTest::newRow("Mongolian vowel separator") << QByteArray("Alice")
                                               << QByteArray("Ali\xe1\xa0\x8e"
                                                             "ce")
                                               << false;
    QTest::newRow("tag character")
        << QByteArray("Alice") << QByteArray("Alice\xf3\xa0\x80\x81") << false;
    // Case folding turns a capital I into an i before the skeleton sees it as an l: the name
    // as typed meets too.
    QTest::newRow("capital I for l") << QByteArray("Alice") << QByteArray("AIice") << true;
    QTest::newRow("capital I for l, the other way round")
        << QByteArray("AIice") << QByteArray("Alice") << true;
    QTest::newRow("mathematical bold A") << QByteArray("Alice")
                                         << QByteArray("\xf0\x9d\x90\x80"
                                                       "lice")
                                         << true;
    // Blank characters that are no space: never taken.
    QTest::newRow("braille blank after")
        << QByteArray("Alice") << QByteArray("Alice\xe2\xa0\x80") << false;
    QTest::newRow("braille blank before") << QByteArray("Alice")
                                          << QByteArray("\xe2\xa0\x80"
                                                        "Alice")
                                          << false;
    QTest::newRow("Hangul filler") << QByteArray("Alice")
                                   << QByteArray("Ali\xe3\x85\xa4"
                                                 "ce")
                                   << false;
    QTest::newRow("Hangul choseong filler") << QByteArray("Alice")
                                            << QByteArray("\xe1\x85\x9f"
                                                          "Alice")
                                            << false;
    QTest::newRow("Hangul jungseong filler")
        << QByteArray("Alice") << QByteArray("Alice\xe1\x85\xa0") << false;
    QTest::newRow("halfwidth Hangul filler")
        << QByteArray("Alice") << QByteArray("Alice\xef\xbe\xa0") << false;
    QTest::newRow("em space") << QByteArray("Al") << QByteArray("Al\xe2\x80\x83") << false;
    // One combining accent is accepted, as the row with Café above shows. The same mark twice
    // would be drawn over itself, so the name is refused even when nobody else is logged in.
    QTest::newRow("a combining mark twice")
        << QByteArray("Caf\xc3\xa9") << QByteArray("Cafe\xcc\x81\xcc\x81") << false;
}

void TestServer::lookalikeNames()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, laterAccepted);
    QVERIFY(ann->connectTo(address));
    QVERIFY(ann->logIn(first));
    QVERIFY(bob->connectTo(address));
    bob->write(loginBytes(second, "pw"));
    QVERIFY(bob->waitFor("Login failed.\r\nUsername: "));
    QVERIFY(!bob->received().contains("2010"));
    // Once the first has left, the same login again.
    ann.reset();
    // The server must have noticed that Ann is gone before Bob tries again. Otherwise a row that
    // expects success could fail because her name was still held, and a row that expects refusal
    // could pass for that same wrong reason.
    QTRY_COMPARE(server->clientCount(), 1);
    bob->mark();
    // Bob is still connected and back at the name prompt after the refusal, so a bare name and
    // password are enough, without the opening bytes that loginBytes() puts in front.
    bob->write(second + "\r\npw\r\n");
    // A name that is accepted is confirmed byte for byte as it was typed, whatever form it was
    // compared in.
    if (laterAccepted)
        QVERIFY(bob->waitFor("2010 NAME " + second + "\r\n"));
    else
        QVERIFY(bob->waitFor("Login failed.\r\nUsername: "));
}

// Each row is one line typed by Bob while he and Ann share a channel. relay() compares both
// streams exactly, so an empty column is a check too. At least one of the two answers must be
// given in a new row, because relay() waits on it before going on.
void TestServer::relay_data()
{
    QTest::addColumn<QByteArray>("bobTypes");
    QTest::addColumn<QByteArray>("annGets"); // empty: nothing
    QTest::addColumn<QByteArray>("bobGets"); // empty: nothing

    // The quotes inside the text are passed on as they are, so a reader of this line has to take
    // the text from the first quote to the last one.
    QTest::newRow("talk, quotes unescaped")
        << QByteArray("he said \"hi\" twice")
        << QByteArray("1005 TALK Bob 0010 \"he said \"hi\" twice\"\r\n") << QByteArray();
    // An emote comes back to its sender, unlike ordinary talk, for which the row above expects Bob
    // to get nothing.
    QTest::newRow("/me") << QByteArray("/me waves")
                         << QByteArray("1023 EMOTE Bob 0010 \"waves\"\r\n")
                         << QByteArray("1023 EMOTE Bob 0010 \"waves\"\r\n");
    QTest::newRow("/emote") << QByteArray("/emote bows")
                            << QByteArray("1023 EMOTE Bob 0010 \"bows\"\r\n")
                            << QByteArray("1023 EMOTE Bob 0010 \"bows\"\r\n");
    for (const char *command : {"/w", "/whisper", "/m", "/msg"}) {
        // The two sides get different lines. Ann's is 1004 with the sender's name and flags, Bob's
        // is 1010 with the name and flags of the one he wrote to, so 0012 there is Ann's.
        QTest::addRow("%s", command)
            << QByteArray(command) + " Ann psst, you there?"
            << QByteArray("1004 WHISPER Bob 0010 \"psst, you there?\"\r\n")
            << QByteArray("1010 WHISPER Ann 0012 \"psst, you there?\"\r\n");
    }
    QTest::newRow("whisper to nobody")
        << QByteArray("/w Zed hi") << QByteArray()
        << QByteArray("1019 ERROR \"That user is not logged on.\"\r\n");
    QTest::newRow("/users") << QByteArray("/users") << QByteArray()
                            << QByteArray("1019 ERROR \"That is not a command.\"\r\n");
    QTest::newRow("unknown command") << QByteArray("/frobnicate now") << QByteArray()
                                     << QByteArray("1019 ERROR \"That is not a command.\"\r\n");
    QTest::newRow("8-bit text") << QByteArray("caf\xe9")
                                << QByteArray("1005 TALK Bob 0010 \"caf\xe9\"\r\n") << QByteArray();
    // Nothing another user sends starts a line of its own on the readers' screens.
    QTest::newRow("CR in talk") << QByteArray("hi\rAdmin : restart")
                                << QByteArray("1005 TALK Bob 0010 \"hi Admin : restart\"\r\n")
                                << QByteArray();
    // U+2028 is three bytes in UTF-8 and becomes one space. Replacing it byte by byte would leave
    // three.
    QTest::newRow("line separator in talk")
        << QByteArray("a\xe2\x80\xa8"
                      "b")
        << QByteArray("1005 TALK Bob 0010 \"a b\"\r\n") << QByteArray();
    // Clients read each byte that is not UTF-8 alone and the rest as UTF-8: a stray byte does
    // not make a separator anything else.
    QTest::newRow("line separator beside a stray byte") << QByteArray("\xff"
                                                                      "a\xe2\x80\xa8"
                                                                      "b")
                                                        << QByteArray("1005 TALK Bob 0010 \"\xff"
                                                                      "a b\"\r\n")
                                                        << QByteArray();
    QTest::newRow("paragraph separator in an emote")
        << QByteArray("/me a\xe2\x80\xa9"
                      "b")
        << QByteArray("1023 EMOTE Bob 0010 \"a b\"\r\n")
        << QByteArray("1023 EMOTE Bob 0010 \"a b\"\r\n");
    QTest::newRow("CR in a whisper")
        << QByteArray("/w Ann x\ry") << QByteArray("1004 WHISPER Bob 0010 \"x y\"\r\n")
        << QByteArray("1010 WHISPER Ann 0012 \"x y\"\r\n");
    // The answer to Bob spells the name as Ann logged in with it, not as he typed it.
    QTest::newRow("whisper, name in other case")
        << QByteArray("/w aNN hi") << QByteArray("1004 WHISPER Bob 0010 \"hi\"\r\n")
        << QByteArray("1010 WHISPER Ann 0012 \"hi\"\r\n");
    // A line the server cannot carry out gets an error, never silence.
    QTest::newRow("/me without text") << QByteArray("/me") << QByteArray()
                                      << QByteArray("1019 ERROR \"What do you want to do?\"\r\n");
    QTest::newRow("/w without text") << QByteArray("/w Ann") << QByteArray()
                                     << QByteArray("1019 ERROR \"What do you want to say?\"\r\n");
    QTest::newRow("/join without a name")
        << QByteArray("/join") << QByteArray()
        << QByteArray("1019 ERROR \"That channel name is not allowed.\"\r\n");
    QTest::newRow("/join with a zero-width space")
        << QByteArray("/join Chat\xe2\x80\x8b") << QByteArray()
        << QByteArray("1019 ERROR \"That channel name is not allowed.\"\r\n");
    QTest::newRow("over-long line") << QByteArray(1500, 'x') << QByteArray()
                                    << QByteArray("1019 ERROR \"That line is too long.\"\r\n");
}

void TestServer::relay()
{
    QFETCH(QByteArray, bobTypes);
    QFETCH(QByteArray, annGets);
    QFETCH(QByteArray, bobGets);

    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    // Ann's mark has to come after Bob's join notice. If the notice arrived later, it would be
    // counted among what his line caused and the exact comparison would fail.
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    ann->mark();
    bob->mark();
    bob->say(bobTypes);
    // Whichever answer the row expects shows that the server has read Bob's line. Only then may
    // Ann's closing command go out: it travels on another connection and could otherwise overtake
    // his line.
    if (!bobGets.isEmpty())
        QVERIFY(bob->waitFor(bobGets));
    if (!annGets.isEmpty())
        QVERIFY(ann->waitFor(annGets));
    // What each got, and nothing more: a closing command from each marks the end of their
    // stream, since the server answers in order.
    for (ScriptedUser *user : {ann.get(), bob.get()})
        user->say("/sync");
    // /sync is no command of the server's, so it gets this error, which goes to the sender alone
    // and puts nothing in the other stream.
    const QByteArray end = "1019 ERROR \"That is not a command.\"\r\n";
    QVERIFY(ann->waitFor(end));
    QVERIFY(bob->waitFor(end));
    QCOMPARE(ann->sinceMark(), annGets + end);
    QCOMPARE(bob->sinceMark(), bobGets + end);
}

void TestServer::lineBound_data()
{
    // The bound is on what a line holds: the CR LF or LF that ends it does not count.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<bool>("relayed");
    const QByteArray bound(ChatServer::MaxLine, 'x');
    QTest::newRow("the bound, CR LF") << bound << "\r\n"_ba << true;
    QTest::newRow("the bound, LF") << bound << "\n"_ba << true;
    QTest::newRow("one past the bound, CR LF") << bound + 'y' << "\r\n"_ba << false;
    QTest::newRow("one past the bound, LF") << bound + 'y' << "\n"_ba << false;
}

void TestServer::lineBound()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, end);
    QFETCH(bool, relayed);

    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    ann->mark();
    bob->mark();
    bob->write(line + end);
    // The server answers in order: once Bob has the answer to one more line, his line has been
    // read and relayed, and once Ann has hers, she has all that it sent her.
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    bob->say("/sync");
    QVERIFY(bob->waitFor(sync));
    ann->say("/sync");
    QVERIFY(ann->waitFor(sync));
    const QByteArray talk = "1005 TALK Bob 0010 \"" + line + "\"\r\n";
    const QByteArray tooLong = "1019 ERROR \"That line is too long.\"\r\n";
    QCOMPARE(ann->sinceMark(), (relayed ? talk : QByteArray()) + sync);
    QCOMPARE(bob->sinceMark(), (relayed ? QByteArray() : tooLong) + sync);
}

void TestServer::nameBound_data()
{
    // The bound is on a name's bytes, not its characters.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("accepted");
    const QByteArray bound(ChatServer::MaxName, 'n');
    QTest::newRow("one byte") << "A"_ba << true;
    QTest::newRow("the bound") << bound << true;
    QTest::newRow("the bound in two-byte characters")
        << "\xc3\xa9"_ba.repeated(ChatServer::MaxName / 2) << true;
    QTest::newRow("the bound, a three-byte character last")
        << bound.first(ChatServer::MaxName - 3) + "\xe2\x82\xac" << true;
    QTest::newRow("one past the bound") << bound + 'n' << false;
    QTest::newRow("one past the bound in two-byte characters")
        << 'n' + "\xc3\xa9"_ba.repeated(ChatServer::MaxName / 2) << false;
}

void TestServer::nameBound()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, accepted);

    QVERIFY(ann->connectTo(address));
    ann->write(Login::preamble());
    QVERIFY(ann->waitFor("Username: "));
    ann->mark();
    ann->write(name + "\r\npw\r\n");
    const QByteArray loggedIn = "\r\n2010 NAME " + name + "\r\n";
    const QByteArray failed = "\r\nLogin failed.\r\nUsername: ";
    QVERIFY(waitUntil(
        [&] { return ann->sinceMark().contains(loggedIn) || ann->sinceMark().contains(failed); }));
    // The prompt for the password echoes a name that may be taken, and only such a name.
    const QByteArray expected
        = (accepted ? name : QByteArray()) + "\r\nPassword: " + (accepted ? loggedIn : failed);
    QCOMPARE(ann->sinceMark().left(expected.size()), expected);
}

void TestServer::talkAlone()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    ann->mark();
    ann->say("anyone?");
    QVERIFY(ann->waitFor("1018 INFO \"No one hears you.\"\r\n"));
}

// Follows the flags as users move. The first in a channel has 0012 and those who come later 0010:
// in Chat that makes Ann 0012 and Bob 0010, and in Backroom, which Bob opens, it is the other way
// round. The flag belongs to the place in the channel, not to the user.
void TestServer::joinAndLeaveNotices()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    ann->mark();
    QVERIFY(bob->connectTo(address));
    bob->write(loginBytes("Bob", "pw"));
    // Ann's entry is the last of the user list, so once it has come the whole list can be checked
    // for its order.
    QVERIFY(bob->waitFor("1001 USER Ann 0012 [CHAT]\r\n"));
    // The newcomer is listed first, then those already there.
    QVERIFY(bob->received().contains("1007 CHANNEL \"Chat\"\r\n1001 USER Bob 0010 [CHAT]\r\n"
                                     "1001 USER Ann 0012 [CHAT]\r\n"));
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));

    ann->mark();
    bob->mark();
    // Channel names are single words.
    bob->say("/join Back Room");
    QVERIFY(bob->waitFor("1019 ERROR \"That channel name is not allowed.\"\r\n"));
    bob->mark();
    bob->say("/join Backroom");
    QVERIFY(bob->waitFor("1007 CHANNEL \"Backroom\"\r\n1001 USER Bob 0012 [CHAT]\r\n"));
    QVERIFY(ann->waitFor("1003 LEAVE Bob 0010\r\n"));

    // Ann follows and finds Bob running the room.
    ann->mark();
    ann->say("/join Backroom");
    QVERIFY(ann->waitFor("1007 CHANNEL \"Backroom\"\r\n1001 USER Ann 0010 [CHAT]\r\n"
                         "1001 USER Bob 0012 [CHAT]\r\n"));
    QVERIFY(bob->waitFor("1002 JOIN Ann 0010 [CHAT]\r\n"));
    bob->mark();
    // Closing the connection is announced to the channel just as changing channels is, with the
    // flags Ann had there.
    ann->socket().disconnectFromHost();
    QVERIFY(bob->waitFor("1003 LEAVE Ann 0010\r\n"));
}

void TestServer::loginAgainOnTheSameConnection()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    ann->mark();
    bob->mark();
    // The client's Login clicked twice: the name and password must not reach the channel.
    QVERIFY(bob->logIn("Bob"));
    // The leave comes straight before the join, in one piece: the old login is taken out before
    // the new one is judged, so Bob is not refused because of his own name.
    QVERIFY(ann->waitFor("1003 LEAVE Bob 0010\r\n1002 JOIN Bob 0010 [CHAT]\r\n"));
    QVERIFY(!ann->received().contains("1005 TALK Bob"));
}

void TestServer::longLineIsDroppedAndServingGoesOn()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob"));
    ann->mark();
    // No line end yet, so the 5000 bytes here and the 5000 of the next write are one line of
    // 10000. The server has to go on discarding up to the line end; if it stopped at the bound and
    // started afresh, the tail would come out as talk.
    bob->write(QByteArray(5000, 'x'));
    bob->write(QByteArray(5000, 'y') + "\r\nafter\r\n");
    QVERIFY(ann->waitFor("1005 TALK Bob 0010 \"after\"\r\n"));
    QVERIFY(!ann->sinceMark().contains("xxx"));
    QCOMPARE(ann->sinceMark(), QByteArray("1005 TALK Bob 0010 \"after\"\r\n"));
}

void TestServer::binaryBytesAreRelayedUnchanged()
{
    // All but a CR, which would start a line of its own on the readers' screens.
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob"));
    ann->mark();
    // The length is given because of the zero byte: without it the array would end after the first
    // letter. The nine bytes include one CR, which is expected as a space, so two spaces stand
    // before the z.
    const QByteArray binary("a\0\x01\x7f\xff\xfe\r z", 9);
    bob->write(binary + "\r\n");
    QVERIFY(ann->waitFor("\"\r\n"));
    QCOMPARE(ann->sinceMark(),
             "1005 TALK Bob 0010 \"" + QByteArray(binary).replace('\r', ' ') + "\"\r\n");
}

void TestServer::wrongProtocolByteCloses()
{
    QVERIFY(ann->connectTo(address));
    // The first byte is a G and not the protocol byte 3, which is enough for the server to close
    // the connection without a login.
    ann->write("GET / HTTP/1.0\r\n\r\n");
    QVERIFY(ann->waitForDisconnect());
    QTRY_COMPARE(server->clientCount(), 0);
}

void TestServer::clientVanishingMidLine()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob"));
    ann->mark();
    bob->write("half a li");
    // abort() closes at once and throws away what is not yet sent, so the server may or may not
    // have seen the half line. In both cases nothing of it may be relayed, since its line end
    // never came.
    bob->socket().abort();
    QVERIFY(ann->waitFor("1003 LEAVE Bob 0010\r\n"));
    QVERIFY(!ann->sinceMark().contains("half"));
    QTRY_COMPARE(server->clientCount(), 1);
    // The name is free again.
    ScriptedUser again;
    QVERIFY(again.connectTo(address) && again.logIn("Bob"));
}

void TestServer::thousandClientsComeAndGo()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    // The crowd comes from ten addresses, ten from each, the same ones every round: a slot that
    // a client who left did not give back would shut an address out by the second round.
    std::array<QHostAddress, 10> from;
    for (QHostAddress &own : from)
        own = FakeServer::nextAddress();
    for (int round = 0; round < 10; ++round) {
        std::vector<std::unique_ptr<ScriptedUser>> crowd;
        for (int i = 0; i < 100; ++i) {
            crowd.push_back(std::make_unique<ScriptedUser>());
            QVERIFY(crowd.back()->socket().bind(from[i % from.size()]));
            crowd.back()->socket().connectToHost(address, 6112);
        }
        QVERIFY(QTest::qWaitFor([&crowd] {
            return std::all_of(crowd.begin(), crowd.end(), [](const auto &user) {
                return user->socket().state() == QAbstractSocket::ConnectedState;
            });
        }));
        for (qsizetype i = 0; i < qsizetype(crowd.size()); ++i) {
            ScriptedUser &user = *crowd[i];
            const QByteArray name = "u" + QByteArray::number(round * 100 + i);
            // Half log in, half leave at the prompt.
            user.write(i % 2 ? loginBytes(name, "pw") : QByteArray("\x03"));
        }
        QTRY_COMPARE(server->clientCount(), 101);
        QVERIFY(crowd.back()->waitFor("2010 NAME"));
        crowd.clear();
        QTRY_COMPARE(server->clientCount(), 1);
    }
    // Still serving, and the channel holds only Ann.
    ScriptedUser last;
    QVERIFY(last.connectTo(address) && last.logIn("Last"));
    QVERIFY(last.waitFor("1001 USER Last 0010 [CHAT]\r\n1001 USER Ann 0012 [CHAT]\r\n1018"));
}

namespace {

const QByteArray TooManyFromAddress = "1019 ERROR \"Too many connections from your address.\"\r\n";

// A connection from `from` past what one address may hold: told so, and closed.
void expectRefused(const QHostAddress &from, const QHostAddress &server)
{
    ScriptedUser past;
    QVERIFY(past.socket().bind(from));
    past.socket().connectToHost(server, 6112);
    QVERIFY(past.waitFor(TooManyFromAddress));
    QVERIFY(past.waitForDisconnect());
    QCOMPARE(past.received(), TooManyFromAddress);
}

} // namespace

void TestServer::capOnOneAddress()
{
    // One address fills its share; the next connection from it is refused, another address
    // still gets in, and a slot that a client gives back by leaving is taken again.
    const qsizetype cap = ChatServer::Limits {}.maxPerAddress;
    QCOMPARE(server->limits().maxPerAddress, cap);
    const QHostAddress crowded = FakeServer::nextAddress();
    std::vector<std::unique_ptr<ScriptedUser>> held;
    for (qsizetype i = 0; i < cap; ++i) {
        held.push_back(std::make_unique<ScriptedUser>());
        QVERIFY(held.back()->socket().bind(crowded));
        QVERIFY(held.back()->connectTo(address));
    }
    QTRY_COMPARE(server->clientCount(), cap);
    expectRefused(crowded, address);
    QCOMPARE(server->clientCount(), cap);
    // Those in are served.
    QVERIFY(held.front()->logIn("Ann"));
    QVERIFY(held.back()->logIn("Bob"));

    ScriptedUser other;
    QVERIFY(other.socket().bind(FakeServer::nextAddress()));
    QVERIFY(other.connectTo(address) && other.logIn("Cid"));

    held.pop_back();
    QTRY_COMPARE(server->clientCount(), cap);
    ScriptedUser again;
    QVERIFY(again.socket().bind(crowded));
    QVERIFY(again.connectTo(address) && again.logIn("Dee"));
    QVERIFY(held.front()->waitFor("1002 JOIN Dee 0010 [CHAT]\r\n"));
    // And the address is full again.
    expectRefused(crowded, address);
}

enum Leaving { ClosesAtThePrompt, ResetsLoggedIn, WrongProtocolByte, LoginTimesOut };

void TestServer::everyLeavingGivesItsSlotBack_data()
{
    // With one connection an address, a client leaves by each road out; its address may then
    // connect once more, and only once.
    QTest::addColumn<int>("leaving");
    QTest::newRow("closes at the prompt") << int(ClosesAtThePrompt);
    QTest::newRow("resets, logged in") << int(ResetsLoggedIn);
    QTest::newRow("speaks another protocol") << int(WrongProtocolByte);
    QTest::newRow("does not log in in time") << int(LoginTimesOut);
}

void TestServer::everyLeavingGivesItsSlotBack()
{
    QFETCH(int, leaving);
    ChatServer::Limits one;
    one.maxPerAddress = 1;
    ChatServer::Limits quick = one;
    quick.loginTimeoutMs = 200;
    server->setLimits(leaving == LoginTimesOut ? quick : one);
    const QHostAddress from = FakeServer::nextAddress();

    ScriptedUser leaver;
    QVERIFY(leaver.socket().bind(from));
    QVERIFY(leaver.connectTo(address));
    switch (leaving) {
    case ClosesAtThePrompt:
        leaver.write("\x03");
        QVERIFY(leaver.waitFor("Username: "));
        leaver.socket().disconnectFromHost();
        break;
    case ResetsLoggedIn: {
        QVERIFY(leaver.logIn("Ann"));
        const linger reset {1, 0};
        setsockopt(int(leaver.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                   sizeof reset);
        leaver.socket().abort();
        break;
    }
    case WrongProtocolByte:
        leaver.write("GET / HTTP/1.0\r\n\r\n");
        break;
    case LoginTimesOut:
        break;
    }
    QVERIFY(leaver.waitForDisconnect());
    QTRY_COMPARE(server->clientCount(), 0);

    server->setLimits(one);
    ScriptedUser next;
    QVERIFY(next.socket().bind(from));
    QVERIFY(next.connectTo(address) && next.logIn("Bob"));
    expectRefused(from, address);
}

void TestServer::addressesAsCounted_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same"); // whether they share one count
    QTest::newRow("one IPv4 address") << u"127.0.0.1"_s << u"127.0.0.1"_s << true;
    QTest::newRow("IPv4 inside IPv6") << u"192.0.2.7"_s << u"::ffff:192.0.2.7"_s << true;
    QTest::newRow("IPv4 inside IPv6, that one first")
        << u"::ffff:127.0.0.1"_s << u"127.0.0.1"_s << true;
    QTest::newRow("two IPv4 addresses") << u"127.0.0.1"_s << u"127.0.0.2"_s << false;
    QTest::newRow("two IPv4 addresses inside IPv6")
        << u"::ffff:127.0.0.1"_s << u"::ffff:127.0.0.2"_s << false;
    QTest::newRow("one IPv6 address, spelt two ways")
        << u"2001:db8::1"_s << u"2001:0db8:0:0::0001"_s << true;
    QTest::newRow("two IPv6 addresses") << u"2001:db8::1"_s << u"2001:db8::2"_s << false;
    QTest::newRow("the loopback of each") << u"::1"_s << u"127.0.0.1"_s << false;
}

void TestServer::addressesAsCounted()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    const QHostAddress a(first), b(second);
    QVERIFY(!a.isNull() && !b.isNull());
    AddressSlots counts;
    QVERIFY(counts.take(a, 2));
    QVERIFY(counts.take(b, 2));
    QCOMPARE(counts.held(a), same ? 2 : 1);
    QCOMPARE(counts.addresses(), same ? 1 : 2);
    QCOMPARE(counts.take(b, 2), !same);
    // Given back by the other spelling, the slots are free again, and the address forgotten.
    counts.give(b);
    counts.give(b);
    QCOMPARE(counts.held(a), same ? 0 : 1);
    counts.give(a);
    QCOMPARE(counts.addresses(), 0);
    // Given back once too often, a count stays at none.
    counts.give(a);
    QVERIFY(counts.take(a, 1));
    QVERIFY(!counts.take(a, 1));
}

void TestServer::clientThatStopsReadingIsDropped()
{
    // Bob sends far faster than any quota allows, so that the sleeper's backlog fills.
    ChatServer::Limits unthrottled;
    unthrottled.quota.enabled = false;
    server->setLimits(unthrottled);
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    ScriptedUser sleeper;
    QVERIFY(sleeper.connectTo(address) && sleeper.logIn("Sleeper"));
    QVERIFY(ann->waitFor("1002 JOIN Sleeper"));
    sleeper.stopReading();
    ann->mark();
    // Far more than the server holds for one client, beyond what the kernel buffers: in rounds,
    // each read by the server (its answer to the last line has come) before the next is sent.
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    const QByteArray round = QByteArray(900, 'w').append("\r\n").repeated(500) + "/sync\r\n";
    for (int i = 0; i < 40 && !ann->sinceMark().contains("1003 LEAVE Sleeper"); ++i) {
        bob->mark();
        bob->write(round);
        QVERIFY(bob->waitFor(sync));
    }
    QVERIFY(ann->waitFor("1003 LEAVE Sleeper 0010\r\n", 20000));
    // Ann, who reads, was served all along.
    QVERIFY(ann->socket().state() == QAbstractSocket::ConnectedState);
    QTRY_COMPARE(server->clientCount(), 2);
}

void TestServer::slowReadersShareOneBound()
{
    // Three clients stop reading, one after another, while Bob talks far faster than any quota
    // allows: what waits for all of them together stays within the bound, far below what each
    // one may hold, and the one that stopped first, with the most waiting, goes first.
    ChatServer::Limits limits;
    limits.quota.enabled = false;
    limits.maxPendingTotal = 512 * 1024;
    server->setLimits(limits);
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    std::array<ScriptedUser, 3> sleepers;
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "Sleeper" + QByteArray::number(i);
        QVERIFY(sleepers[i].connectTo(address) && sleepers[i].logIn(name));
        QVERIFY(ann->waitFor("1002 JOIN " + name));
    }
    // A reader who hears nothing of it all, in a channel of its own: all it was sent it took
    // long ago, so it is no slow reader.
    ScriptedUser quiet;
    QVERIFY(quiet.connectTo(address) && quiet.logIn("Quiet"));
    quiet.say("/join Elsewhere");
    QVERIFY(quiet.waitFor("1007 CHANNEL \"Elsewhere\"\r\n"));
    QVERIFY(ann->waitFor("1003 LEAVE Quiet 0010\r\n"));
    ann->mark();
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    const QByteArray lines = QByteArray(900, 'w').append("\r\n").repeated(20) + "/sync\r\n";
    qint64 most = 0;
    // In rounds of a few lines, each read by the server before the next is sent, so that those
    // who read can keep up; the sleepers stop one a hundred rounds after another.
    for (int round = 0; round < 3000 && !ann->sinceMark().contains("1003 LEAVE Sleeper2");
         ++round) {
        if (round % 100 == 0 && round < 300)
            sleepers[round / 100].stopReading();
        bob->mark();
        bob->write(lines);
        QVERIFY(bob->waitFor(sync));
        most = qMax(most, server->pendingBytes());
    }
    QVERIFY(ann->waitFor("1003 LEAVE Sleeper2 0010\r\n", 20000));
    QVERIFY2(most <= limits.maxPendingTotal, qPrintable(QString::number(most)));
    const QByteArray seen = ann->sinceMark();
    QVERIFY(seen.indexOf("1003 LEAVE Sleeper0") < seen.indexOf("1003 LEAVE Sleeper1"));
    QVERIFY(seen.indexOf("1003 LEAVE Sleeper1") < seen.indexOf("1003 LEAVE Sleeper2"));
    // Those who read were served all along.
    QVERIFY(ann->socket().state() == QAbstractSocket::ConnectedState);
    QTRY_COMPARE(server->clientCount(), 3);
    quiet.mark();
    quiet.say("anyone?");
    QVERIFY(quiet.waitFor("1018 INFO \"No one hears you.\"\r\n"));
}

void TestServer::whatWaitedForALeaverIsLetGo_data()
{
    // A client that stopped reading leaves by itself, by each road, while bytes wait for it.
    QTest::addColumn<bool>("resets");
    QTest::newRow("resets") << true;
    QTest::newRow("closes its end") << false;
}

void TestServer::whatWaitedForALeaverIsLetGo()
{
    QFETCH(bool, resets);

    ChatServer::Limits limits;
    limits.quota.enabled = false;
    server->setLimits(limits);
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    ScriptedUser sleeper;
    QVERIFY(sleeper.connectTo(address) && sleeper.logIn("Sleeper"));
    sleeper.stopReading();
    // A small window, so that the server's own buffer fills soon.
    const int small = 4096;
    const int fd = int(sleeper.socket().socketDescriptor());
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Bob talks in rounds, each read by the server before the next, until far more than the
    // lower bound below waits for the sleeper, and far less than it may hold.
    const qint64 waiting = 256 * 1024;
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    const QByteArray round = QByteArray(900, 'w').append("\r\n").repeated(50) + "/sync\r\n";
    for (int i = 0; i < 1000 && server->pendingBytes() < waiting; ++i) {
        bob->mark();
        bob->write(round);
        QVERIFY(bob->waitFor(sync));
    }
    QVERIFY2(server->pendingBytes() >= waiting,
             qPrintable(QString::number(server->pendingBytes())));
    QVERIFY(server->pendingBytes() < ChatServer::MaxPendingWrite);
    if (resets) {
        const linger reset {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        sleeper.socket().abort();
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    QTRY_COMPARE(server->clientCount(), 1);
    QCOMPARE(server->pendingBytes(), 0);

    // What waited for the sleeper is gone with it: a bound on all clients together that is
    // far below it drops nobody who reads.
    limits.maxPendingTotal = waiting / 4;
    server->setLimits(limits);
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->waitFor("1002 JOIN Ann 0010 [CHAT]\r\n"));
    ann->mark();
    bob->say("still there?");
    QVERIFY(ann->waitFor("1005 TALK Bob 0012 \"still there?\"\r\n"));
    QCOMPARE(ann->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server->clientCount(), 2);
}

void TestServer::executableListensWhereTold()
{
    // A second address, because the server from init() already holds port 6112 on the first.
    const QHostAddress own = FakeServer::nextAddress();
    QProcess process;
    process.start(QStringLiteral(VELLBOT_SERVER_PATH),
                  {u"--address"_s, own.toString(), u"--port"_s, u"6112"_s});
    // The program prints its line when it listens, so waiting for output also makes sure that the
    // login below does not come too early.
    QVERIFY(process.waitForReadyRead(5000));
    QCOMPARE(process.readLine().trimmed(),
             "vellbot-server listening on " + own.toString().toLatin1() + ":6112");
    ScriptedUser user;
    QVERIFY(user.connectTo(own) && user.logIn("Guest"));
    // The server runs until it is stopped. Waiting afterwards lets the process end before its
    // QProcess object is destroyed.
    process.kill();
    process.waitForFinished();

    QProcess bad;
    bad.start(QStringLiteral(VELLBOT_SERVER_PATH), {u"--address"_s, u"not an address"_s});
    QVERIFY(bad.waitForFinished(5000));
    QCOMPARE(bad.exitCode(), 2);
}

void TestServer::executableTells_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("--help: the defaults")
        << u"--help"_s << QStringList {u"default: 127.0.0.1"_s, u"default: 6112"_s};
    // Neighbouring literals are joined by the compiler, and the last one is there to carry the _s
    // suffix for the whole, since a suffix cannot be attached to the name of a macro.
    QTest::newRow("--version: the licence")
        << u"--version"_s
        << QStringList {u"vellbot-server " VELLBOT_VERSION ""_s, u"GPL-3.0-or-later"_s};
}

void TestServer::executableTells()
{
    QFETCH(QString, option);
    QFETCH(QStringList, says);
    QProcess process;
    process.start(QStringLiteral(VELLBOT_SERVER_PATH), {option});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the help text is wrapped or indented in the middle of it.
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    for (const QString &text : says)
        QVERIFY2(output.contains(text), qPrintable(output));
}

void TestServer::channelsCompareWithoutCase()
{
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    bob->mark();
    bob->say("/join Backroom");
    QVERIFY(bob->waitFor("1007 CHANNEL \"Backroom\"\r\n"));
    bob->mark();
    ann->mark();
    ann->say("/join BACKROOM");
    // One channel, spelt as its first member spelt it.
    QVERIFY(ann->waitFor("1007 CHANNEL \"Backroom\"\r\n1001 USER Ann 0010 [CHAT]\r\n"
                         "1001 USER Bob 0012 [CHAT]\r\n"));
    QVERIFY(bob->waitFor("1002 JOIN Ann 0010 [CHAT]\r\n"));
    // A channel name that only looks different (a Cyrillic "a") is the same channel too.
    QVERIFY(ann->waitFor("1001 USER Bob 0012 [CHAT]\r\n"));
    bob->mark();
    ann->mark();
    // Ann goes back to Chat first, so that the next command is a real change of channel and Bob
    // gets a second join notice to check.
    ann->say("/join Chat");
    QVERIFY(ann->waitFor("1007 CHANNEL \"Chat\"\r\n"));
    ann->mark();
    ann->say("/join B\xd0\xb0"
             "ckroom");
    QVERIFY(ann->waitFor("1007 CHANNEL \"Backroom\"\r\n"));
    QVERIFY(bob->waitFor("1002 JOIN Ann 0010 [CHAT]\r\n"));
}

void TestServer::loginTimeout_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing sent") << QByteArray() << true;
    QTest::newRow("only byte 3") << QByteArray("\x03") << true;
    // Bytes that arrive do not count as progress enough: this row and the next are closed as well,
    // though they send part of a login.
    QTest::newRow("half a name") << Login::preamble() + "An" << true;
    QTest::newRow("a name, no password") << Login::preamble() + "Ann\r\n" << true;
    QTest::newRow("logged in") << loginBytes("Ann", "pw") << false;
}

void TestServer::loginTimeout()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, closed);

    ChatServer::Limits quick;
    quick.loginTimeoutMs = 500;
    server->setLimits(quick);
    QVERIFY(ann->connectTo(address));
    if (!sent.isEmpty())
        ann->write(sent);
    if (closed) {
        QVERIFY(ann->waitForDisconnect());
        QTRY_COMPARE(server->clientCount(), 0);
        return;
    }
    QVERIFY(ann->waitFor("2010 NAME Ann\r\n"));
    // A connection made after Ann's that never logs in: once its time is up, so is the time
    // Ann had to log in.
    ScriptedUser later;
    QVERIFY(later.connectTo(address));
    QVERIFY(later.waitForDisconnect());
    QCOMPARE(ann->socket().state(), QAbstractSocket::ConnectedState);
    ann->mark();
    ann->say("anyone?");
    QVERIFY(ann->waitFor("1018 INFO \"No one hears you.\"\r\n"));
}

using Sends = QList<std::pair<qint64, qsizetype>>; // at t ms, a line of n bytes
using Events = QList<std::pair<qint64, QByteArray>>; // at t ms, "login" or "line"

void TestServer::quotaTakes_data()
{
    // Under the default quota (a burst of 20 lines and 16 KiB, then 5 lines and 2 KiB a
    // second): which sends are taken.
    QTest::addColumn<Sends>("sends");
    QTest::addColumn<QList<bool>>("taken");
    Sends burst;
    QList<bool> burstTaken;
    for (int i = 0; i < 21; ++i) {
        burst.append({0, 10});
        burstTaken.append(i < 20);
    }
    QTest::newRow("a burst of 20 lines, the 21st refused") << burst << burstTaken;
    QTest::newRow("a line comes back after 200 ms")
        << burst + Sends {{199, 10}, {200, 10}, {200, 10}}
        << burstTaken + QList {false, true, false};
    QTest::newRow("only the bytes refuse: the whole byte burst, then one byte")
        << Sends {{0, 16 * 1024}, {0, 1}} << QList {true, false};
    QTest::newRow("bytes come back at 2 KiB a second")
        << Sends {{0, 16 * 1024}, {500, 1024}, {500, 1}, {1000, 1024}}
        << QList {true, true, false, true};
    QTest::newRow("a line over the byte burst is never taken")
        << Sends {{0, 16 * 1024 + 1}, {60000, 16 * 1024 + 1}} << QList {false, false};
    QTest::newRow("a refused line takes nothing")
        << Sends {{0, 20000}, {0, 16 * 1024}} << QList {false, true};
    QTest::newRow("refills stop at the burst")
        << Sends {{0, 16 * 1024}, {3600000, 16 * 1024}, {3600000, 1}} << QList {true, true, false};
    // A refused line counts the time up to it: the time before it is not counted again for the
    // next one, so a flooder who keeps sending gets the rate and no more.
    QTest::newRow("refused lines count each moment once")
        << burst + Sends {{100, 10}, {150, 10}, {199, 10}, {200, 10}, {200, 10}}
        << burstTaken + QList {false, false, false, true, false};
    Sends flood = burst;
    QList<bool> floodTaken = burstTaken;
    for (qint64 at = 50; at <= 1000; at += 50) {
        flood.append({at, 10});
        floodTaken.append(at % 200 == 0);
    }
    QTest::newRow("a line every 50 ms past the burst: one in four taken") << flood << floodTaken;
    QTest::newRow("refused for its bytes, the time still counts")
        << Sends {{0, 16 * 1024}, {250, 1024}, {500, 1024}, {500, 1}}
        << QList {true, false, true, false};
}

void TestServer::quotaTakes()
{
    QFETCH(Sends, sends);
    QFETCH(QList<bool>, taken);
    // The bucket starts full at time 0 and is told the time with each send instead of reading a
    // clock. The rows can therefore span an hour without waiting and hit the edges exactly.
    TokenBucket bucket(ChatServer::Quota {}, 0);
    QList<bool> got;
    for (const auto &[at, bytes] : sends)
        got.append(bucket.take(at, bytes));
    QCOMPARE(got, taken);
}

void TestServer::quotaLastsTheConnection_data()
{
    // A connection's logins ("login") and chat lines of 10 bytes ("line") at t ms, as the
    // server takes them from the quota: whether each is taken.
    QTest::addColumn<Events>("events");
    QTest::addColumn<QList<bool>>("taken");
    // One login and 19 lines make up the burst of 20, all at time 0. The rows add to this used-up
    // quota.
    Events burst {{0, "login"}};
    QList<bool> burstTaken {true};
    for (int i = 0; i < 19; ++i) {
        burst.append({0, "line"});
        burstTaken.append(true);
    }
    QTest::newRow("a login takes a line of the burst")
        << burst + Events {{0, "line"}} << burstTaken + QList {false};
    QTest::newRow("logging in again refills nothing")
        << burst + Events {{0, "login"}, {0, "line"}} << burstTaken + QList {false, false};
    // Logins and lines share the same refill of one per 200 ms: at 200 ms the login takes it and
    // the line is refused, and at 400 ms the next line gets through.
    QTest::newRow("a login again comes back with the rate")
        << burst + Events {{199, "login"}, {200, "login"}, {200, "line"}, {400, "line"}}
        << burstTaken + QList {false, true, false, true};
}

void TestServer::quotaLastsTheConnection()
{
    QFETCH(Events, events);
    QFETCH(QList<bool>, taken);
    const ChatServer::Quota limits;
    Session session;
    session.startLogin();
    QList<bool> got;
    for (const auto &[at, what] : events) {
        // Logging in changes the session but must leave its quota alone. If logIn() started a new
        // bucket, the row that logs in again would have its last two events taken.
        if (what == "login")
            session.logIn(NameRules::key("ann"));
        got.append(session.takeFromQuota(limits, at, 10));
    }
    QCOMPARE(got, taken);
}

void TestServer::loginAgainTakesFromTheQuota()
{
    // Bob logs in again and talks, over and over, as fast as he can: Ann hears no more of him
    // than the quota lets one connection say, logins included.
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    ann->mark();
    QByteArray again;
    for (int i = 0; i < 200; ++i)
        again += loginBytes("Bob", "pw") + "line " + QByteArray::number(i) + "\r\n";
    QElapsedTimer clock;
    clock.start();
    bob->write(again);
    // Bob's end closed after his lines: once the server has read them all (or dropped him for
    // going on regardless), it closes the connection; Ann's answer to a line of her own then
    // follows all it sent her of them.
    ::shutdown(int(bob->socket().socketDescriptor()), SHUT_WR);
    QVERIFY(bob->waitForDisconnect());
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    ann->say("/sync");
    QVERIFY(ann->waitFor(sync));
    const ChatServer::Quota quota;
    const qsizetype talks = ann->sinceMark().count("1005 TALK Bob");
    const qsizetype joins = ann->sinceMark().count("1002 JOIN Bob");
    const double allowed = quota.lineBurst + quota.linesPerSecond * (clock.elapsed() / 1000.0 + 1);
    QVERIFY2(talks + joins <= allowed, qPrintable(u"%1 talks, %2 joins"_s.arg(talks).arg(joins)));
    QVERIFY(talks > 0);
}

// A line as a session reads it: its bytes, or "<overlong>" for one past the bound.
static QList<Session::Step> stepsFor(Session &session, const QByteArrayList &lines)
{
    QList<Session::Step> steps;
    for (const QByteArray &line : lines) {
        const bool overlong = line == "<overlong>";
        // The session gets a flag and an empty view for an over-long line, not its bytes. That is
        // why an over-long name ends up as an empty one in sessionSteps_data().
        steps.append(session.take(overlong ? QByteArrayView() : QByteArrayView(line), overlong));
    }
    return steps;
}

void TestServer::sessionSteps_data()
{
    // A session just past the protocol byte reads these lines; what each asks of the server,
    // the name it holds after, and whether the login will be refused for a line past the bound.
    using Step = Session::Step;
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("refused");
    // Up to two lines without a name are passed over before the name, and the line with byte 4
    // alone is one of them. Here that leaves Ann as the third line.
    QTest::newRow("byte 4, two empty lines, a name, a password")
        << QByteArrayList {"\x04", "", "Ann", "pw"}
        << QList {Step::Nothing, Step::Nothing, Step::AskPassword, Step::LogIn} << "Ann"_ba
        << false;
    QTest::newRow("the name on the line of byte 4")
        << QByteArrayList {"\x04"
                           "Ann",
                           "pw"}
        << QList {Step::AskPassword, Step::LogIn} << "Ann"_ba << false;
    // The session takes the empty name and goes on to the password without marking the login as
    // refused. Turning such a name down is left to the server, as loginFailure() checks.
    QTest::newRow("a third empty line is a name")
        << QByteArrayList {"", "", "", "pw"}
        << QList {Step::Nothing, Step::Nothing, Step::AskPassword, Step::LogIn} << ""_ba << false;
    QTest::newRow("byte 4 counts only on the first line")
        << QByteArrayList {"", "\x04"} << QList {Step::Nothing, Step::AskPassword} << "\x04"_ba
        << false;
    // The second line is read as the password although it looks like a name. Asking for the name
    // again right away would take the password that follows for a name and echo it.
    QTest::newRow("an over-long name is still followed by the password")
        << QByteArrayList {"<overlong>", "Ann"} << QList {Step::AskPassword, Step::LogIn} << ""_ba
        << true;
    QTest::newRow("an over-long password refuses the name")
        << QByteArrayList {"Ann", "<overlong>"} << QList {Step::AskPassword, Step::LogIn}
        << "Ann"_ba << true;
}

void TestServer::sessionSteps()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QList<Session::Step>, steps);
    QFETCH(QByteArray, name);
    QFETCH(bool, refused);
    Session session;
    session.startLogin();
    QCOMPARE(stepsFor(session, lines), steps);
    QCOMPARE(session.name, name);
    QCOMPARE(session.loginRefused(), refused);
}

void TestServer::sessionChats_data()
{
    // A logged-in session reads these lines.
    using Step = Session::Step;
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QList<Step>>("steps");
    // The session does not tell talk from commands: both come out as Chat, and an empty line asks
    // for nothing.
    QTest::newRow("talk, an empty line, a command")
        << QByteArrayList {"hi", "", "/me waves"} << QList {Step::Chat, Step::Nothing, Step::Chat};
    QTest::newRow("over-long lines are refused, chatting goes on")
        << QByteArrayList {"<overlong>", "hi"} << QList {Step::TooLong, Step::Chat};
    QTest::newRow("the protocol byte again starts a new login")
        << QByteArrayList {"\x03\x04"} << QList {Step::LogInAgain};
}

void TestServer::sessionChats()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QList<Session::Step>, steps);
    Session session;
    session.startLogin();
    session.logIn(NameRules::key("ann"));
    QCOMPARE(stepsFor(session, lines), steps);
    // This holds for the row with the protocol byte too: take() reports that a new login is wanted
    // and leaves the stage as it is.
    QCOMPARE(session.stage, Session::Stage::Chatting);
}

void TestServer::flooderIsThrottled_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("a paste within the burst") << 15 << false;
    QTest::newRow("past the burst") << 60 << false;
    QTest::newRow("a flood") << 200000 << true;
}

void TestServer::flooderIsThrottled()
{
    QFETCH(int, lines);
    QFETCH(bool, dropped);

    ScriptedUser &observer = *ann;
    QVERIFY(observer.connectTo(address) && observer.logIn("Obs"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Flood"));
    QVERIFY(observer.waitFor("1002 JOIN Flood 0010 [CHAT]\r\n"));
    observer.mark();
    bob->mark();
    QByteArray flood;
    for (int i = 0; i < lines; ++i)
        flood += QByteArray::number(i) + "\r\n";
    bob->write(flood);
    const QByteArray tooFast = "1019 ERROR \"You are sending too fast; that line was not sent.\"";
    const ChatServer::Quota quota;
    if (dropped) {
        QVERIFY(observer.waitFor("1003 LEAVE Flood 0010\r\n", 20000));
        QVERIFY(bob->waitForDisconnect());
    } else {
        // Each line is relayed to the observer or refused to the flooder, one or the other:
        // once as many have been as were sent, the server has read them all, and the
        // observer's answer to a line of its own follows every line relayed to it.
        const auto answered = [&] {
            return bob->sinceMark().count(tooFast) + observer.sinceMark().count("1005 TALK Flood");
        };
        QVERIFY(waitUntil([&] { return answered() >= lines; }));
        const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
        observer.say("/sync");
        QVERIFY(observer.waitFor(sync));
        QCOMPARE(answered(), lines);
        const qsizetype taken = lines - bob->sinceMark().count(tooFast);
        // The login took a line of the burst.
        QCOMPARE(taken == lines, lines <= quota.lineBurst - 1);
        QCOMPARE(observer.sinceMark().count("1005 TALK Flood"), taken);
    }

    // The observer got every line the server took, in order, and nothing else of the flooder's.
    QList<int> got;
    static const QRegularExpression talk(u"^1005 TALK Flood 0010 \"(\\d+)\"$"_s);
    for (const QByteArray &line : observer.sinceMark().split('\n')) {
        const auto match = talk.match(QString::fromLatin1(line.trimmed()));
        if (match.hasMatch())
            got.append(match.captured(1).toInt());
    }
    QVERIFY(std::is_sorted(got.begin(), got.end()));
    QVERIFY(std::adjacent_find(got.begin(), got.end()) == got.end());
    QVERIFY(got.size() >= qMin(lines, int(quota.lineBurst) - 1));
    if (!dropped)
        QCOMPARE(got.size(), observer.sinceMark().count("1005 TALK Flood"));
    // The observer, who reads at its own pace, is still served.
    QCOMPARE(observer.socket().state(), QAbstractSocket::ConnectedState);
    ScriptedUser cid;
    QVERIFY(cid.connectTo(address) && cid.logIn("Cid"));
    cid.say("still there?");
    QVERIFY(observer.waitFor("1005 TALK Cid 0010 \"still there?\"\r\n"));
}

void TestServer::refusalsInARow_data()
{
    // Bob sends lines in this pattern: "r" a line his quota refuses, "t" one it takes; whether
    // he is dropped for going on regardless.
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("dropped");
    const int drop = ChatServer::Quota {}.refusalsBeforeDrop;
    QTest::newRow("as many refused in a row as are answered")
        << QByteArray(drop, 'r') + 't' << false;
    QTest::newRow("one more refused in a row") << QByteArray(drop + 1, 'r') << true;
    // A user who is refused now and then, however often in a session, is still served.
    QTest::newRow("a taken line between refused ones")
        << QByteArray("rt").repeated(drop + 50) << false;
    QTest::newRow("a taken line starts the count afresh")
        << QByteArray(drop, 'r') + 't' + QByteArray(drop, 'r') + 't' << false;
}

void TestServer::refusalsInARow()
{
    QFETCH(QByteArray, pattern);
    QFETCH(bool, dropped);

    // No refill at all, so that the wall clock plays no part: a line past the byte burst is
    // always refused and takes nothing; the short lines fit in the bytes, and the lines, for
    // good.
    ChatServer::Limits limits;
    limits.quota.lineBurst = 1e6;
    limits.quota.linesPerSecond = 0;
    limits.quota.byteBurst = 600;
    limits.quota.bytesPerSecond = 0;
    server->setLimits(limits);
    QVERIFY(ann->connectTo(address) && ann->logIn("Ann"));
    QVERIFY(bob->connectTo(address) && bob->logIn("Bob"));
    QVERIFY(ann->waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    ann->mark();
    bob->mark();
    const QByteArray refused(700, 'r');
    QByteArray lines;
    for (const char kind : pattern)
        lines += (kind == 'r' ? refused : "t"_ba) + "\r\n";
    const QByteArray sync = "1019 ERROR \"That is not a command.\"\r\n";
    bob->write(lines + "/sync\r\n");
    const QByteArray tooFast
        = "1019 ERROR \"You are sending too fast; that line was not sent.\"\r\n";
    const qsizetype refusals = pattern.count('r');
    const qsizetype taken = pattern.count('t');
    if (dropped) {
        QVERIFY(ann->waitFor("1003 LEAVE Bob 0010\r\n"));
        QVERIFY(bob->waitForDisconnect());
        // Dropped at once: what came after is not read.
        QVERIFY(!bob->sinceMark().contains(sync));
        return;
    }
    QVERIFY(waitUntil([&] {
        return bob->sinceMark().contains(sync)
            || bob->socket().state() == QAbstractSocket::UnconnectedState;
    }));
    QCOMPARE(bob->socket().state(), QAbstractSocket::ConnectedState);
    ann->say("/sync");
    QVERIFY(ann->waitFor(sync));
    QCOMPARE(bob->sinceMark(), tooFast.repeated(refusals) + sync);
    QCOMPARE(ann->sinceMark(), "1005 TALK Bob 0010 \"t\"\r\n"_ba.repeated(taken) + sync);
}

namespace {

// Processor time a process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    // The process may be gone already. The caller checks for a negative value, so this does not
    // pass for an idle server.
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which ends at the last ')': utime and stime are the
    // 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

void TestServer::runsOutOfDescriptors_data()
{
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("hard");
    // 200 clients come: with 64 descriptors more than it may hold; with a soft limit of 64 under
    // a hard one of 1024, it raises its own and holds them all.
    QTest::newRow("64 descriptors") << 64 << 64;
    QTest::newRow("soft limit below the hard one") << 64 << 1024;
}

void TestServer::runsOutOfDescriptors()
{
    QFETCH(int, soft);
    QFETCH(int, hard);
    const QHostAddress own = FakeServer::nextAddress();
    QProcess process;
    process.setChildProcessModifier([soft, hard] {
        const rlimit files {rlim_t(soft), rlim_t(hard)};
        setrlimit(RLIMIT_NOFILE, &files);
    });
    process.start(QStringLiteral(VELLBOT_SERVER_PATH),
                  {u"--address"_s, own.toString(), u"--port"_s, u"6112"_s});
    QVERIFY(process.waitForReadyRead(5000));

    // From twenty addresses, ten from each: within what one address may hold.
    std::array<QHostAddress, 20> from;
    for (QHostAddress &address : from)
        address = FakeServer::nextAddress();
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(crowd.back()->bind(from[i % from.size()]));
        crowd.back()->connectToHost(own, 6112);
        crowd.back()->write("\x03");
    }
    // Those over the bound are taken and closed at once; the rest are greeted and wait at the
    // prompt.
    QVERIFY(waitUntil([&crowd] {
        return std::all_of(crowd.begin(), crowd.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::UnconnectedState
                || socket->bytesAvailable() > 0;
        });
    }));
    const auto served = std::count_if(crowd.begin(), crowd.end(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
    if (hard == soft)
        QVERIFY2(served > 0 && served < hard, qPrintable(QString::number(served)));
    else
        QCOMPARE(served, qsizetype(crowd.size()));

    // Full, it waits for events like any other time.
    const qint64 before = cpuTicks(process.processId());
    QTest::qWait(500);
    const qint64 used = cpuTicks(process.processId()) - before;
    QVERIFY2(before >= 0 && used < 20, qPrintable(u"%1 ticks in half a second"_s.arg(used)));

    // Freed, it serves again at once.
    const QDir descriptors(u"/proc/%1/fd"_s.arg(process.processId()));
    const auto openInServer
        = [&descriptors] { return descriptors.entryList(QDir::System | QDir::Files).size(); };
    QVERIFY(openInServer() > served);
    crowd.clear();
    QTRY_VERIFY(openInServer() < 16);
    ScriptedUser late;
    QVERIFY(late.connectTo(own, 6112));
    late.write(loginBytes("Late", "pw"));
    QVERIFY(late.waitFor("2010 NAME Late\r\n", 1000));
    process.kill();
    process.waitForFinished();
}

// Gives the tests an event loop, which the sockets and processes need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
