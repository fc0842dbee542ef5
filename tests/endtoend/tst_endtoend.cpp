// The real window and vellbot-server together, with a scripted second user in the channel.

#include "server/ChatServer.h"
#include "support/ScriptedUser.h"
#include "support/WindowTestCase.h"

using namespace Qt::StringLiterals;

// Runs a real ChatServer and drives the window through its own boxes and buttons, while scripted
// users log in to the same server. What one side sends is checked on the other: in the bytes a
// scripted user receives and in the text of the window's boxes. The server must listen before
// anyone connects, and the window must be connected before logInWindow. Answers come later, so the
// window's state is polled and the scripted users are waited on.
class TestEndToEnd : public WindowTestCase
{
    Q_OBJECT

private slots:
    void conversation();
    void overlongNameNeverShowsThePassword();
    void flooderDoesNotDropTheWindow();

private:
    QString transcript() const { return h->boxText("Text2"); }
    QString roster() const { return h->boxText("Roomlist"); }
    QString channel() const { return h->control<QLabel>("Label2")->text(); }
    void type(const QString &line)
    {
        h->input("Text1")->setText(line);
        QTest::mouseClick(h->button("Send"), Qt::LeftButton);
    }
    // Needs a connected socket, so callers wait for that first. The channel label is the sign that
    // the login is over.
    void logInWindow()
    {
        QTest::mouseClick(h->button("Login"), Qt::LeftButton);
        QTRY_COMPARE(channel(), u"Chat"_s);
    }

    QHostAddress address;
    void initWindowTest() override
    {
        address = FakeServer::nextAddress();
        server = std::make_unique<ChatServer>();
        QVERIFY(server->listen(address, 6112));
    }
    void cleanupWindowTest() override { server.reset(); }

    // Lives from initWindowTest to cleanupWindowTest, so its users and channels end with it.
    std::unique_ptr<ChatServer> server;
};

void TestEndToEnd::conversation()
{
    // Both log in and see each other.
    h->connectByButton(address.toString());
    QTRY_VERIFY(h->window->socket()->isConnected());
    logInWindow();
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \n"_s);
    QVERIFY(h->boxText("Text3").contains(u"Username: Guest\nPassword: \n2010 NAME Guest\n"_s));
    QVERIFY(!h->boxText("Text3").contains(u"Brisk"_s));

    ScriptedUser ann;
    QVERIFY(ann.connectTo(address) && ann.logIn("Ann"));
    // The orders differ: Ann's own list starts with herself, while the window keeps Guest first
    // and puts Ann, who came later, below.
    QVERIFY(
        ann.received().contains("1001 USER Ann 0010 [CHAT]\r\n1001 USER Guest 0012 [CHAT]\r\n"));
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \nAnn \n"_s);

    // Talk both ways, quotes inside.
    ann.mark();
    type(u"say \"hi\" back"_s);
    // Inner quotes are not escaped, so the text runs to the last quote of the line, not to the
    // next one.
    QVERIFY(ann.waitFor("1005 TALK Guest 0012 \"say \"hi\" back\"\r\n"));
    ann.say("he said \"yo\" twice");
    // The whole transcript is compared, so a line shown twice would fail too. The window's own
    // line has no space before the colon, another user's has one.
    QTRY_COMPARE(transcript(),
                 u"Welcome to vellbot-server, Guest.\nType /join <channel> to change "
                 u"channels, /w <user> <text> to whisper, /me <text> to emote.\n"
                 u"Guest: say \"hi\" back\nAnn : he said \"yo\" twice\n"_s);

    // An emote: not echoed, but the server shows it to everyone.
    type(u"/me waves"_s);
    QVERIFY(ann.waitFor("1023 EMOTE Guest 0012 \"waves\"\r\n"));
    QTRY_VERIFY(transcript().endsWith(u"\n Guest  waves\n"_s));

    // A whisper each way.
    type(u"/w Ann psst"_s);
    QVERIFY(ann.waitFor("1004 WHISPER Guest 0012 \"psst\"\r\n"));
    ann.say("/w Guest right back");
    // The two lines are expected back to back: nothing may be shown between the whisper as typed
    // and the answer to it.
    QTRY_VERIFY(transcript().endsWith(u"Guest: /w Ann psst\n Ann : (whisper) right back\n"_s));

    // Text in other alphabets, both ways.
    ann.say("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xce\xb3\xce\xb5\xce\xb9\xce\xac");
    QTRY_VERIFY(transcript().endsWith(u"Ann : Привет γειά\n"_s));
    ann.mark();
    type(u"grüß dich"_s);
    // On the wire the text is UTF-8: ü goes as C3 BC and ß as C3 9F.
    QVERIFY(ann.waitFor("1005 TALK Guest 0012 \"gr\xc3\xbc\xc3\x9f dich\"\r\n"));

    // Ann leaves.
    ann.socket().disconnectFromHost();
    // Also makes sure that the first Ann is gone before ann2 logs in with the same name.
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \n"_s);

    // A channel change leaves a correct list, and Ann comes after.
    type(u"/join Backroom"_s);
    QTRY_COMPARE(channel(), u"Backroom"_s);
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \n"_s);
    ScriptedUser ann2;
    QVERIFY(ann2.connectTo(address) && ann2.logIn("Ann"));
    ann2.say("/join Backroom");
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \nAnn \n"_s);

    // Disconnect and connect again: a fresh login lists the channel anew.
    h->window->Disconnect_Click();
    QVERIFY(h->isOffline());
    // Waiting for this also means the server has let the name Guest go before the window asks for
    // it again.
    QVERIFY(ann2.waitFor("1003 LEAVE Guest 0012\r\n"));
    h->connectByButton(address.toString());
    QTRY_VERIFY(h->window->socket()->isConnected());
    logInWindow();
    // Ann is still in Backroom, so Guest alone is right here, and a remembered list would show
    // her.
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \n"_s);
    QCOMPARE(channel(), u"Chat"_s);

    // The anti-idle tick reaches the other user as an emote.
    ScriptedUser ann3;
    QVERIFY(ann3.connectTo(address) && ann3.logIn("Cid"));
    ann3.mark();
    // Called directly, so the test need not wait for the timer to run out.
    h->window->Timer1_Timer();
    QVERIFY(ann3.waitFor("1023 EMOTE Guest 0012 \"is a Vell Bot v1.2.1 Beta, [ vellbot.example.org "
                         "]Anti Idle\"\r\n"));
}

