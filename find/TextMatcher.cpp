/*
 * Brings query and text to one folded form, searches there, and reports matches as byte offsets in
 * the text as it was given. The constructor prepares either a folded needle or PCRE2 code, which
 * the searches only read; what a search changes lies in the caller's Scratch, or in the fold
 * tables, made once under a lock. findLines folds a whole block without a map, which is quick, and
 * has firstIn fold a matching line again with a map when offsets must be translated. Both search
 * through findFolded, which adds the line and whole-word rules to the raw matches of findOnce.
 */
#include "TextMatcher.h"

#include "logview/DisplayMarks.h"
#include "logview/Utf8.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

// Must come before the include: pcre2.h maps its generic names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// A character as it is matched, in UTF-8: at most 15 bytes (Unicode's longest full case folding
// is three characters, its longest canonical decomposition four).
struct Folded
{
    // Zero for a character that leaves nothing in the matched text.
    std::uint8_t size = 0;
    char bytes[15] = {};
};

// Folds case first, then decomposes and drops nonspacing marks: É becomes é, then e and U+0301,
// then e. ß becomes ss by case folding. A combining accent standing alone leaves nothing when
// `strip` is set.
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
        // If folding fails, `text` still points to the character itself, which goes on unfolded.
        const int32_t n = u_strFoldCase(cased, 16, one, oneSize, U_FOLD_CASE_DEFAULT, &error);
        if (U_SUCCESS(error)) {
            text = cased;
            size = n;
        }
    }
    UChar decomposed[32];
    if (strip) {
        // ICU functions return at once when handed a failed code, so one left by the case folding
        // must be cleared first.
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
        // Checked before each append, because the unsafe macro does not look at the room left.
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
    // Indexed by `which`: folding case without stripping is 2, both together 3. The first caller
    // builds a table while others wanting the same one wait; after that it is only read, so it
    // needs no lock. Each takes 65,536 entries of 16 bytes, 1 MiB, and stays until the program
    // ends.
    static std::once_flag made[4];
    static std::unique_ptr<Folded[]> tables[4];
    const int which = int(foldCase) * 2 + int(strip);
    std::call_once(made[which], [&] {
        auto table = std::make_unique<Folded[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            // Surrogates are no characters and never come out of valid UTF-8; their entries stay
            // empty.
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
    // Needs every byte below 0x80: the larger sum is then at most 0x7F + 0x3F = 0xBE, so nothing
    // carries into the next byte.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t atLeastA = w + ones * (0x80 - 'A');
    const std::uint64_t pastZ = w + ones * (0x80 - 'Z' - 1);
    // The top bits of the two sums differ only for A to Z. 'A' gives 0x80 and 0x66, so its 0x80 is
    // kept and shifted to 0x20, making 0x61, 'a'. '[' gives 0x9A and 0x80, which cancel, and it
    // stays as it is.
    return w | (((atLeastA ^ pastZ) & ones * 0x80) >> 2);
}

// Writes `text` folded as asked to `out` (room for three times its size); with `map`, the byte
// of `text` each byte written comes from. Gives back the bytes written.
qsizetype foldText(const char *text, qsizetype size, char *out, bool foldCase, bool strip,
                   std::uint32_t *map)
{
    // The text must be valid UTF-8, for lengths are taken from lead bytes alone. Threefold room
    // can be used in full: the Hangul syllable U+AC01, three bytes, decomposes into three jamo of
    // three bytes each. LF is copied as it is in every mode, and findLines relies on that to count
    // the same lines in both texts.
    const Folded *const table = foldTable(foldCase, strip);
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < size) {
        if (!map) {
            // Runs of ASCII, eight bytes at a time.
            while (size - i >= 8) {
                std::uint64_t w;
                std::memcpy(&w, text + i, 8);
                // One byte outside ASCII sends the loop to the single-character path below; after
                // that character the fast path is tried again.
                if (w & 0x8080808080808080ULL)
                    break;
                if (foldCase)
                    w = lowerAscii(w);
                std::memcpy(out + o, &w, 8);
                i += 8;
                o += 8;
            }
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
        // A character that folds to nothing writes no byte and no map entry, so the map may skip
        // offsets but never goes down. For é then a, stripped, the map is 0, 2.
        std::memcpy(out + o, f.bytes, f.size);
        if (map)
            std::fill_n(map + o, f.size, std::uint32_t(i));
        o += f.size;
        i += length;
    }
    return o;
}

bool hasDisplayMarks(const char *text, qsizetype size)
{
    return DisplayMarks::findMark(text, text + size) != text + size;
}

// Combining marks count as word characters, so a word with its accents written separately is not
// split at them.
bool isWordCharacter(char32_t c)
{
    return c == '_' || u_isalnum(UChar32(c)) || (U_GET_GC_MASK(c) & U_GC_M_MASK);
}

// Needs `at` above 0 and at a character's start. Steps back over continuation bytes: after é (C3
// A9), from `at` 2, it passes A9 and decodes two bytes from 0.
char32_t characterBefore(const char *text, qsizetype at)
{
    qsizetype i = at - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return Utf8::decodeCharacter(text + i, int(at - i));
}

char32_t characterAt(const char *text, qsizetype at)
{
    return Utf8::decodeCharacter(text + at,
                                 Utf8::sequenceLength(static_cast<unsigned char>(text[at])));
}

// Needs `at` below `size`, as it reads the byte there.
qsizetype nextCharacter(const char *text, qsizetype size, qsizetype at)
{
    return std::min(size, at + Utf8::sequenceLength(static_cast<unsigned char>(text[at])));
}

} // namespace

// Owns the PCRE2 code and frees it with the last matcher that shares it. `jit` tells findOnce
// which match function may be used.
struct TextMatcher::Compiled
{
    pcre2_code *code = nullptr;
    bool jit = false;
    ~Compiled() { pcre2_code_free(code); }
};

// PCRE2's working state for one thread; two searches at the same time must not share it. The match
// data has room for one pair of offsets, since only the whole match is wanted, not its groups.
struct TextMatcher::Scratch::Pcre
{
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);

    Pcre()
    {
        // An expression that backtracks without end gives up on the line instead.
        pcre2_set_match_limit(context, 10'000'000);
        // With no callback, PCRE2 takes the last argument as the stack itself.
        pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~Pcre()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

// Defined here, where Pcre is complete, as the unique_ptr in the header needs to delete it.
TextMatcher::Scratch::Scratch() = default;
TextMatcher::Scratch::~Scratch() = default;

// Ends in one of three states: a needle, compiled code, or neither, which isEmpty() reports as
// nothing to find. The needle goes through the same fold as the text, so `Straße` is kept as
// `strasse` with every option off.
TextMatcher::TextMatcher(QStringView query, FindOptions options)
    : m_options(options)
{
    QByteArray utf8;
    Utf8::encodeInto(utf8, query);
    if (!options.regularExpression) {
        m_needle.resize(3 * utf8.size() + 16);
        m_needle.resize(fold(utf8.constData(), utf8.size(), m_needle.data(), nullptr));
        return;
    }
    if (utf8.isEmpty())
        return;
    // MULTILINE lets ^ and $ match at each line of a block, which findLines searches as one
    // subject. UCP makes \w, \d and the like follow Unicode properties.
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
    if (!options.matchCase)
        flags |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE at = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()),
                                   PCRE2_SIZE(utf8.size()), flags, &code, &at, nullptr);
    // m_compiled stays null, so a matcher with an invalid expression finds nothing and only
    // carries the error.
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        m_error = QString::fromUtf8(reinterpret_cast<const char *>(message));
        return;
    }
    // Failure here is no error: findOnce then uses the interpreter.
    compiled->jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
    m_compiled = std::move(compiled);
}

