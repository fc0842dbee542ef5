#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;

// The client's one TCP socket. Every operation either takes effect or is refused at once
// (returns false); nothing here waits for the network or prints. Later outcomes come as
// signals: data arrived, and the end of an attempt or a connection.
class ChatSocket : public QObject
{
    Q_OBJECT

public:
    // The socket's protocol setting (always TCP); named apart from namespace Protocol, which
    // is the chat gateway's own.
    enum class Transport { Tcp };
    // What the socket holds for the client: under the size at which a buffer gets a mapping of
    // its own (256 KiB, set by keepLargeBuffersMapped() at start-up), so that its memory is
    // reused from arrival to arrival instead of taken fresh.
    static constexpr qint64 ReadBufferSize = 128 * 1024;
    // A server that stops reading cannot make the client hold more than this and one line more
    // for it: past this, sends are refused.
    static constexpr qint64 MaxPendingWrite = 1024 * 1024;

    // Where the socket dials a host. Unset, the host goes to Qt's socket as it is, which looks a
    // name up through the system. A lookup, once set, is asked for every host, an address too,
    // so that whoever set it decides each address dialled; its null address fails the attempt
    // as an unknown host does. Tests set one, so that no test asks the system's resolver.
    using HostLookup = std::function<QHostAddress(const QString &host)>;

    explicit ChatSocket(QObject *parent = nullptr);

    // Settings and connect are refused unless the socket is closed: from a connect request
    // until close(), whatever became of the attempt (up, failed, or ended by the server).
    bool setTransport(Transport transport);
    bool setRemoteHost(const QString &host);
    bool setRemotePort(quint16 port);
    void setHostLookup(HostLookup lookup) { m_lookup = std::move(lookup); }
    bool connectToServer();

    // Refused unless connected: a socket that is still connecting would otherwise queue the
    // text and send it later. Refused too while more than MaxPendingWrite bytes wait to go
    // out: the server has stopped reading.
    bool send(QStringView text);
    bool sendBytes(QByteArrayView bytes);
    // The same, the bytes handed to the socket's buffer as they are, not copied into it (a
    // line may be megabytes).
    bool sendLine(const QByteArray &line);

    // Up to `maxBytes` into `into`, whose memory is kept from one read to the next.
    void read(QByteArray &into, qint64 maxBytes);
    QByteArray readAll();
    qint64 bytesAvailable() const;
    qint64 bytesToWrite() const;

    // Taken in every state: ends a connection or an attempt and leaves the socket closed.
    bool close();

    bool isClosed() const;
    bool isConnected() const;
    QString remoteHost() const { return m_host; }
    quint16 remotePort() const { return m_port; }

    // The first non-loopback IPv4 address of this machine, or 127.0.0.1.
    static QString localAddress();

signals:
    void dataArrived(qint64 bytesTotal);
    // The attempt failed, or the connection that came up has ended (closed or reset by the
    // server, or broken). Comes from the event loop, never from inside a call, and only while
    // the socket is not closed; the socket stays as it is until close().
    void ended();

private:
    void noticeEnd();
    // Connected, and at most MaxPendingWrite waits to be sent.
    bool mayWrite();

    QTcpSocket *m_socket;
    QString m_host;
    quint16 m_port = 0;
    HostLookup m_lookup;
    bool m_requested = false; // a connect was asked for and close() has not come since
    bool m_endTold = false; // ended() was emitted for this attempt
};
