#include "TextMatcher.h"

#include "Folding.h"
#include "TextPlaces.h"
#include "core/DisplayMarks.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>

using namespace TextPlaces;

// Must come before the include: pcre2.h maps its generic names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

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

// How much of an expression PCRE2 reads as settings of the whole match: "(*UTF)",
// "(*LIMIT_MATCH=100)" and the like, which must come first.
qsizetype settingsLength(QByteArrayView expression)
{
    static constexpr QByteArrayView verbs[] {"ACCEPT", "FAIL", "F",   "COMMIT",
                                             "PRUNE",  "SKIP", "THEN"};
    qsizetype at = 0;
    while (expression.sliced(at).startsWith("(*")) {
        qsizetype end = at + 2;
        while (end < expression.size()
               && (std::isupper(static_cast<unsigned char>(expression[end]))
                   || std::isdigit(static_cast<unsigned char>(expression[end]))
                   || expression[end] == '_' || expression[end] == '='))
            ++end;
        if (end == expression.size() || expression[end] != ')'
            || std::ranges::find(verbs, expression.sliced(at + 2, end - at - 2)) != std::end(verbs))
            break;
        at = end + 1;
    }
    return at;
}

// Called by PCRE2 at each place in a line where the expression starts to match.
int stopCallout(pcre2_callout_block *, void *scratch)
{
    return static_cast<const TextMatcher::Scratch *>(scratch)->stopped() ? PCRE2_ERROR_CALLOUT : 0;
}

} // namespace

// The expression twice: as written, and with a callout where it starts that sees a stop.
struct TextMatcher::Compiled
{
    pcre2_code *code = nullptr; // with the callout, or as written if it takes none
    pcre2_code *quick = nullptr; // as written, for short lines; none if `code` is
    bool jit = false;
    qsizetype lookBehind = 0; // characters
    ~Compiled()
    {
        pcre2_code_free(quick);
        pcre2_code_free(code);
    }
};

namespace {

// A line no longer than this is first matched without the callout (which costs a call at every
// place tried), within a small match limit: QuickLine places of QuickSteps steps, each a few
// microseconds, is the longest a stop waits then. Past that limit the line is matched again the
// watched way.
constexpr qsizetype QuickLine = 256;
constexpr std::uint32_t QuickSteps = 10'000;
constexpr std::uint32_t Steps = 1'000'000;

} // namespace

struct TextMatcher::Scratch::Pcre
{
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    pcre2_match_context *quick = pcre2_match_context_create(nullptr);
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);

    explicit Pcre(const Scratch *scratch)
    {
        // Steps from one place in a line: about a millisecond of matching, the longest a stop
        // waits for.
        pcre2_set_match_limit(context, Steps);
        pcre2_jit_stack_assign(context, nullptr, stack);
        pcre2_set_callout(context, stopCallout, const_cast<Scratch *>(scratch));
        pcre2_set_match_limit(quick, QuickSteps);
        pcre2_jit_stack_assign(quick, nullptr, stack);
    }
    ~Pcre()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(quick);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

// Defined here, where Pcre is complete, as the unique_ptr in the header needs to delete it.
TextMatcher::Scratch::Scratch() = default;
TextMatcher::Scratch::~Scratch() = default;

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
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (!options.matchCase)
        flags |= PCRE2_CASELESS;
    const auto compile = [flags](QByteArrayView expression, int &code) {
        PCRE2_SIZE at = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                             PCRE2_SIZE(expression.size()), flags, &code, &at, nullptr);
    };
    int code = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code = compile(utf8, code);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        m_error = QString::fromUtf8(reinterpret_cast<const char *>(message));
        return;
    }
    // A callout where the expression starts, so that a stop is seen at each place it is tried
    // from, however long each takes. An expression that will not take one is matched as written.
    const qsizetype settings = settingsLength(utf8);
    if (pcre2_code *watched
        = compile(utf8.first(settings) + "(?C1)" + utf8.sliced(settings), code)) {
        compiled->quick = compiled->code;
        compiled->code = watched;
    }
    std::uint32_t lookBehind = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_MAXLOOKBEHIND, &lookBehind);
    compiled->lookBehind = lookBehind;
    compiled->jit
        = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0
        && (!compiled->quick || pcre2_jit_compile(compiled->quick, PCRE2_JIT_COMPLETE) == 0);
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

