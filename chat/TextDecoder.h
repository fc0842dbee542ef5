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

// How many bytes from the start are valid UTF-8: at least every whole line before the first
// line that breaks it, and at most up to the byte where it breaks (a character cut short by
// the end breaks it too). The size when all of it is valid.
qsizetype validUtf8Prefix(QByteArrayView bytes);

// How many bytes at the end form the start of a UTF-8 sequence that more bytes could
// complete (0 to 3).
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

// PrintableAscii: bytes 0x20 to 0x7E only, which read the same in every encoding and need no
// care to be shown; Ascii may hold control bytes too.
enum class Encoding { PrintableAscii, Ascii, Utf8, Windows1252 };

// How a line is to be read: UTF-8 when it is valid UTF-8, Windows-1252 otherwise. Pure ASCII
// reads the same either way and is the fast case.
Encoding detect(QByteArrayView bytes);

// Writes the bytes, read in the given encoding, as UTF-16 from `out` on and returns the end of
// what it wrote: never more units than there are bytes. Bytes that break UTF-8 in a text
// given as UTF-8 are read as Windows-1252, so nothing is lost.
char16_t *write(char16_t *out, QByteArrayView bytes, Encoding encoding);

// Appends the bytes, read in the given encoding, to `out`. Windows-1252 is Latin-1 with
// printable characters in 0x80-0x9F; the five bytes it leaves undefined map to the control
// character of the same value.
void appendDecoded(QString &out, QByteArrayView bytes, Encoding encoding);

// One line: UTF-8 when it is valid UTF-8, Windows-1252 otherwise.
QString decodeLine(QByteArrayView bytes);

// Appends the text to `out` as UTF-8.
void appendUtf8(QByteArray &out, QStringView text);

// Valid UTF-8 as text, every character kept: unlike QString::fromUtf8, a U+FEFF at the start
// is text, not a byte order mark.
QString fromUtf8(QByteArrayView utf8);

} // namespace TextDecoder

// Decodes the raw byte stream for display as it arrives. Each piece up to a line end is
// decoded like a line, so a whole line looks the same in the raw log as where it is parsed;
// a UTF-8 character split between two arrivals is held back until its last byte comes.
class StreamDecoder
{
public:
    // Appends the text of `bytes` to `out` as UTF-8: the bytes as they came where they are
    // valid UTF-8.
    void push(QByteArrayView bytes, QByteArray &out);
    QString push(QByteArrayView bytes);
    // Whatever is held back, as it stands; the decoder starts afresh.
    QString flush();
    qsizetype heldBack() const { return m_held.size(); }

    // Bytes at the end that must wait for the next arrival: the start of a split character,
    // or a CR whose LF may follow, so that a split CR LF still shows as one line end.
    static qsizetype heldBackTail(QByteArrayView bytes);

private:
    QByteArray m_held;
};
