#include "RowBreaker.h"

#include "core/Utf8.h"

#include <cstring>
#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RowBreaker {

bool clusterBoundary(char32_t before, char32_t after)
{
    const auto kind = [](char32_t c) {
        return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    };
    const int b = kind(before);
    const int a = kind(after);
    if (a == U_GCB_EXTEND || a == U_GCB_ZWJ || a == U_GCB_SPACING_MARK)
        return false;
    if (b == U_GCB_PREPEND || b == U_GCB_ZWJ || u_getCombiningClass(UChar32(before)) == 9)
        return false;
    if (b == U_GCB_REGIONAL_INDICATOR && a == U_GCB_REGIONAL_INDICATOR)
        return false;
    // Hangul syllables made of jamo.
    if (b == U_GCB_L && (a == U_GCB_L || a == U_GCB_V || a == U_GCB_LV || a == U_GCB_LVT))
        return false;
    if ((b == U_GCB_LV || b == U_GCB_V) && (a == U_GCB_V || a == U_GCB_T))
        return false;
    if ((b == U_GCB_LVT || b == U_GCB_T) && a == U_GCB_T)
        return false;
    return true;
}

// Sixteen bytes at a time, where the line ends of a block are its LFs' bits.
bool linesFit(QByteArrayView text, qsizetype run, qsizetype limit)
{
    const char *const bytes = text.data();
    const qsizetype size = text.size();
    // Where the last LF was, before the bytes when the line started earlier.
    qsizetype lastLf = -run - 1;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Lines that end in the same block are shorter than the limit (at least sixteen).
    if (limit >= 16) {
        const __m128i lf = _mm_set1_epi8('\n');
        for (; i + 16 <= size; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf)));
            if (mask == 0) {
                if (i + 16 - lastLf - 1 > limit)
                    return false;
                continue;
            }
            if (i + __builtin_ctz(mask) - lastLf - 1 > limit)
                return false;
            lastLf = i + 31 - __builtin_clz(mask);
        }
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] == '\n') {
            if (i - lastLf - 1 > limit)
                return false;
            lastLf = i;
        }
    }
    return size - lastLf - 1 <= limit;
}

// A line at a time, each line that does not fit in its row a character at a time.
void breaks(QByteArrayView text, qsizetype run, char32_t before, qsizetype rowLength,
            std::vector<qsizetype> &places)
{
    const qsizetype slack = rowLength + rowLength / 4;
    const qsizetype cap = 2 * rowLength;
    const char *const start = text.data();
    const char *const end = start + text.size();
    const char *p = start;
    while (p < end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *const stop = lf ? lf : end;
        if (run + (stop - p) > rowLength) {
            while (p < stop) {
                const int bytes = Utf8::sequenceLength(static_cast<unsigned char>(*p));
                const char32_t c = Utf8::decodeCharacter(p, bytes);
                if (run >= rowLength
                    && (run >= cap
                        || (clusterBoundary(before, c) && (run >= slack || before == U' ')))) {
                    places.push_back(p - start);
                    run = 0;
                }
                run += bytes == 4 ? 2 : 1;
                before = c;
                p += bytes;
            }
        }
        if (!lf)
            break;
        p = lf + 1;
        run = 0;
    }
}

} // namespace RowBreaker
