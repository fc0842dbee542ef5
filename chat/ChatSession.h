#pragma once

#include "InboundStream.h"

#include <QObject>
#include <QTimer>

class ChatSocket;

// The life of a connection to the chat server, for a window that only shows it: the socket, the
// inbound stream that turns what arrives into effects, and the reading of a flood a slice at a
// time, so that the window paints between slices. As in Qt's network-chat example, the window
// asks and listens; it never touches the socket.
class ChatSession : public QObject
{
    Q_OBJECT

public:
    // The most that one arrival takes from the socket: about a thousand joins of a big
    // channel, which the user list takes in a few milliseconds, so the window answers within a
    // frame however the server floods it.
    static constexpr qint64 ArrivalSlice = 32 * 1024;

    explicit ChatSession(QObject *parent = nullptr);

    ChatSocket *socket() const { return m_socket; }
    const InboundStream &inbound() const { return m_inbound; }

    // Whether the connection is closed, so that the socket may be set and connected.
    bool canConnect() const;
    // Sets the socket to TCP, the host and the port, and connects; refused (false) unless the
    // connection is closed, as the socket's settings are.
    bool connectTo(const QString &host, quint16 port);
    // Refused unless connected, or while the server has stopped reading.
    bool send(QStringView text);
    bool sendBytes(QByteArrayView bytes);
    bool sendLine(const QByteArray &line); // shared with the socket's buffer, not copied

    // Ends the connection: what the server sent before it is still read and told as an
    // arrival; then the line it left unfinished is dropped, so the next connection starts
    // clean. Gives the raw-log text that was held back for that line.
    QString close();

    // This machine's address, as the window shows it.
    static QString localAddress();

signals:
    // One arrival's effects: the raw-log text, transcript lines, user-list changes, a channel.
    void arrived(const InboundEffects &effects);
    // The attempt failed, or the server closed or broke the connection.
    void ended();

private:
    void readSlice();
    void take(QByteArrayView bytes);

    ChatSocket *m_socket;
    QTimer m_moreArrivals;
    QByteArray m_arrival; // the slice being read, its memory kept for the next
    InboundStream m_inbound;
    InboundEffects m_effects; // reused arrival after arrival, so its memory is too
};
