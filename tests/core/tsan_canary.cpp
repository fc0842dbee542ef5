// A race on purpose, for the ThreadSanitizer pass to find: a worker and code that Qt's event loop
// calls write one int unguarded. Run under each suppression file, it must be reported, or the
// file hides the program's own races wherever Qt calls the program.
#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace {
int shared = 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::thread worker([] {
        for (int i = 0; i < 100000; ++i)
            ++shared;
    });
    QTimer::singleShot(0, &app, [&] {
        for (int i = 0; i < 100000; ++i)
            ++shared;
        worker.join();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
