#pragma once

#include <QIcon>

// The program's icon, for its windows and boxes (the same picture as the desktop entry's).
QIcon appIcon();
