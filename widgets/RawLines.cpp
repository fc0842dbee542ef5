#include "RawLines.h"

#include "chat/TextDecoder.h"

#include <cstring>

namespace TextBoxes {

namespace {

// U+2028 and U+2029 in UTF-8.
bool isSeparator(const char *p, const char *end)
{
    return end - p >= 3 && p[0] == '\xE2' && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9');
}

// Bytes in the UTF-8 character that `lead` starts.
int sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

} // namespace

QString rawLines(QStringView text, qsizetype run, qsizetype maxRun)
{
    QByteArray out;
    rawLines(text.toUtf8(), run, out, maxRun);
    return TextDecoder::fromUtf8(out);
}

void rawLines(QByteArrayView text, qsizetype run, QByteArray &out, qsizetype maxRun)
{
    // Line ends only get shorter; a break comes at most once every `maxRun` bytes, and once
    // before the first when the run is already full.
    out.resize(text.size() + text.size() / maxRun + 1);
    char *to = out.data();
    const char *from = text.data();
    const char *const end = from + text.size();
    // Most arrivals hold no U+2028 or U+2029, nor anything else that starts with the same byte:
    // their lines are then not searched for one.
    const bool mayHoldSeparators = !text.isEmpty() && std::memchr(from, '\xE2', text.size());
    while (from < end) {
        // Nearly every line: ended by CR LF or LF, no other line end or separator in it, and
        // short enough not to be broken (a character takes at least a byte), copied whole.
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', end - from));
        const char *const stop = lf ? lf : end;
        const char *const textEnd = lf && stop > from && stop[-1] == '\r' ? stop - 1 : stop;
        const qsizetype length = textEnd - from;
        if (run + length <= maxRun && !std::memchr(from, '\r', length)
            && !(mayHoldSeparators && std::memchr(from, '\xE2', length))) {
            std::memcpy(to, from, length);
            to += length;
            if (!lf)
                break;
            *to++ = '\n';
            run = 0;
            from = lf + 1;
            continue;
        }
        // Otherwise a character at a time, up to the line's end.
        while (from < stop) {
            if (*from == '\r' || isSeparator(from, end)) {
                from += *from == '\r' ? (from + 1 < end && from[1] == '\n' ? 2 : 1) : 3;
                *to++ = '\n';
                run = 0;
                continue;
            }
            if (run >= maxRun) {
                *to++ = '\n';
                run = 0;
            }
            const int bytes = sequenceLength(static_cast<unsigned char>(*from));
            std::memcpy(to, from, bytes);
            to += bytes;
            from += bytes;
            run += bytes == 4 ? 2 : 1;
        }
        if (from == lf) {
            *to++ = '\n';
            run = 0;
            ++from;
        }
    }
    out.resize(to - out.constData());
}

} // namespace TextBoxes
