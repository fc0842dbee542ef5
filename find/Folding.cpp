/*
 * Rewrites UTF-8 text with case folded and nonspacing marks dropped, as asked, and can record
 * which source character each byte came from. fold() walks the text once: ASCII is handled in
 * place, and other characters of the Basic Multilingual Plane are looked up in a table that
 * foldCharacter() fills on first use. Characters beyond that plane go through foldCharacter() each
 * time. The tables are shared by all callers and do not change once built.
 */
#include "Folding.h"

#include "core/DisplayMarks.h"
#include "core/Utf8.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

// A character as it is matched, in UTF-8: at most 15 bytes (Unicode's longest full case folding
// is three characters, its longest canonical decomposition four).
struct Folded
{
    std::uint8_t size = 0;
    char bytes[15] = {};
};

// Works in UTF-16, as ICU does: fold the case, decompose, drop the marks, then write UTF-8. With
// both options É becomes é, then e and U+0301, and only the byte for e is left. A display mark
// gives size 0.
Folded foldCharacter(char32_t c, bool foldCase, bool strip)
{
    Folded out;
    if (DisplayMarks::isMark(c))
        return out;
    UChar one[2];
    int32_t oneSize = 0;
    U16_APPEND_UNSAFE(one, oneSize, c);
    UChar cased[16];
    const UChar *text = one;
    int32_t size = oneSize;
    UErrorCode error = U_ZERO_ERROR;
    if (foldCase) {
        const int32_t n = u_strFoldCase(cased, 16, one, oneSize, U_FOLD_CASE_DEFAULT, &error);
        if (U_SUCCESS(error)) {
            text = cased;
            size = n;
        }
    }
    UChar decomposed[32];
    if (strip) {
        error = U_ZERO_ERROR;
        const UNormalizer2 *nfd = unorm2_getNFDInstance(&error);
        const int32_t n
            = U_SUCCESS(error) ? unorm2_normalize(nfd, text, size, decomposed, 32, &error) : 0;
        if (U_SUCCESS(error)) {
            text = decomposed;
            size = n;
        }
    }
    int32_t written = 0;
    for (int32_t i = 0; i < size;) {
        UChar32 d;
        U16_NEXT_UNSAFE(text, i, d);
        if (strip && (U_GET_GC_MASK(d) & U_GC_MN_MASK))
            continue;
        if (written + U8_LENGTH(d) > int32_t(sizeof out.bytes)) {
            // Never seen: kept as it is.
            written = 0;
            U8_APPEND_UNSAFE(out.bytes, written, c);
            break;
        }
        U8_APPEND_UNSAFE(out.bytes, written, d);
    }
    out.size = std::uint8_t(written);
    return out;
}

// Every character of the Basic Multilingual Plane as it is matched, made once for each way of
// folding; the rest are folded as they come.
const Folded *foldTable(bool foldCase, bool strip)
{
    static std::once_flag made[4];
    static std::unique_ptr<Folded[]> tables[4];
    // Case folding alone is 2, stripping alone 1, both 3. Threads that need the same table at once
    // wait for a single build.
    const int which = int(foldCase) * 2 + int(strip);
    std::call_once(made[which], [&] {
        auto table = std::make_unique<Folded[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            // Surrogates are not characters, and a lone leading one would make U16_NEXT_UNSAFE
            // read the unit after it as its pair.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            table[c] = foldCharacter(c, foldCase, strip);
        }
        tables[which] = std::move(table);
    });
    return tables[which].get();
}

// ASCII letters to lower case, eight bytes of ASCII at a time.
inline std::uint64_t lowerAscii(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    // Needs every byte below 0x80, so that no sum carries into the next byte. For A (0x41) the
    // sums are 0x80 and 0x66: the top bits differ, and that bit moved down two places is 0x20,
    // giving a. For [ (0x5B) they are 0x9A and 0x80, which agree, so it stays.
    const std::uint64_t atLeastA = w + ones * (0x80 - 'A');
    const std::uint64_t pastZ = w + ones * (0x80 - 'Z' - 1);
    return w | (((atLeastA ^ pastZ) & ones * 0x80) >> 2);
}

} // namespace

qsizetype Folding::fold(const char *text, qsizetype size, char *out, bool foldCase, bool strip,
                        std::uint32_t *map)
{
    const Folded *const table = foldTable(foldCase, strip);
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < size) {
        if (!map) {
            // Runs of ASCII, eight bytes at a time.
            while (size - i >= 8) {
                std::uint64_t w;
                std::memcpy(&w, text + i, 8);
                if (w & 0x8080808080808080ULL)
                    break;
                if (foldCase)
                    w = lowerAscii(w);
                std::memcpy(out + o, &w, 8);
                i += 8;
                o += 8;
            }
            // The eight-byte loop may have taken the last of the text, and the read below would
            // then go past its end.
            if (i == size)
                break;
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (map)
                map[o] = std::uint32_t(i);
            out[o++] = char(foldCase && lead >= 'A' && lead <= 'Z' ? lead + 32 : lead);
            ++i;
            continue;
        }
        const int length = Utf8::sequenceLength(lead);
        const char32_t c = Utf8::decodeCharacter(text + i, length);
        const Folded f = c < 0x10000 ? table[c] : foldCharacter(c, foldCase, strip);
        std::memcpy(out + o, f.bytes, f.size);
        // All bytes of a folded character point to where it starts in the source. One that folds
        // to nothing leaves no entry.
        if (map)
            std::fill_n(map + o, f.size, std::uint32_t(i));
        o += f.size;
        i += length;
    }
    return o;
}