qsizetype TextMatcher::fold(const char *text, qsizetype size, char *out, std::uint32_t *map) const
{
    return Folding::fold(text, size, out, !m_options.regularExpression && !m_options.matchCase,
                         !m_options.matchDiacritics, map);
}

// When false, the matched text can differ from the original only by display marks left out.
bool TextMatcher::folds() const
{
    return (!m_options.regularExpression && !m_options.matchCase) || !m_options.matchDiacritics;
}

qsizetype TextMatcher::lookBehind() const
{
    // A character before the match for whole words (at most 15 bytes folded); a character of
    // the subject is at most four.
    return (m_compiled ? 4 * (m_compiled->lookBehind + 1) : 0) + 16;
}

TextMatcher::Result TextMatcher::findOnce(const char *text, qsizetype size, qsizetype from,
                                          Scratch &scratch, bool more) const
{
    if (!m_options.regularExpression) {
        const void *at = memmem(text + from, std::size_t(size - from), m_needle.constData(),
                                std::size_t(m_needle.size()));
        if (!at) {
            // A match may yet start where the needle's start fits before the end.
            return more ? Result {Outcome::More, {std::max(from, size - m_needle.size() + 1), size}}
                        : Result {};
        }
        const qsizetype start = static_cast<const char *>(at) - text;
        return {Outcome::Found, {start, start + m_needle.size()}};
    }
    if (!scratch.pcre)
        scratch.pcre = std::make_unique<Scratch::Pcre>(&scratch);
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(text);
    const std::uint32_t options = more ? PCRE2_PARTIAL_HARD : 0;
    const auto match = [&](const pcre2_code *code, pcre2_match_context *context) {
        return m_compiled->jit
            ? pcre2_jit_match(code, subject, PCRE2_SIZE(size), PCRE2_SIZE(from), options,
                              scratch.pcre->data, context)
            : pcre2_match(code, subject, PCRE2_SIZE(size), PCRE2_SIZE(from),
                          options | PCRE2_NO_UTF_CHECK, scratch.pcre->data, context);
    };
    int found = PCRE2_ERROR_MATCHLIMIT;
    if (m_compiled->quick && !more && size <= QuickLine)
        found = match(m_compiled->quick, scratch.pcre->quick);
    if (found < 0 && found != PCRE2_ERROR_NOMATCH)
        found = match(m_compiled->code, scratch.pcre->context);
    const PCRE2_SIZE *places = pcre2_get_ovector_pointer(scratch.pcre->data);
    if (found == PCRE2_ERROR_NOMATCH)
        return more ? Result {Outcome::More, {size, size}} : Result {};
    if (found == PCRE2_ERROR_PARTIAL)
        return {Outcome::More, {std::max(from, qsizetype(places[0])), size}};
    if (found == PCRE2_ERROR_CALLOUT)
        return {}; // stopped
    if (found < 0)
        return {Outcome::GaveUp, {}};
    // \K can put the start after the end.
    return {Outcome::Found, {qsizetype(std::min(places[0], places[1])), qsizetype(places[1])}};
}

