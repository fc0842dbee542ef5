// The socket's contract, state by state, against a real TCP server on loopback.

#include "chat/ChatSocket.h"
#include "support/FakeServer.h"

using namespace Qt::StringLiterals;

class TestSocket : public QObject
{
    Q_OBJECT

private slots:
    void socketContract();
};

void TestSocket::socketContract()
{
    // Each state the socket passes through, and what it takes in it.
    ChatSocket socket;
    const auto settingsTaken = [&socket](const QString &host) {
        return socket.setProtocol(ChatSocket::Protocol::Tcp) && socket.setRemoteHost(host)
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

QTEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