// findLines and firstIn ask this before anything else, so findOnce can count on having a needle or
// compiled code.
bool TextMatcher::isEmpty() const
{
    if (m_options.regularExpression)
        return !m_compiled;
    // A line never holds a line end.
    return m_needle.isEmpty() || m_needle.contains('\n');
}

// For an expression, case is left to PCRE2's caseless flag; only the diacritics are folded away
// here.
qsizetype TextMatcher::fold(const char *text, qsizetype size, char *out, std::uint32_t *map) const
{
    return foldText(text, size, out, !m_options.regularExpression && !m_options.matchCase,
                    !m_options.matchDiacritics, map);
}

// When false, the matched text can differ from the original only by display marks left out.
bool TextMatcher::folds() const
{
    return (!m_options.regularExpression && !m_options.matchCase) || !m_options.matchDiacritics;
}

// The first raw match at or after `from`, with no regard to line ends or words. Text and needle
// are both folded already, so comparing bytes is enough.
std::optional<TextMatcher::Match> TextMatcher::findOnce(const char *text, qsizetype size,
                                                        qsizetype from, Scratch &scratch) const
{
    if (!m_options.regularExpression) {
        const void *at = memmem(text + from, std::size_t(size - from), m_needle.constData(),
                                std::size_t(m_needle.size()));
        if (!at)
            return std::nullopt;
        const qsizetype start = static_cast<const char *>(at) - text;
        return Match {start, start + m_needle.size()};
    }
    if (!scratch.pcre)
        scratch.pcre = std::make_unique<Scratch::Pcre>();
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(text);
    // `from` is given as an offset, not by moving the pointer, so ^ and lookbehind still see what
    // comes before it. Neither call checks the UTF-8, which spares a scan each time; the text must
    // be valid and `from` at a character's start.
    const int found = m_compiled->jit
        ? pcre2_jit_match(m_compiled->code, subject, PCRE2_SIZE(size), PCRE2_SIZE(from), 0,
                          scratch.pcre->data, scratch.pcre->context)
        : pcre2_match(m_compiled->code, subject, PCRE2_SIZE(size), PCRE2_SIZE(from),
                      PCRE2_NO_UTF_CHECK, scratch.pcre->data, scratch.pcre->context);
    // Zero is still a match: it means the expression has more groups than the one pair can hold.
    // Negative covers no match as well as giving up at the match limit or out of JIT stack.
    if (found < 0)
        return std::nullopt;
    const PCRE2_SIZE *places = pcre2_get_ovector_pointer(scratch.pcre->data);
    // \K can put the start after the end.
    return Match {qsizetype(std::min(places[0], places[1])), qsizetype(places[1])};
}

