#pragma once

#include <QString>
#include <QStringList>

// Whether Qt can open a display here, asked before the application is made: without one Qt
// aborts with a trace, where the program can say what is wrong and what to do.
namespace DisplayCheck {

enum class Outcome {
    Start, // a display Qt can open, or a platform chosen by hand
    NoDisplay, // neither an X11 nor a Wayland display named
    NoWaylandPlugin, // only a Wayland display named, and no platform plugin for it installed
};

struct Session
{
    bool platformChosen = false; // QT_QPA_PLATFORM
    bool x11 = false; // DISPLAY
    bool wayland = false; // WAYLAND_DISPLAY
};

// `plugins`: the file names of the platform plugins installed (libqxcb.so …).
Outcome check(const Session &session, const QStringList &plugins);

// This process's environment, and the platform plugins in Qt's plugin paths.
Session currentSession();
QStringList installedPlatformPlugins();

// What to say, for `command` as it was started; empty for Start.
QString advice(Outcome outcome, const QString &command);

} // namespace DisplayCheck
