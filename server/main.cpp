#include "ChatServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vellbot-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLBOT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"A small chat-gateway server for trying VellBot."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption address({u"a"_s, u"address"_s}, u"Address to listen on."_s,
                                     u"address"_s, u"127.0.0.1"_s);
    const QCommandLineOption port({u"p"_s, u"port"_s}, u"Port to listen on."_s, u"port"_s,
                                  u"6112"_s);
    parser.addOption(address);
    parser.addOption(port);
    parser.process(app);

    const QHostAddress host(parser.value(address));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (host.isNull() || !portOk || portNumber > 65535) {
        std::fprintf(stderr, "vellbot-server: give an IP address and a port from 0 to 65535\n");
        return 2;
    }
    ChatServer server;
    if (!server.listen(host, quint16(portNumber))) {
        std::fprintf(stderr, "vellbot-server: cannot listen on %s:%u: %s\n",
                     qPrintable(host.toString()), portNumber, qPrintable(server.errorString()));
        return 1;
    }
    std::printf("vellbot-server listening on %s:%u\n", qPrintable(host.toString()), portNumber);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
