#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// Servers relay users' bytes unchanged, so a line may be UTF-8 or a legacy 8-bit text.
namespace TextDecoder {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// Where the first byte that breaks UTF-8 stands, -1 when there is none.
qsizetype firstInvalidUtf8(QByteArrayView bytes);

// How many bytes at the end form the start of a UTF-8 sequence that more bytes could
// complete (0 to 3).
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

enum class Encoding { Ascii, Utf8, Windows1252 };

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

} // namespace TextDecoder

// Decodes the raw byte stream for display as it arrives. Each piece up to a line end is
// decoded like a line, so a whole line looks the same in the raw log as where it is parsed;
// a UTF-8 character split between two arrivals is held back until its last byte comes.
class StreamDecoder
{
public:
    // What decoding learnt about the encoding of the lines it went over, so that they need
    // not be looked at twice: stretches of whole lines, in order, each read one way.
    struct Seen
    {
        struct Span
        {
            const char *begin;
            const char *end;
            TextDecoder::Encoding encoding;
        };
        std::vector<Span> spans;

        void clear() { spans.clear(); }
    };

    // Appends the text of `bytes` to `out`; `seen`, when given, is filled for the caller.
    void push(QByteArrayView bytes, QString &out, Seen *seen = nullptr);
    QString push(QByteArrayView bytes)
    {
        QString text;
        push(bytes, text);
        return text;
    }
    // Whatever is held back, as it stands; the decoder starts afresh.
    QString flush();
    qsizetype heldBack() const { return m_held.size(); }

private:
    QByteArray m_held;
};
