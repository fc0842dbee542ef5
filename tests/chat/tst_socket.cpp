// The socket's contract, state by state, against a real TCP server on loopback.

#include "chat/ChatSession.h"
#include "chat/ChatSocket.h"
#include "support/FakeServer.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestSocket : public QObject
{
    Q_OBJECT

private slots:
    void socketContract();
    void endIsTold_data();
    void endIsTold();
    void lateNoticeOfAnOldAttempt();
    void hostLookup_data();
    void hostLookup();
    void floodTakenInSlices();
};

void TestSocket::socketContract()
{
    // Each state the socket passes through, and what it takes in it.
    ChatSocket socket;
    const auto settingsTaken = [&socket](const QString &host) {
        return socket.setTransport(ChatSocket::Transport::Tcp) && socket.setRemoteHost(host)
            && socket.setRemotePort(6112);
    };
    FakeServer server;
    QVERIFY(!socket.send(u"closed"_s));
    QVERIFY(settingsTaken(server.host()));
    QVERIFY(socket.connectToServer());

    // Connecting: no settings, no second connect, no send (it would be queued, not refused).
    QVERIFY(!settingsTaken(u"elsewhere"_s));
    QVERIFY(!socket.connectToServer());
    QVERIFY(!socket.send(u"too early"_s));
    QCOMPARE(socket.remoteHost(), server.host());

    QVERIFY(server.waitForClient());
    QVERIFY(waitUntil([&socket] { return socket.isConnected(); }));
    QVERIFY(socket.send(u"hi\r\n"_s));
    QVERIFY(server.waitForBytes(4));
    QCOMPARE(server.received(), QByteArray("hi\r\n"));

    // Closed by the server: sends refused, and the socket stays taken until closed.
    server.client()->disconnectFromHost();
    QVERIFY(waitUntil([&socket] { return !socket.isConnected(); }));
    QVERIFY(!socket.send(u"gone"_s));
    QVERIFY(!settingsTaken(server.host()));
    QVERIFY(!socket.isClosed());

    // Close is taken in every state, and a closed socket can be set and connected again.
    QVERIFY(socket.close());
    QVERIFY(socket.isClosed());
    QVERIFY(socket.close());
    QVERIFY(settingsTaken(server.host()));
    QVERIFY(socket.connectToServer());
    QVERIFY(waitUntil([&server] { return server.clientCount() == 2; }));
}

void TestSocket::endIsTold_data()
{
    QTest::addColumn<QString>("host"); // empty: a server that takes the connection, then ends it
    QTest::addColumn<bool>("serverEnds");
    // A lookup of the test's own that knows no name, instead of the system's resolver.
    QTest::addColumn<bool>("lookup");
    QTest::newRow("refused") << FakeServer::nextAddress().toString() << false << false;
    QTest::newRow("empty host") << QString() << false << false;
    QTest::newRow("unresolvable host") << u"no-such-host.invalid"_s << false << true;
    QTest::newRow("closed by the server") << QString() << true << false;
}

void TestSocket::endIsTold()
{
    QFETCH(QString, host);
    QFETCH(bool, serverEnds);
    QFETCH(bool, lookup);

    FakeServer server;
    ChatSocket socket;
    if (lookup)
        socket.setHostLookup([](const QString &) { return QHostAddress(); });
    QSignalSpy ended(&socket, &ChatSocket::ended);
    QVERIFY(socket.setRemoteHost(serverEnds ? server.host() : host)
            && socket.setRemotePort(FakeServer::Port));
    QVERIFY(socket.connectToServer());
    // Never from inside the request itself, whatever Qt knows at once.
    QCOMPARE(ended.size(), 0);
    if (serverEnds) {
        QVERIFY(server.waitForClient());
        QVERIFY(waitUntil([&socket] { return socket.isConnected(); }));
        QCOMPARE(ended.size(), 0);
        server.client()->disconnectFromHost();
    }
    QVERIFY(ended.wait(5000));
    // Told once, and the socket stays as it is until it is closed.
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!socket.isClosed());
    QVERIFY(socket.close());
}

