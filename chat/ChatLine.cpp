/*
 * Forms the user's own lines for sending and for the transcript.
 */
#include "ChatLine.h"

#include "ShownText.h"

using namespace Qt::StringLiterals;

namespace ChatLine {

bool isEmote(QStringView text)
{
    // The space counts: "/me" alone is ordinary text.
    return text.startsWith(u"/me "_s);
}

QString wireLine(QStringView text)
{
    return text.toString() + u"\r\n"_s;
}

QString echoLine(QStringView name, QStringView text)
{
    // Each field is isolated separately, so right-to-left text in one cannot reorder the other.
    return ShownText::isolated(ShownText::visibleName(name.toString())) + u": "_s
        + ShownText::isolated(ShownText::visible(text.toString()));
}

} // namespace ChatLine
