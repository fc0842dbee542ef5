#pragma once

#include <QString>

namespace AntiIdle {

// Once a minute the client posts this emote so that the account does not look idle.
inline constexpr int IntervalMs = 60000;

// The emote: the client's name and version, the product web address, and the user's idle
// text directly behind the bracket.
QString text(QStringView webAddress, QStringView idleText);

} // namespace AntiIdle
