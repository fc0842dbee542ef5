// The inbound-path measurement alone, built against the protocol library with Qt's own calls in
// place of one hand-written part (see CMakeLists.txt beside this file). The benchmark runs it as
// a child and reads the figures it prints.

#include "InboundPath.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%s\n", measureThroughput().toText().constData());
    return 0;
}