// Tries raw matches from left to right until one stays within a line and, if asked, on word
// boundaries. `from` may equal `size`, since an expression can match nothing at the very end.
std::optional<TextMatcher::Match> TextMatcher::findFolded(const char *text, qsizetype size,
                                                          qsizetype from, Scratch &scratch) const
{
    while (from <= size) {
        std::optional<Match> match = findOnce(text, size, from, scratch);
        if (!match)
            return std::nullopt;
        if (m_options.regularExpression) {
            // Within its line: matched again in the line alone, or passed over.
            const void *lf
                = std::memchr(text + match->start, '\n', std::size_t(match->end - match->start));
            if (lf) {
                // For `a\s+b` in "a\nb" the match is 0 to 3 with the LF at 1. The second try sees
                // only "a", fails, and the search goes on from 2.
                const qsizetype lineEnd = static_cast<const char *>(lf) - text;
                match = findOnce(text, lineEnd, match->start, scratch);
                if (!match) {
                    from = lineEnd + 1;
                    continue;
                }
            }
        }
        if (!m_options.wholeWords || isWholeWord(text, size, *match))
            return match;
        // There is no character here to step over, and nextCharacter would read past the text.
        if (match->start == size)
            return std::nullopt;
        // Goes on one character after the start, not after the end, so overlapping matches are not
        // missed: for whole words "a a" in "ba a a", the match at 1 is refused and the one at 3
        // found.
        from = nextCharacter(text, size, match->start);
    }
    return std::nullopt;
}

// An edge is refused only with word characters on both sides of it: `cat` in `concat` fails
// between n and c. Either end of the text is a boundary, and so is an LF, being no word character.
bool TextMatcher::isWholeWord(const char *text, qsizetype size, Match match) const
{
    if (match.start > 0 && match.start < size && isWordCharacter(characterBefore(text, match.start))
        && isWordCharacter(characterAt(text, match.start)))
        return false;
    if (match.end > 0 && match.end < size && isWordCharacter(characterBefore(text, match.end))
        && isWordCharacter(characterAt(text, match.end)))
        return false;
    return true;
}

std::optional<TextMatcher::Match> TextMatcher::firstIn(QByteArrayView line, Scratch &scratch,
                                                       qsizetype from) const
{
    if (isEmpty())
        return std::nullopt;
    if (!folds() && !hasDisplayMarks(line.data(), line.size()))
        return findFolded(line.data(), line.size(), from, scratch);
    // Matched as folded, then put back in the line's own bytes.
    const qsizetype room = 3 * line.size() + 16;
    // The two buffers are grown together, since they share one index. They are apart from `folded`
    // because findLines is still reading that one when it calls here.
    if (qsizetype(scratch.line.size()) < room) {
        scratch.line.resize(room);
        scratch.map.resize(room);
    }
    const qsizetype size = fold(line.data(), line.size(), scratch.line.data(), scratch.map.data());
    const std::uint32_t *const map = scratch.map.data();
    // The map never goes down, so a binary search finds the first folded byte that comes from
    // `from` or later.
    const qsizetype foldedFrom = std::lower_bound(map, map + size, std::uint32_t(from)) - map;
    const std::optional<Match> match = findFolded(scratch.line.data(), size, foldedFrom, scratch);
    if (!match)
        return std::nullopt;
    const qsizetype start = match->start < size ? map[match->start] : line.size();
    if (match->end == match->start)
        return Match {start, start};
    // To the end of the character its last byte comes from, and past what left nothing (marks
    // of that character), up to the next character that shows in the match's place.
    qsizetype end = match->end < size ? map[match->end] : line.size();
    // For `e` in e, U+0301, x, the next folded byte comes from offset 3, so the accent is within
    // the match. For `s` in ß, folded to ss, both bytes come from 0; the end would equal the
    // start, and is moved past the whole ß to 2.
    const qsizetype last = map[match->end - 1];
    if (end <= last)
        end = nextCharacter(line.data(), line.size(), last);
    return Match {start, end};
}

