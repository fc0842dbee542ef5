/*
 * Joins the emote's parts unchanged.
 */
#include "AntiIdle.h"

using namespace Qt::StringLiterals;

namespace AntiIdle {

QString text(QStringView webAddress, QStringView idleText)
{
    // Empty idle text ends it at the bracket.
    return u"/me is a Vell Bot v1.2.1 Beta, [ "_s + webAddress.toString() + u" ]"_s
        + idleText.toString();
}

} // namespace AntiIdle
