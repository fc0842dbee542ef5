#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace TextBoxes {

// The text as the raw log keeps it: only a CR LF or an LF that came ends a line (as an LF). Any
// other character that would end a line (a lone CR, U+2028, U+2029, NUL, FF, the other controls
// but TAB, DEL, the C1 controls, a text document's marks) shows as the same visible mark as in
// the transcript, so that nothing a server relays can look like a line of the server's own; and
// so does every character that draws nothing (default-ignorable and format characters, but the
// direction controls: ShownText::rawStandIn), as in a name, so that every character that came
// shows. A line without end is kept as it comes: the box keeps a long line in rows. The
// text is valid UTF-8; the second form writes into `out`, whose memory is kept from one arrival to
// the next, and gives back the longest line written in bytes (between line ends, the first and
// last piece included).
QString rawLines(QStringView text);
qsizetype rawLines(QByteArrayView text, QByteArray &out);

// Whether a byte may start a character that `rawLines` shows as a mark: a control byte but TAB
// (CR and LF included), DEL, and the lead bytes of the C1 controls and the soft hyphen (0xC2), of
// the separators (0xE2), of a text document's marks (0xEF), and of the other characters that draw
// nothing (0xCD, 0xD8, 0xDB, 0xDC, 0xE0-0xE3, 0xF0-0xF3).
bool mayStartMark(unsigned char byte);
// The first byte from `p` up to `end` that may, or `end`: what `rawLines` copies whole comes
// before it. Sixteen bytes at a time (written by hand; the benchmark sets it beside the same
// search a byte at a time).
const char *nextMarkStart(const char *p, const char *end);

} // namespace TextBoxes
