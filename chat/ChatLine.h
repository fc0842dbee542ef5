#pragma once

#include <QByteArray>
#include <QString>

// What the user's own lines look like on the wire and in the transcript.
namespace ChatLine {

// "/me " at the very start, exactly: emotes are not echoed, the server shows them.
bool isEmote(QStringView text);

// The text with CR LF behind it.
QString wireLine(QStringView text);
// The same as the wire takes it, UTF-8: encoded once, without a copy of the text before (a
// line may be megabytes).
QByteArray wireBytes(QStringView text);

// "name: text", as the transcript shows the user's own line: one line, whatever it holds; UTF-8
// with its line end, as the transcript keeps it, encoded once.
QByteArray echoUtf8(const QString &name, const QString &text);

} // namespace ChatLine
