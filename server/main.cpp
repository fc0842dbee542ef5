/*
 * Starts the server process: reads the address and port, fits the client limit to the descriptors
 * available, then listens and hands control to the event loop. The limits are set before listen(),
 * so they hold from the first connection on. Exit code 2 marks bad arguments and 1 a failed
 * listen.
 */
#include "ChatServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Descriptors kept free for what the server itself opens (its listening socket, the event
// loop's own) and for taking a connection over the limit only to close it.
constexpr rlim_t ReservedFiles = 32;

// Takes every descriptor the system allows this process, and gives how many clients that
// leaves room for.
qsizetype clientRoom()
{
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1000;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // Read back because the result of setrlimit() is not checked: the room is counted from the
        // limit really in force.
        getrlimit(RLIMIT_NOFILE, &files);
    }
    // A limit of 1024 leaves 1024 - 32 = 992 clients. At 64 or below half is used instead, so 40
    // gives 20, and the unsigned subtraction cannot wrap round.
    const rlim_t room
        = files.rlim_cur > 2 * ReservedFiles ? files.rlim_cur - ReservedFiles : files.rlim_cur / 2;
    // The upper bound also brings an unlimited setting down to a number that qsizetype can hold.
    return qsizetype(std::min<rlim_t>(std::max<rlim_t>(room, 1), 100000));
}

} // namespace

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vellbot-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLBOT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"A small chat-gateway server for trying VellBot."_s);
    parser.addHelpOption();
    const QCommandLineOption version({u"v"_s, u"version"_s},
                                     u"Displays version and licence information."_s);
    parser.addOption(version);
    const QCommandLineOption address(
        {u"a"_s, u"address"_s}, u"Address to listen on (default: 127.0.0.1, this machine only)."_s,
        u"address"_s, u"127.0.0.1"_s);
    const QCommandLineOption port({u"p"_s, u"port"_s}, u"Port to listen on (default: 6112)."_s,
                                  u"port"_s, u"6112"_s);
    parser.addOption(address);
    parser.addOption(port);
    parser.process(app);
    if (parser.isSet(version)) {
        std::printf("vellbot-server %s\n"
                    "License GPL-3.0-or-later: GNU GPL version 3 or later "
                    "<https://gnu.org/licenses/gpl.html>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n",
                    VELLBOT_VERSION);
        return 0;
    }

    const QHostAddress host(parser.value(address));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // The range is checked before the cast to quint16 below, which would turn 65537 into port 1.
    if (host.isNull() || !portOk || portNumber > 65535) {
        std::fprintf(stderr, "vellbot-server: give an IP address and a port from 0 to 65535\n");
        return 2;
    }
    ChatServer server;
    ChatServer::Limits limits;
    limits.maxClients = clientRoom();
    server.setLimits(limits);
    if (!server.listen(host, quint16(portNumber))) {
        std::fprintf(stderr, "vellbot-server: cannot listen on %s:%u: %s\n",
                     qPrintable(host.toString()), portNumber, qPrintable(server.errorString()));
        return 1;
    }
    std::printf("vellbot-server listening on %s:%u\n", qPrintable(host.toString()), portNumber);
    // Output to a pipe or a file is buffered in full, so without the flush this line could stay
    // unseen while the event loop runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
