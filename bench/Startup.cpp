/*
 * Times whole child processes, from their launch to their exit, that show either the main window
 * or an empty widget. The parent starts both kinds in turn and the child quits from its own event
 * loop.
 */
#include "Startup.h"

#include "Measure.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

using namespace Qt::StringLiterals;

int childStartup(bool app)
{
    if (app) {
        MainWindow window;
        window.Form_Load();
        window.show();
        // Queued before exec(), so it fires as soon as the loop runs.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    } else {
        QWidget window;
        window.show();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    std::printf("shown\n");
    return 0;
}

StartupFigures measureStartup()
{
    // Taken in pairs on one processor, floor then window; the medians of 15.
    const OneProcessor pinned;
    const auto timeChild = [](const QString &mode) { return seconds([&] { runChild({mode}); }); };
    QList<double> floors, apps, ratios;
    for (int i = 0; i < 15; ++i) {
        floors.append(timeChild(u"startup-floor"_s));
        apps.append(timeChild(u"startup-app"_s));
        // Each ratio stays within its pair, so a slow spell that hits both cancels out: 0.3 s over
        // 0.1 s and 0.6 s over 0.2 s both give 3.
        ratios.append(apps.last() / floors.last());
    }
    return {median(floors), median(apps), median(ratios)};
}