TextMatcher::Result TextMatcher::findFolded(const char *text, qsizetype size, qsizetype from,
                                            Scratch &scratch, bool more) const
{
    while (from <= size) {
        const Result result = findOnce(text, size, from, scratch, more);
        if (result.outcome != Outcome::Found)
            return result;
        const Match match = result.match;
        // What follows it is not known yet: a word that goes on, marks of its last character.
        if (more && match.end == size)
            return {Outcome::More, match};
        if (!m_options.wholeWords || isWholeWord(text, size, match))
            return result;
        if (match.start == size)
            break;
        from = nextCharacter(text, size, match.start);
    }
    return more ? Result {Outcome::More, {size, size}} : Result {};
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
    scratch.m_gaveUp = false;
    if (isEmpty())
        return std::nullopt;
    Result result;
    if (!folds() && !hasDisplayMarks(line.data(), line.size())) {
        result = findFolded(line.data(), line.size(), from, scratch);
    } else {
        // Matched as folded, then put back in the line's own bytes.
        const qsizetype room = 3 * line.size() + 16;
        if (qsizetype(scratch.line.size()) < room) {
            scratch.line.resize(room);
            scratch.map.resize(room);
        }
        const qsizetype size
            = fold(line.data(), line.size(), scratch.line.data(), scratch.map.data());
        const std::uint32_t *const map = scratch.map.data();
        const qsizetype foldedFrom = std::lower_bound(map, map + size, std::uint32_t(from)) - map;
        result = findFolded(scratch.line.data(), size, foldedFrom, scratch);
        if (result.outcome == Outcome::Found)
            result.match = unfolded(result.match, map, size, line.data(), line.size());
    }
    scratch.m_gaveUp = result.outcome == Outcome::GaveUp;
    if (result.outcome != Outcome::Found)
        return std::nullopt;
    return result.match;
}

qsizetype
TextMatcher::findLines(QByteArrayView text, Scratch &scratch,
                       const std::function<bool(qsizetype, qsizetype, Match)> &found) const
{
    if (isEmpty())
        return 0;
    const char *f = text.data();
    qsizetype size = text.size();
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
    const auto lineEnd = [](const char *in, qsizetype from, qsizetype size) {
        const void *lf = std::memchr(in + from, '\n', std::size_t(size - from));
        return lf ? static_cast<const char *>(lf) - in : size;
    };
    qsizetype gaveUp = 0;
    qsizetype textLine = 0; // the line that starts at textLineStart, in the text
    qsizetype textLineStart = 0;
    // The line found, as the text has it: where it starts, and its match there.
    const auto report = [&](qsizetype line, qsizetype start, Match match) {
        if (asItIs)
            return found(line, start, match);
        for (; textLine < line; ++textLine)
            textLineStart = lineEnd(text.data(), textLineStart, text.size()) + 1;
        const qsizetype end = lineEnd(text.data(), textLineStart, text.size());
        const std::optional<Match> inLine
            = firstIn(text.sliced(textLineStart, end - textLineStart), scratch);
        if (!inLine) {
            gaveUp += scratch.gaveUp();
            return true;
        }
        return found(line, textLineStart,
                     {textLineStart + inLine->start, textLineStart + inLine->end});
    };

    if (m_options.regularExpression) {
        // Each line alone, so that nothing of the lines around it is seen.
        qsizetype line = 0;
        for (qsizetype start = 0; start < size; ++line) {
            if (scratch.stopped())
                return gaveUp;
            const qsizetype end = lineEnd(f, start, size);
            const Result result = findFolded(f + start, end - start, 0, scratch);
            if (result.outcome == Outcome::GaveUp && !scratch.stopped())
                ++gaveUp;
            if (result.outcome == Outcome::Found
                && !report(line, start, {start + result.match.start, start + result.match.end}))
                return gaveUp;
            start = end + 1;
        }
        return gaveUp;
    }

    qsizetype line = 0;
    qsizetype lineStart = 0; // of `line`, in what is matched
    for (qsizetype from = 0; from < size && !scratch.stopped();) {
        const Result result = findFolded(f, size, from, scratch);
        if (result.outcome != Outcome::Found || result.match.start >= size)
            break;
        // The line it is in.
        const void *lf = memrchr(f + lineStart, '\n', std::size_t(result.match.start - lineStart));
        const qsizetype start = lf ? static_cast<const char *>(lf) - f + 1 : lineStart;
        line += std::count(f + lineStart, f + start, '\n');
        lineStart = start;
        if (!report(line, start, result.match))
            break;
        from = lineEnd(f, start, size) + 1;
    }
    return gaveUp;
}
