#include "MainWindow.h"
#include "MemoryTuning.h"
#include "logview/ChunkPacking.h"
#include "widgets/AppIcon.h"

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a trace; say what is wrong and how to run it instead.
bool haveDisplay()
{
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    return platformChosen || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    keepLargeBuffersMapped();
    if (!haveDisplay()) {
        // The command as it was started, so that the advice works from where it was given.
        std::fprintf(stderr,
                     "vellbot: no display found (DISPLAY is not set); start it from a desktop "
                     "session, or without one as: xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "vellbot");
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

    MainWindow window;
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
