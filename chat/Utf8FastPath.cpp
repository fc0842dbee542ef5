// The decoder's hot parts, written by hand: checking, detecting and decoding UTF-8 sixteen bytes
// at a time (Windows-1252 for a byte that is not UTF-8). bench/RESULTS.md shows what they gain on
// the inbound path over Qt's own calls: the benchmark builds the same path with
// bench/qt/TextDecoderQt.cpp in place of this file. Whole lines are in TextDecoder.cpp, what the
// stream holds back in StreamDecoder.cpp.

#include "TextDecoder.h"
#include "Windows1252.h"
#include "core/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextDecoder {

namespace {

// Length of the sequence a lead byte starts, 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The allowed range of the byte after the lead; the rest are plain continuation bytes.
bool secondByteFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Checks a sequence that may be cut short by the end of the data. Returns its full length
// when complete and valid, 0 when invalid, and -1 when valid so far but cut short.
int checkSequence(const unsigned char *p, qsizetype available)
{
    const int length = sequenceLength(p[0]);
    if (length <= 1)
        return length;
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return -1;
        const bool fits = i == 1 ? secondByteFits(p[0], p[1]) : isContinuation(p[i]);
        if (!fits)
            return 0;
    }
    return length;
}

} // namespace

namespace {

// Index of the first byte that is not ASCII, or the size.
qsizetype asciiPrefix(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // Most chat text is ASCII: step over it eight bytes at a time.
    while (i + 8 <= size) {
        quint64 word;
        std::memcpy(&word, p + i, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < size && p[i] < 0x80)
        ++i;
    return i;
}

qsizetype firstInvalidFrom(const unsigned char *p, qsizetype size, qsizetype i)
{
    while (i < size) {
        if (p[i] < 0x80) {
            // Text with a few non-ASCII characters is mostly ASCII between them.
            i += asciiPrefix(QByteArrayView(p + i, size - i));
            continue;
        }
        const int length = checkSequence(p + i, size - i);
        if (length <= 0)
            return i;
        i += length;
    }
    return -1;
}

#if defined(__SSE2__)
// Sixteen bytes as UTF-16 at `out`.
void widen16(__m128i bytes, char16_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}
#endif

// Copies ASCII bytes from `p` on as UTF-16 until the first byte that is not ASCII, or `end`.
// It may write past what it copied, but never more units than there are bytes from `p` to
// `end`: the caller has room for those. It reads nothing outside `p` to `end`.
const unsigned char *copyAscii(const unsigned char *p, const unsigned char *end, char16_t *&out)
{
    char16_t *to = out;
#if defined(__SSE2__)
    const auto load16 = [](const unsigned char *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
    const auto load8 = [](const unsigned char *at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
    };
    const unsigned char *const start = p;
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        widen16(bytes, to);
        if (const int high = _mm_movemask_epi8(bytes)) {
            const int ascii = std::countr_zero(unsigned(high));
            out = to + ascii;
            return p + ascii;
        }
        p += 16;
        to += 16;
    }
    const qsizetype left = end - p;
    // The last few bytes: the sixteen (or eight) that end at `end`, overlapping what is done,
    // when all of them are ASCII; otherwise one at a time below.
    if (left > 0 && end - start >= 16) {
        const __m128i bytes = load16(end - 16);
        if (!_mm_movemask_epi8(bytes)) {
            widen16(bytes, to + left - 16);
            out = to + left;
            return end;
        }
    } else if (left >= 8) {
        const __m128i head = load8(p);
        const __m128i tail = load8(end - 8);
        if (!(_mm_movemask_epi8(_mm_or_si128(head, tail)) & 0xFF)) {
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + left - 8),
                             _mm_unpacklo_epi8(tail, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(head, zero));
            out = to + left;
            return end;
        }
    }
#endif
    while (p < end && *p < 0x80)
        *to++ = *p++;
    out = to;
    return p;
}

// Decodes UTF-8 from `p` on until the first byte that breaks it (a sequence cut short by
// `end` included) and returns where it stopped: `end` when all of it was valid.
const unsigned char *copyUtf8(const unsigned char *p, const unsigned char *end, char16_t *&out)
{
    for (;;) {
        p = copyAscii(p, end, out);
        if (p == end)
            return p;
        const int length = checkSequence(p, end - p);
        if (length <= 0)
            return p;
        const char32_t c = Utf8::decodeCharacter(reinterpret_cast<const char *>(p), length);
        if (c >= 0x10000) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
        p += length;
    }
}

} // namespace

bool isPrintableAscii(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
#if defined(__SSE2__)
    // Sixteen at a time; as signed bytes, everything from 0x80 on is below 0x20.
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    const auto printable16 = [&](const unsigned char *at) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(b, low), _mm_cmplt_epi8(b, high));
        return _mm_movemask_epi8(ok) == 0xFFFF;
    };
    if (end - p >= 16) {
        for (; end - p > 16; p += 16) {
            if (!printable16(p))
                return false;
        }
        // The last sixteen, overlapping what is done.
        return printable16(end - 16);
    }
#endif
    for (; p < end; ++p) {
        if (*p < 0x20 || *p >= 0x7F)
            return false;
    }
    return true;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    return firstInvalidFrom(p, bytes.size(), asciiPrefix(bytes)) < 0;
}

qsizetype validUtf8Prefix(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype bad = firstInvalidFrom(p, bytes.size(), asciiPrefix(bytes));
    return bad < 0 ? bytes.size() : bad;
}

Encoding detect(QByteArrayView bytes)
{
    if (isPrintableAscii(bytes))
        return Encoding::PrintableAscii;
    const qsizetype ascii = asciiPrefix(bytes);
    if (ascii == bytes.size())
        return Encoding::Ascii;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    return firstInvalidFrom(p, bytes.size(), ascii) < 0 ? Encoding::Utf8 : Encoding::Mixed;
}

char16_t *write(char16_t *out, QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    // A byte that breaks UTF-8 is read on its own, and UTF-8 goes on after it.
    for (;;) {
        p = copyUtf8(p, end, out);
        if (p == end)
            return out;
        out = Windows1252::copy(p, p + 1, out);
        ++p;
    }
}

qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const qsizetype at = size - back;
        if (!isContinuation(p[at]))
            return checkSequence(p + at, back) < 0 ? back : 0;
    }
    return 0;
}

} // namespace TextDecoder
