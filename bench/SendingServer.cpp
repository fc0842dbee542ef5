#include "SendingServer.h"

#include "Measure.h"
#include "app/MainWindow.h"
#include "support/ModalWatcher.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QTcpServer>
#include <QTcpSocket>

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
