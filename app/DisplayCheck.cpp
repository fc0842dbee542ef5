#include "DisplayCheck.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace DisplayCheck {

Outcome check(const Session &session, const QStringList &plugins)
{
    if (session.platformChosen || session.x11)
        return Outcome::Start;
    if (!session.wayland)
        return Outcome::NoDisplay;
    // Qt's Wayland plugins (qt6-wayland) are libqwayland-egl.so, libqwayland-generic.so and the
    // like.
    const bool canOpen = std::any_of(plugins.begin(), plugins.end(), [](const QString &name) {
        return name.startsWith(u"libqwayland"_s);
    });
    return canOpen ? Outcome::Start : Outcome::NoWaylandPlugin;
}

Session currentSession()
{
    return {qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("DISPLAY"),
            qEnvironmentVariableIsSet("WAYLAND_DISPLAY")};
}

// Where Qt looks for them: QT_PLUGIN_PATH, its own plugin folder, the program's folder.
QStringList installedPlatformPlugins()
{
    QStringList plugins;
    for (const QString &path : QCoreApplication::libraryPaths())
        plugins += QDir(path + u"/platforms"_s).entryList(QDir::Files);
    return plugins;
}

QString advice(Outcome outcome, const QString &command)
{
    switch (outcome) {
    case Outcome::Start:
        return {};
    case Outcome::NoDisplay:
        return u"vellbot: no display found (DISPLAY is not set); start it from a desktop "
               "session, or without one as: xvfb-run -a %1"_s.arg(command);
    case Outcome::NoWaylandPlugin:
        return u"vellbot: the session's display is Wayland (WAYLAND_DISPLAY=%1, DISPLAY is not "
               "set) and Qt's Wayland platform plugin is not installed; install it (on Debian: "
               "apt-get install qt6-wayland), or start it in an X11 session, or without a "
               "display as: xvfb-run -a %2"_s.arg(qEnvironmentVariable("WAYLAND_DISPLAY"), command);
    }
    return {};
}

} // namespace DisplayCheck
