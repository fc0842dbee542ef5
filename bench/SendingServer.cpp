#include "SendingServer.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "Stream.h"
#include "app/MainWindow.h"
#include "support/ModalWatcher.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SendingServer::SendingServer(QHostAddress address, QList<QByteArray> parts)
    : m_address(address)
    , m_parts(std::move(parts))
{ }

void SendingServer::run()
{
    // The sender keeps off the processor that the window is measured on.
    pinThread(benchProcessor(), true);
    // The server lives on this stack and owns the client socket, so returning closes the
    // connection. That is why run() waits for the disconnect at the end.
    QTcpServer server;
    server.listen(m_address, 6112);
    if (!server.waitForNewConnection(10000))
        return;
    QTcpSocket *client = server.nextPendingConnection();
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        // The semaphore counts its releases, so a sendNext() that comes while an earlier part is
        // still going out is not lost.
        if (i > 0)
            m_next.acquire();
        client->write(m_parts[i]);
        // This thread runs no event loop, so write() only fills Qt's buffer and the wait is what
        // pushes it out. A wait that fails ends the loop.
        while (client->bytesToWrite() > 0 && client->waitForBytesWritten(30000)) { }
    }
    client->waitForDisconnected(600000);
}

namespace {

// The stream in a file in memory, its pages taken before the flood starts.
int streamFile(const QByteArray &bytes)
{
    const int fd = memfd_create("vellbot-stream", 0);
    if (fd < 0)
        return -1;
    for (qsizetype at = 0; at < bytes.size();) {
        // write() may take fewer bytes than it is offered, so the loop goes on from where it
        // stopped.
        const ssize_t n = write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n <= 0)
            return -1;
        at += n;
    }
    return fd;
}

// Sends the whole file on the socket from the file's own pages: the kernel copies nothing on
// this side, so that the sender takes as little as it can of the processor it shares with the
// window's worker (a server elsewhere would take none).
bool sendPages(int socket, int file)
{
    // The seek leaves the file position at the end, which does no harm: sendfile() is given its
    // own offset, starts at 0 and moves it on by what it sent.
    const off_t size = lseek(file, 0, SEEK_END);
    off_t at = 0;
    while (at < size) {
        const ssize_t n = sendfile(socket, file, &at, size_t(size - at));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n <= 0) {
            // Qt's sockets do not block, so a full send buffer gives EAGAIN. Waiting for room here
            // keeps the loop from spinning.
            pollfd ready {socket, POLLOUT, 0};
            poll(&ready, 1, 60000);
        }
    }
    return true;
}

} // namespace

int childServe(const QHostAddress &address, qsizetype lines, bool realistic)
{
    pinThread(benchProcessor(), true);
    const int stream = streamFile(floodStream(lines, realistic).bytes);
    QTcpServer server;
    if (stream < 0 || !server.listen(address, 6112))
        return 1;
    std::printf("ready\n");
    // Standard output to a pipe is buffered in blocks; without the flush the parent would go on
    // waiting for the word.
    std::fflush(stdout);
    if (!server.waitForNewConnection(60000))
        return 1;
    QTcpSocket *client = server.nextPendingConnection();
    if (!sendPages(int(client->socketDescriptor()), stream))
        return 1;
    client->waitForDisconnected(3600000);
    return 0;
}

ServingProcess::ServingProcess(const QHostAddress &address, qsizetype lines, bool realistic)
{
    QStringList args = {u"serve"_s, address.toString(), QString::number(lines)};
    if (realistic)
        args.append(u"realistic"_s);
    ChildHow how;
    how.showErrors = true;
    m_process = std::make_unique<Child>(args, how);
    for (QByteArray line; (line = m_process->readLine()) != "ready";) {
        if (line.isEmpty())
            qFatal("The sending server did not start.");
    }
}

ServingProcess::~ServingProcess() = default;

void connectWindow(MainWindow &window, const QHostAddress &address)
{
    // Set up before the click, because the box it has to answer appears during that click.
    ModalWatcher answer([&address](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        dialog->setTextValue(address.toString());
        dialog->accept();
    });
    window.Connect_Click();
}

void showWindow(MainWindow &window)
{
    window.Form_Load();
    window.show();
    QCoreApplication::processEvents();
    releaseOtherThreads();
}
