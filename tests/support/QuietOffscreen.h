#pragma once

#include <QString>
#include <QtGlobal>

// The offscreen platform says, for every window, that it cannot raise it or pass on size
// hints. Those lines say nothing about the program; everything else is printed as usual.
// Install after the test runner has installed its own handler (from a test, not at start-up).
namespace QuietOffscreen {

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline bool isPlatformNoise(const QString &message)
{
    return message.startsWith(QLatin1String("This plugin does not support"));
}

inline void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isPlatformNoise(message))
        return;
    previous()(type, context, message);
}

inline void install()
{
    static const bool installed = [] {
        previous() = qInstallMessageHandler(handler);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace QuietOffscreen