void TestSocket::lateNoticeOfAnOldAttempt()
{
    // An attempt fails and, before the notice comes, the user closes and connects anew: the
    // notice of the old attempt says nothing of the new one.
    FakeServer server;
    ChatSocket socket;
    QSignalSpy ended(&socket, &ChatSocket::ended);
    QVERIFY(socket.setRemoteHost(QString()) && socket.setRemotePort(FakeServer::Port));
    QVERIFY(socket.connectToServer());
    QVERIFY(socket.close());
    QVERIFY(socket.setRemoteHost(server.host()) && socket.setRemotePort(FakeServer::Port));
    QVERIFY(socket.connectToServer());
    QVERIFY(server.waitForClient());
    QVERIFY(waitUntil([&socket] { return socket.isConnected(); }));
    QTest::qWait(50);
    QCOMPARE(ended.size(), 0);
}

void TestSocket::hostLookup_data()
{
    // A lookup decides where each host leads, a name or an address; the host stays as given.
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("answered");
    QTest::newRow("a name") << u"chat.vellbot.test"_s << true;
    QTest::newRow("an address the lookup moves")
        << FakeServer::nextAddress().toString() << true; // where nothing listens
    QTest::newRow("a name the lookup does not know") << u"nowhere.vellbot.test"_s << false;
}

void TestSocket::hostLookup()
{
    QFETCH(QString, host);
    QFETCH(bool, answered);

    FakeServer server;
    ChatSocket socket;
    QStringList asked;
    socket.setHostLookup([&](const QString &name) {
        asked.append(name);
        return answered ? server.address() : QHostAddress();
    });
    QSignalSpy ended(&socket, &ChatSocket::ended);
    QVERIFY(socket.setRemoteHost(host) && socket.setRemotePort(FakeServer::Port));
    QVERIFY(socket.connectToServer());
    QCOMPARE(asked, QStringList {host});
    QCOMPARE(socket.remoteHost(), host);
    if (answered) {
        QVERIFY(server.waitForClient());
        QVERIFY(waitUntil([&socket] { return socket.isConnected(); }));
        QCOMPARE(ended.size(), 0);
    } else {
        // Fails as an unknown host does: told once, from the event loop.
        QCOMPARE(ended.size(), 0);
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(server.clientCount(), 0);
    }
    QVERIFY(socket.close());
}

void TestSocket::floodTakenInSlices()
{
    // A flood is taken a slice at a time, the rest left for the next turn of the event loop, and
    // the socket holds no more than its read buffer's bound meanwhile (the rest waits in the
    // system's buffers, and the server's sending blocks): the window keeps painting and its
    // memory stays bounded whatever the server sends.
    FakeServer server;
    ChatSession session;
    qint64 largest = 0;
    qint64 heldMost = 0;
    qint64 taken = 0;
    int arrivals = 0;
    connect(&session, &ChatSession::arrived, this, [&](const InboundEffects &effects) {
        ++arrivals;
        largest = qMax(largest, qint64(effects.raw.size()));
        taken += effects.raw.size();
        heldMost = qMax(heldMost, session.socket()->bytesAvailable());
    });
    QVERIFY(session.canConnect());
    QVERIFY(session.connectTo(server.host(), FakeServer::Port));
    QVERIFY(server.waitForClient());
    QByteArray flood;
    for (int i = 0; flood.size() < 4 * 1024 * 1024; ++i)
        flood += "1018 INFO \"line " + QByteArray::number(i) + " of a flood\"\r\n";
    server.client()->write(flood);
    QVERIFY(waitUntil([&] { return taken == flood.size(); }, 30000));
    // An arrival's text is its slice and what the one before held back (a CR, or the start of a
    // character): at most three bytes more.
    QVERIFY2(largest <= ChatSession::ArrivalSlice + 3, qPrintable(QString::number(largest)));
    QVERIFY(arrivals >= flood.size() / ChatSession::ArrivalSlice);
    QVERIFY2(heldMost <= ChatSocket::ReadBufferSize, qPrintable(QString::number(heldMost)));
}

QTEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
