#include "DisplayCheck.h"
#include "MainWindow.h"
#include "MemoryTuning.h"
#include "logview/ChunkPacking.h"
#include "widgets/AppIcon.h"
#include "widgets/CaretRest.h"

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    keepLargeBuffersMapped();
    // Without a display Qt would abort with a trace; say what is wrong and how to run it instead.
    // The command as it was started, so that the advice works from where it was given.
    const QString advice
        = DisplayCheck::advice(DisplayCheck::check(DisplayCheck::currentSession(),
                                                   DisplayCheck::installedPlatformPlugins()),
                               QString::fromLocal8Bit(argc > 0 ? argv[0] : "vellbot"));
    if (!advice.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(advice));
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    // The packer of the log boxes' text lives as long as the program; letting it go at the end
    // does not wait for it.
    const std::shared_ptr<ChunkPacking::Packer> packer = ChunkPacking::Packer::shared();
    QApplication::setApplicationName(QStringLiteral("VellBot"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vellbot"));

    // The carets stop blinking a while after the last input, so that an idle program sleeps.
    const CaretRest caretRest;
    MainWindow window;
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