// Reports at most one match a line: after each it goes on behind that line's end. Lines without a
// match cost only the search over the block, with no work of their own.
void TextMatcher::findLines(QByteArrayView text, Scratch &scratch,
                            const std::function<bool(qsizetype, qsizetype, Match)> &found) const
{
    if (isEmpty())
        return;
    const char *f = text.data();
    qsizetype size = text.size();
    // True while `f` is the caller's text itself, so that offsets need no translation.
    bool asItIs = true;
    if (folds()) {
        const qsizetype room = 3 * text.size() + 16;
        if (qsizetype(scratch.folded.size()) < room)
            scratch.folded.resize(room);
        size = fold(text.data(), text.size(), scratch.folded.data(), nullptr);
        f = scratch.folded.data();
        asItIs = false;
    } else if (hasDisplayMarks(text.data(), text.size())) {
        // Nothing to fold: the marks alone are left out, at the speed of a copy.
        if (qsizetype(scratch.folded.size()) < text.size())
            scratch.folded.resize(text.size());
        size = DisplayMarks::dropInto(text.data(), text.size(), scratch.folded.data());
        f = scratch.folded.data();
        asItIs = false;
    }
    qsizetype line = 0;
    qsizetype lineStart = 0; // of `line`, in what is matched
    qsizetype textLineStart = 0; // of `line`, in the text
    for (qsizetype from = 0; from < size;) {
        const std::optional<Match> match = findFolded(f, size, from, scratch);
        // A match at the very end is an empty one, with no character of a line behind it.
        if (!match || match->start >= size)
            return;
        // The line it is in.
        const void *lf = memrchr(f + lineStart, '\n', std::size_t(match->start - lineStart));
        // Looks back only as far as the last line reported. In "ab\ncd\nef" a match at 6 has its
        // last LF at 5, so the line starts at 6, two line ends were passed and its index is 2.
        const qsizetype start = lf ? static_cast<const char *>(lf) - f + 1 : lineStart;
        const qsizetype passed = std::count(f + lineStart, f + start, '\n');
        line += passed;
        lineStart = start;
        const void *endLf = std::memchr(f + start, '\n', std::size_t(size - start));
        const qsizetype end = endLf ? static_cast<const char *>(endLf) - f : size;
        Match inText = *match;
        qsizetype inTextStart = start;
        if (!asItIs) {
            // Offsets differ between the two texts but their line ends do not, so passing the same
            // number of LFs reaches the same line, and memchr always finds one.
            for (qsizetype n = 0; n < passed; ++n)
                textLineStart = static_cast<const char *>(
                                    std::memchr(text.data() + textLineStart, '\n',
                                                std::size_t(text.size() - textLineStart)))
                    - text.data() + 1;
            const void *textLf = std::memchr(text.data() + textLineStart, '\n',
                                             std::size_t(text.size() - textLineStart));
            const qsizetype textLineEnd
                = textLf ? static_cast<const char *>(textLf) - text.data() : text.size();
            const std::optional<Match> inLine
                = firstIn(text.sliced(textLineStart, textLineEnd - textLineStart), scratch);
            // An expression that looks past the line end, such as `a(?=\n)`, can match in the
            // block and not in the line alone; the line is then passed over.
            if (!inLine) {
                from = end + 1;
                continue;
            }
            // firstIn counts from the line's start, the caller from the start of `text`.
            inText = {textLineStart + inLine->start, textLineStart + inLine->end};
            inTextStart = textLineStart;
        }
        if (!found(line, inTextStart, inText))
            return;
        from = end + 1;
    }
}
