#include "SendingServer.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "Stream.h"
#include "app/MainWindow.h"
#include "support/ModalWatcher.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

using namespace Qt::StringLiterals;

SendingServer::SendingServer(QHostAddress address, QList<QByteArray> parts)
    : m_address(address)
    , m_parts(std::move(parts))
{ }

void SendingServer::run()
{
    // The sender keeps off the processor that the window is measured on.
    pinThread(benchProcessor(), true);
    QTcpServer server;
    server.listen(m_address, 6112);
    if (!server.waitForNewConnection(10000))
        return;
    QTcpSocket *client = server.nextPendingConnection();
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (i > 0)
            m_next.acquire();
        client->write(m_parts[i]);
        while (client->bytesToWrite() > 0 && client->waitForBytesWritten(30000)) { }
    }
    client->waitForDisconnected(600000);
}

int childServe(const QHostAddress &address, qsizetype lines, bool realistic)
{
    pinThread(benchProcessor(), true);
    const Stream s = floodStream(lines, realistic);
    QTcpServer server;
    if (!server.listen(address, 6112))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    if (!server.waitForNewConnection(60000))
        return 1;
    QTcpSocket *client = server.nextPendingConnection();
    client->write(s.bytes);
    while (client->bytesToWrite() > 0 && client->waitForBytesWritten(60000)) { }
    client->waitForDisconnected(3600000);
    return 0;
}

ServingProcess::ServingProcess(const QHostAddress &address, qsizetype lines, bool realistic)
    : m_process(std::make_unique<QProcess>())
{
    QStringList args = {u"--child"_s, u"serve"_s, address.toString(), QString::number(lines)};
    if (realistic)
        args.append(u"realistic"_s);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationFilePath(), args);
    while (!m_process->readAllStandardOutput().contains("ready")) {
        if (!m_process->waitForReadyRead(600000))
            qFatal("The sending server did not start.");
    }
}

ServingProcess::~ServingProcess()
{
    if (!m_process->waitForFinished(60000))
        m_process->kill();
}

void connectWindow(MainWindow &window, const QHostAddress &address)
{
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
}
