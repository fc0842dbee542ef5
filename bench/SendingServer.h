#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSemaphore>
#include <QThread>
#include <memory>

class Child;
class MainWindow;

// A server on loopback, in a thread of its own off the benchmark's processor, that sends the
// one client that connects each of its parts in turn: the first at once, each later one when
// `sendNext` is called. Then it waits for the client to close.
class SendingServer : public QThread
{
public:
    SendingServer(QHostAddress address, QList<QByteArray> parts);

    void sendNext() { m_next.release(); }

protected:
    void run() override;

private:
    QHostAddress m_address;
    QList<QByteArray> m_parts;
    QSemaphore m_next;
};

// The sending server as a process of its own (`--child serve <address> <lines> [realistic]`), so
// that the stream it holds is not in the measured window's memory: it makes the stream, says
// "ready" on standard output once it listens, sends the stream to the one client that connects
// and waits for it to close. The stream is sent from a file in memory with sendfile(), so that
// the sender copies nothing: a server elsewhere takes nothing from the client's machine, and one
// that copied its stream into the kernel took a quarter of the processor the window's worker
// packs on.
int childServe(const QHostAddress &address, qsizetype lines, bool realistic);

// Starts that process and waits until it listens.
class ServingProcess
{
public:
    ServingProcess(const QHostAddress &address, qsizetype lines, bool realistic);
    ~ServingProcess();
    ServingProcess(const ServingProcess &) = delete;
    ServingProcess &operator=(const ServingProcess &) = delete;

private:
    std::unique_ptr<Child> m_process;
};

// Clicks Connect in the window and answers its address box with the server's address.
void connectWindow(MainWindow &window, const QHostAddress &address);

// Loads and shows the window as the program does, and lets it paint once; the threads it started
// then run on any processor (releaseOtherThreads()).
void showWindow(MainWindow &window);
