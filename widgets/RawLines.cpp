#include "RawLines.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextBoxes {

QString rawLines(QStringView text, qsizetype run, qsizetype maxRun)
{
    QString out;
    rawLines(text, run, out, maxRun);
    return out;
}

void rawLines(QStringView text, qsizetype run, QString &out, qsizetype maxRun)
{
    out.resize(text.size() + text.size() / maxRun + 1);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = to;
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    while (from < end) {
#if defined(__SSE2__)
        // Eight characters at a time up to the next line end or the end of the run: the raw
        // log takes every byte of a flood, and almost all of it is plain text. The output
        // has room for eight, since it is never shorter than the input left.
        while (end - from >= 8 && maxRun - run >= 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i ends
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\r')),
                                            _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\n'))),
                               // U+2028 and U+2029
                               _mm_cmpeq_epi16(_mm_and_si128(chars, _mm_set1_epi16(short(0xFFFE))),
                                               _mm_set1_epi16(0x2028)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), chars);
            const unsigned mask = unsigned(_mm_movemask_epi8(ends));
            const int plain = mask ? std::countr_zero(mask) / 2 : 8;
            from += plain;
            to += plain;
            run += plain;
            if (mask)
                break;
        }
        if (from == end)
            break;
#endif
        const char16_t c = *from++;
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator) {
            if (c == u'\r' && from < end && *from == u'\n')
                ++from;
            *to++ = u'\n';
            run = 0;
            continue;
        }
        // A break never falls between the two halves of a surrogate pair: the row takes the
        // second half too, one unit longer than the others.
        if (run >= maxRun && !QChar::isLowSurrogate(c)) {
            *to++ = u'\n';
            run = 0;
        }
        *to++ = c;
        ++run;
    }
    out.resize(to - begin);
}

} // namespace TextBoxes
