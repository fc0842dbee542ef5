#include "ChatSocket.h"

#include <QNetworkInterface>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

ChatSocket::ChatSocket(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // A server that sends faster than the window shows is held back by TCP itself once this
    // much waits here, instead of filling memory.
    m_socket->setReadBufferSize(ReadBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this,
            [this] { emit dataArrived(m_socket->bytesAvailable()); });
    // Told from the event loop: Qt reports some failures (an empty host name) from inside
    // connectToHost(), before the caller has finished its request.
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatSocket::noticeEnd,
            Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ChatSocket::noticeEnd,
            Qt::QueuedConnection);
}

void ChatSocket::noticeEnd()
{
    // By the time the notice comes, the user may have closed the socket or connected anew (then
    // only an attempt that has ended too is told), and a failure is often reported twice (an
    // error, then the disconnection).
    if (isClosed() || m_endTold)
        return;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_endTold = true;
    emit ended();
}

bool ChatSocket::isClosed() const
{
    return !m_requested;
}

bool ChatSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ChatSocket::setTransport(Transport transport)
{
    return isClosed() && transport == Transport::Tcp;
}

bool ChatSocket::setRemoteHost(const QString &host)
{
    if (!isClosed())
        return false;
    m_host = host;
    return true;
}

bool ChatSocket::setRemotePort(quint16 port)
{
    if (!isClosed())
        return false;
    m_port = port;
    return true;
}

bool ChatSocket::connectToServer()
{
    if (!isClosed())
        return false;
    // An empty or unknown host is not refused here: the attempt fails later, and ended()
    // says so.
    m_requested = true;
    m_endTold = false;
    if (m_lookup)
        m_socket->connectToHost(m_lookup(m_host), m_port);
    else
        m_socket->connectToHost(m_host, m_port);
    return true;
}

bool ChatSocket::send(QStringView text)
{
    return sendBytes(text.toUtf8());
}

bool ChatSocket::mayWrite()
{
    if (!isConnected())
        return false;
    // Hand the kernel what it takes now before judging: a server that reads never meets the
    // bound.
    if (m_socket->bytesToWrite() > MaxPendingWrite)
        m_socket->flush();
    return m_socket->bytesToWrite() <= MaxPendingWrite;
}

bool ChatSocket::sendBytes(QByteArrayView bytes)
{
    return mayWrite() && m_socket->write(bytes.data(), bytes.size()) == bytes.size();
}

bool ChatSocket::sendLine(const QByteArray &line)
{
    // QIODevice::write(QByteArray) keeps a large array's buffer in its own queue, shared.
    return mayWrite() && m_socket->write(line) == line.size();
}

// Reading a socket that is not open is no fault here, just nothing to read (and Qt would
// print a warning for it).
void ChatSocket::read(QByteArray &into, qint64 maxBytes)
{
    if (!m_socket->isOpen()) {
        into.resize(0);
        return;
    }
    into.resize(maxBytes);
    into.resize(qMax<qint64>(m_socket->read(into.data(), maxBytes), 0));
}

QByteArray ChatSocket::readAll()
{
    return m_socket->isOpen() ? m_socket->readAll() : QByteArray();
}

qint64 ChatSocket::bytesAvailable() const
{
    return m_socket->bytesAvailable();
}

qint64 ChatSocket::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

bool ChatSocket::close()
{
    // Hand the kernel what is still queued, then drop the connection at once so that the
    // socket is closed and ready for the next connect when this returns.
    if (isConnected())
        m_socket->flush();
    m_socket->abort();
    m_requested = false;
    return true;
}

QString ChatSocket::localAddress()
{
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return u"127.0.0.1"_s;
}
