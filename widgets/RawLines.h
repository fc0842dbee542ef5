#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace TextBoxes {

// The raw log takes whatever the server sends, lines without end included. A line is laid out
// whole when it shows, so one endless line would freeze the window: the raw log shows such a
// run in pieces of RawRun characters, each on a line of its own. No character is dropped.
inline constexpr qsizetype RawRun = 1024;

// The text as the raw log keeps it after a run of `run` characters since its last line end:
// only a CR LF or an LF that came ends a line (as an LF). Any other character that would end a
// line or draw nothing (a lone CR, U+2028, U+2029, NUL, FF, the other controls but TAB, DEL,
// the C1 controls, a text document's marks) shows as the same visible mark as in the
// transcript, so that nothing a server relays can look like a line of the server's own. A break
// after every `maxRun` characters without a line end is an LF too. Runs are counted in UTF-16
// code units; such a break never falls inside a character: a row that would end between the
// two halves of a surrogate pair takes the second half too, one unit more. The text is valid
// UTF-8; the second form writes into `out`, whose memory is kept from one arrival to the next.
QString rawLines(QStringView text, qsizetype run, qsizetype maxRun = RawRun);
void rawLines(QByteArrayView text, qsizetype run, QByteArray &out, qsizetype maxRun = RawRun);

// Whether a byte may start a character that `rawLines` shows as a mark: a control byte but TAB
// (CR and LF included), DEL, and the lead bytes of the C1 controls (0xC2), of the separators
// (0xE2) and of a text document's marks (0xEF).
bool mayStartMark(unsigned char byte);
// Whether any of the bytes may: how `rawLines` tells the lines it copies whole, sixteen bytes at
// a time (written by hand; the benchmark sets it beside the same test a byte at a time).
bool holdsMarkStarts(const char *bytes, qsizetype length);

} // namespace TextBoxes
