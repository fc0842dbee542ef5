#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Servers relay users' bytes unchanged, so a line may be UTF-8 or a legacy 8-bit text.
namespace TextDecoder {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// True when every byte is printable ASCII (0x20 to 0x7E): text that reads the same in every
// encoding and needs no care to be shown.
bool isPrintableAscii(QByteArrayView bytes);

// How many bytes from the start are valid UTF-8: up to the first byte that breaks it (a
// character cut short by the end breaks it too). The size when all of it is valid.
qsizetype validUtf8Prefix(QByteArrayView bytes);

// How many bytes at the end form the start of a UTF-8 sequence that more bytes could
// complete (0 to 3).
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

// How text is read: every valid UTF-8 character as UTF-8, and each byte that is not part of
// one as Windows-1252 (Latin-1 with printable characters in 0x80-0x9F; the five bytes it
// leaves undefined map to the control character of the same value). So a stray 8-bit byte
// changes only its own character, never the rest of the line, and a character reads the same
// whatever else its line holds. PrintableAscii: bytes 0x20 to 0x7E only, which read the same
// in every encoding and need no care to be shown; Ascii may hold control bytes too; Utf8 is
// valid UTF-8 throughout; Mixed holds at least one byte that is not.
enum class Encoding { PrintableAscii, Ascii, Utf8, Mixed };

// Which of the above the bytes are. Pure ASCII is the fast case.
Encoding detect(QByteArrayView bytes);

// Writes the bytes as UTF-16 from `out` on, read as above, and returns the end of what it
// wrote: never more units than there are bytes.
char16_t *write(char16_t *out, QByteArrayView bytes);

// Appends the bytes, read as above, to `out`.
void appendDecoded(QString &out, QByteArrayView bytes);

// One line, read as above.
QString decodeLine(QByteArrayView bytes);

} // namespace TextDecoder
