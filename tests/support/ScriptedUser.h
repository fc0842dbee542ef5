#pragma once

#include "LoginBytes.h"
#include "Wait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// A second user at the keyboard of a plain TCP client: logs in, types lines, and watches what
// the server sends back.
class ScriptedUser : public QObject
{
public:
    ScriptedUser()
    {
        connect(&m_socket, &QTcpSocket::readyRead, this,
                [this] { m_received += m_socket.readAll(); });
    }

    [[nodiscard]] bool connectTo(const QHostAddress &address, quint16 port = 6112)
    {
        m_socket.connectToHost(address, port);
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The client's own login sequence.
    [[nodiscard]] bool logIn(const QByteArray &name, const QByteArray &password = "secret")
    {
        write(loginBytes(name, password));
        return waitFor("2010 NAME " + name + "\r\n");
    }

    void say(const QByteArray &line) { write(line + "\r\n"); }

    // Waits until the bytes appear in what arrived after the last mark.
    [[nodiscard]] bool waitFor(const QByteArray &bytes, int ms = 5000)
    {
        return waitUntil([&] { return sinceMark().contains(bytes); }, ms);
    }

    void mark() { m_mark = m_received.size(); }
    QByteArray sinceMark() const { return m_received.mid(m_mark); }
    QByteArray received() const { return m_received; }
    QTcpSocket &socket() { return m_socket; }

    // A user whose client hangs: the socket takes at most one byte more from the connection.
    void stopReading()
    {
        m_socket.disconnect(this);
        m_socket.setReadBufferSize(1);
    }

    bool waitForDisconnect(int ms = 5000)
    {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                         ms);
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    qsizetype m_mark = 0;
};
