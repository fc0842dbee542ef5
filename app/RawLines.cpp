#include "RawLines.h"

#include "chat/ShownText.h"
#include "core/Utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextBoxes {

namespace {

// The valid UTF-8 character at `p` (`bytes` long) as shown: its mark, or 0 when it shows as
// it is. The same marks as the transcript's.
char16_t markFor(const char *p, int bytes)
{
    if (!mayStartMark(static_cast<unsigned char>(p[0])))
        return 0;
    return ShownText::rawStandIn(Utf8::decodeCharacter(p, bytes));
}

} // namespace

bool mayStartMark(unsigned char b)
{
    return (b < 0x20 && b != '\t') || b == 0x7F || b == 0xC2 || b == 0xCD || b == 0xD8 || b == 0xDB
        || b == 0xDC || (b & 0xFC) == 0xE0 || b == 0xEF || (b & 0xFC) == 0xF0;
}

#if defined(__SSE2__)
namespace {

// Which of the sixteen bytes at `at` may start a mark, a bit each.
unsigned markStarts16(const char *at)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    // Below 0x20 as unsigned: from 0 up to 0x1F as signed (everything from 0x80 is negative).
    const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')),
                                             _mm_and_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)),
                                                           _mm_cmpgt_epi8(b, _mm_set1_epi8(-1))));
    const auto is = [b](char byte) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(byte)); };
    // E0-E3 and F0-F3 by their top six bits.
    const __m128i top6 = _mm_and_si128(b, _mm_set1_epi8(char(0xFC)));
    const __m128i leads
        = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(top6, _mm_set1_epi8(char(0xE0))),
                                    _mm_cmpeq_epi8(top6, _mm_set1_epi8(char(0xF0)))),
                       _mm_or_si128(_mm_or_si128(is(char(0xC2)), is(char(0xCD))),
                                    _mm_or_si128(_mm_or_si128(is(char(0xD8)), is(char(0xDB))),
                                                 _mm_or_si128(is(char(0xDC)), is(char(0xEF))))));
    const __m128i other = _mm_or_si128(is(0x7F), leads);
    return unsigned(_mm_movemask_epi8(_mm_or_si128(control, other)));
}

} // namespace
#endif

QString rawLines(QStringView text)
{
    QByteArray out;
    rawLines(text.toUtf8(), out);
    return Utf8::decode(out);
}

const char *nextMarkStart(const char *p, const char *end)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = markStarts16(p))
            return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && !mayStartMark(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

qsizetype rawLines(QByteArrayView text, QByteArray &out)
{
    // A control byte's mark takes three bytes.
    out.resize(3 * text.size());
    char *to = out.data();
    const char *lineStart = to;
    qsizetype longest = 0;
    const char *from = text.data();
    const char *const end = from + text.size();
    while (from < end) {
        // What shows as it is, up to the next byte that may not (nearly always the CR or LF that
        // ends the line), copied whole.
        const char *const next = nextMarkStart(from, end);
        std::memcpy(to, from, next - from);
        to += next - from;
        from = next;
        if (from == end)
            break;
        if (*from == '\n' || (*from == '\r' && end - from > 1 && from[1] == '\n')) {
            // A line end that came: CR LF or LF, kept as an LF.
            from += *from == '\r' ? 2 : 1;
            longest = std::max(longest, qsizetype(to - lineStart));
            *to++ = '\n';
            lineStart = to;
            continue;
        }
        // A character that may show as a mark.
        const int bytes
            = qMin<int>(Utf8::sequenceLength(static_cast<unsigned char>(*from)), int(end - from));
        if (const char16_t mark = markFor(from, bytes)) {
            to = Utf8::encodeCharacter(to, mark);
        } else {
            std::memcpy(to, from, bytes);
            to += bytes;
        }
        from += bytes;
    }
    out.resize(to - out.constData());
    return std::max(longest, qsizetype(to - lineStart));
}

} // namespace TextBoxes