// A login sends a name line and then a password line. If the server refused the name and took the
// next line for a new one, the password would become a user name and be announced to Ann.
void TestEndToEnd::overlongNameNeverShowsThePassword()
{
    ScriptedUser ann;
    QVERIFY(ann.connectTo(address) && ann.logIn("Ann"));
    ann.mark();
    h->connectByButton(address.toString());
    QTRY_VERIFY(h->window->socket()->isConnected());
    h->edit("Username")->setText(QString(1500, u'n'));
    h->edit("Password")->setText(u"Hunter2-secret"_s);
    QTest::mouseClick(h->button("Login"), Qt::LeftButton);
    QTRY_VERIFY(h->boxText("Text3").contains(u"Login failed.\nUsername: "_s));
    // The password line was read as the password: nobody is told of it.
    h->edit("Username")->setText(u"Bob"_s);
    logInWindow();
    // Bob's login follows the failed one on the same connection, so once his JOIN is here,
    // anything the earlier lines caused has been sent before it, and the checks for absence mean
    // something.
    QVERIFY(ann.waitFor("1002 JOIN Bob 0010 [CHAT]\r\n"));
    QVERIFY(!ann.sinceMark().contains("Hunter2"));
    QVERIFY(!h->boxText("Text3").contains(u"Hunter2"_s));
    QVERIFY(!h->boxText("Roomlist").contains(u"Hunter2"_s));
}

void TestEndToEnd::flooderDoesNotDropTheWindow()
{
    h->connectByButton(address.toString());
    QTRY_VERIFY(h->window->socket()->isConnected());
    logInWindow();
    ScriptedUser flood;
    QVERIFY(flood.connectTo(address) && flood.logIn("Flood"));
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \nFlood \n"_s);
    QByteArray lines;
    // Each line is its own number, which lets the order be checked below. In all it is 3,888,890
    // bytes, line ends included.
    for (int i = 0; i < 500000; ++i)
        lines += QByteArray::number(i) + "\r\n";
    flood.write(lines);
    // The server stops the flooder; the window, which keeps up with the lines it is sent, stays.
    QVERIFY(flood.waitForDisconnect(30000));
    QTRY_COMPARE(roster(), u"Roomlist\nGuest \n"_s);
    QVERIFY(h->isOnline());
    QVERIFY(h->window->socket()->isConnected());
    QStringList shown = transcript().split(u'\n', Qt::SkipEmptyParts);
    shown.removeIf([](const QString &line) { return !line.startsWith(u"Flood : "_s); });
    // With no lines left the loop below would pass without comparing anything.
    QVERIFY(!shown.isEmpty());
    // "Flood : " is 8 characters, so mid(8) of "Flood : 41" is "41". The numbers must rise but may
    // skip: lost lines are allowed, repeated or reordered ones are not.
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i - 1].mid(8).toInt() < shown[i].mid(8).toInt());

    ScriptedUser cid;
    QVERIFY(cid.connectTo(address) && cid.logIn("Cid"));
    cid.say("still there?");
    QTRY_VERIFY(transcript().endsWith(u"Cid : still there?\n"_s));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
