/*
 * Carries bytes from the socket through the inbound stream and emits the resulting effects. The
 * socket's data signal and a zero-interval timer both lead to the same bounded read. Closing
 * drains the socket before resetting the stream.
 */
#include "ChatSession.h"

#include "ChatSocket.h"

using namespace Qt::StringLiterals;

ChatSession::ChatSession(QObject *parent)
    : QObject(parent)
    , m_socket(new ChatSocket(this))
{
    m_moreArrivals.setObjectName(u"moreArrivals"_s);
    m_moreArrivals.setSingleShot(true);
    m_moreArrivals.setInterval(0);
    connect(&m_moreArrivals, &QTimer::timeout, this, &ChatSession::readSlice);
    connect(m_socket, &ChatSocket::dataArrived, this, &ChatSession::readSlice);
    connect(m_socket, &ChatSocket::ended, this, &ChatSession::ended);
}

bool ChatSession::canConnect() const
{
    return m_socket->isClosed();
}

bool ChatSession::connectTo(const QString &host, quint16 port)
{
    // The chain stops at the first refusal: on a socket not yet closed, setTransport() fails and
    // the old host and port stay.
    return m_socket->setTransport(ChatSocket::Transport::Tcp) && m_socket->setRemoteHost(host)
        && m_socket->setRemotePort(port) && m_socket->connectToServer();
}

bool ChatSession::send(QStringView text)
{
    return m_socket->send(text);
}

bool ChatSession::sendBytes(QByteArrayView bytes)
{
    return m_socket->sendBytes(bytes);
}

bool ChatSession::sendLine(const QByteArray &line)
{
    return m_socket->sendLine(line);
}

// A slice at a time: the rest waits for the next turn of the event loop.
void ChatSession::readSlice()
{
    m_socket->read(m_arrival, ArrivalSlice);
    if (!m_arrival.isEmpty())
        take(m_arrival);
    // With 100 KiB waiting, this gives slices of 32, 32, 32 and 4 KiB, one per timer shot.
    if (m_socket->bytesAvailable() > 0)
        m_moreArrivals.start();
}

void ChatSession::take(QByteArrayView bytes)
{
    m_inbound.push(bytes, m_effects);
    emit arrived(m_effects);
}

QString ChatSession::close()
{
    // Read before close(), whose abort() discards unread bytes; arrived() may therefore fire
    // inside this call.
    const QByteArray rest = m_socket->readAll();
    if (!rest.isEmpty())
        take(rest);
    m_moreArrivals.stop();
    m_socket->close();
    return m_inbound.reset();
}

QString ChatSession::localAddress()
{
    return ChatSocket::localAddress();
}
