/*
 * Builds the icon from five resource sizes once, then returns that shared icon.
 */
#include "AppIcon.h"

QIcon appIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        for (const int size : {16, 32, 64, 128, 256})
            made.addFile(QStringLiteral(":/icons/vellbot-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return icon;
}
