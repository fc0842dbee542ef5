#pragma once

#include <QString>

// What the user's own lines look like on the wire and in the transcript.
namespace ChatLine {

// "/me " at the very start, exactly: emotes are not echoed, the server shows them.
bool isEmote(QStringView text);

// The text with CR LF behind it.
QString wireLine(QStringView text);

// "name: text", as the transcript shows the user's own line: one line, whatever it holds.
QString echoLine(QStringView name, QStringView text);

} // namespace ChatLine
