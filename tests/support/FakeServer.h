#pragma once

#include "Wait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A real TCP server on a loopback address of its own, port 6112, the port the client dials.
// Each test takes a fresh address, so tests never meet each other's connections.
class FakeServer : public QObject
{
public:
    static constexpr quint16 Port = 6112;

    // 127.<block>.<n>.<m>: every test binary passes its own block, so binaries run in parallel.
    static QHostAddress nextAddress()
    {
        static quint32 next = 2;
        const quint32 n = next++;
        return QHostAddress((127u << 24) | (quint32(VELLBOT_TEST_BLOCK) << 16) | (n & 0xFFFF));
    }

    explicit FakeServer(const QHostAddress &address = nextAddress())
        : m_address(address)
    {
        // Another run of the suite on this machine holds the same addresses: said at once.
        QVERIFY2(m_server.listen(m_address, Port),
                 qPrintable(QStringLiteral("the fake server cannot listen on %1:%2: %3")
                                .arg(m_address.toString())
                                .arg(Port)
                                .arg(m_server.errorString())));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                m_clients.append(client);
                connect(client, &QTcpSocket::readyRead, this,
                        [this, client] { m_received += client->readAll(); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QHostAddress address() const { return m_address; }
    QString host() const { return m_address.toString(); }

    // The newest client, once one has connected.
    QTcpSocket *client() const { return m_clients.isEmpty() ? nullptr : m_clients.last().data(); }
    qsizetype clientCount() const { return m_clients.size(); }

    bool waitForClient(int ms = 5000)
    {
        return waitUntil([this] { return client() != nullptr; }, ms);
    }

    bool waitForBytes(qsizetype count, int ms = 5000)
    {
        return waitUntil([&] { return m_received.size() >= count; }, ms);
    }

    bool waitForDisconnect(int ms = 5000)
    {
        return waitUntil(
            [this] {
                QTcpSocket *c = client();
                return !c || c->state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }

    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }

    // Writes the bytes to the newest client and waits until the kernel has them.
    void send(const QByteArray &bytes)
    {
        QTcpSocket *c = client();
        QVERIFY(c);
        c->write(bytes);
        while (c->bytesToWrite() > 0 && c->waitForBytesWritten(5000)) { }
    }

private:
    QHostAddress m_address;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    QByteArray m_received;
};
