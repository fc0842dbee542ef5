#include "ShownText.h"

#include <algorithm>

namespace ShownText {

namespace {

constexpr char16_t Fsi = DisplayMarks::Isolate;
constexpr char16_t Pdi = DisplayMarks::PopIsolate;
constexpr char16_t ServerPdi = 0x2069; // a pop directional isolate that came

bool isIsolateOpener(char16_t c)
{
    return c >= 0x2066 && c <= 0x2068;
}

} // namespace

bool needsCare(QStringView text)
{
    return std::any_of(text.utf16(), text.utf16() + text.size(),
                       [](char16_t c) { return needsCare(c); });
}

namespace {

struct Range
{
    char32_t first;
    char32_t last;
};

template<std::size_t N> bool inRanges(const Range (&ranges)[N], char32_t c)
{
    const Range *const at
        = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                           [](char32_t c, const Range &r) { return c < r.first; });
    return at != std::begin(ranges) && c <= at[-1].last;
}

// As Unicode 15 gives them (DerivedCoreProperties.txt, DerivedGeneralCategory.txt); the test
// holds them against ICU's.
constexpr Range DefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};
constexpr Range Format[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
// What only hides in a text: everything that hides in a name but what writing needs (the soft
// hyphen, the grapheme joiner, the direction marks, the Hangul choseong and jungseong fillers
// that old Hangul composes with, the Mongolian variation selectors and vowel separator, the zero
// width space, the joiners, the variation selectors, the prepended concatenation marks, the
// Egyptian hieroglyph and the shorthand format controls).
constexpr Range OnlyHides[] = {
    {0x17B4, 0x17B5}, {0x2060, 0x2065}, {0x206A, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE00FF}, {0xE01F0, 0xE0FFF},
};

} // namespace

bool isDefaultIgnorable(char32_t c)
{
    return c >= 0xAD && inRanges(DefaultIgnorable, c);
}

bool isFormat(char32_t c)
{
    return c >= 0xAD && inRanges(Format, c);
}

bool hidesInName(char32_t c)
{
    return (isDefaultIgnorable(c) || isFormat(c))
        && !(c <= 0xFFFF && isDirectionControl(char16_t(c)));
}

bool hidesInText(char32_t c)
{
    return c >= 0x17B4 && inRanges(OnlyHides, c);
}

char16_t rawStandIn(char32_t c)
{
    if (c <= 0xFFFF) {
        const char16_t shown = standIn(char16_t(c));
        if (shown != c)
            return shown;
    }
    return hidesInName(c) ? char16_t(0xFFFD) : char16_t(0);
}

char16_t standIn(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' ? c : char16_t(0x2400 + c);
    if (c == 0x7F)
        return 0x2421;
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0xFDD0 && c <= 0xFDD4)
        || c == 0xFFFC)
        return 0xFFFD;
    return c;
}

namespace {

// The length of the emoji flag of tag characters at `at` (a waving black flag, a region's tag
// letters and digits, the cancel tag: the flags of England, Scotland and Wales), or 0. Its tags
// say the region and nothing else.
qsizetype emojiTagFlagAt(QStringView text, qsizetype at)
{
    constexpr qsizetype MaxRegion = 6; // tags of a region subdivision: "gbeng", "usca"
    if (!text.sliced(at).startsWith(u"\U0001F3F4"))
        return 0;
    qsizetype end = at + 2;
    for (qsizetype tags = 0; end + 1 < text.size(); end += 2, ++tags) {
        const char32_t c = QChar::surrogateToUcs4(text[end], text[end + 1]);
        if (!text[end].isHighSurrogate() || !text[end + 1].isLowSurrogate())
            return 0;
        if (c == 0xE007F)
            return tags >= 2 && tags <= MaxRegion ? end + 2 - at : 0;
        if (!((c >= 0xE0030 && c <= 0xE0039) || (c >= 0xE0061 && c <= 0xE007A)))
            return 0;
    }
    return 0;
}

enum class Field { Text, Name };

// As `visible`; the added marks the field holds are this program's own when `ownMarks`, and
// stood in for otherwise (they came from the wire).
QString visibleField(const QString &field, bool ownMarks, Field kind)
{
    if (!needsCare(field))
        return field;
    const auto hides = kind == Field::Name ? hidesInName : hidesInText;
    // An isolate ends at the first PDI that matches it, and it ends every embedding and
    // override opened inside it. So: one isolate of our own, one more for each PDI of the
    // field that would close ours too early, and a PDI for every isolate the field leaves open.
    qsizetype strayClosers = 0;
    qsizetype open = 0;
    bool direction = false;
    QString body;
    body.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar ch = field[i];
        const char16_t c = ch.unicode();
        if (ownMarks && DisplayMarks::isMark(c)) {
            // A closer added right after its opener: it closes what the name opened.
            if (c == Pdi && open > 0)
                --open;
            body += ch;
            continue;
        }
        if (ch.isHighSurrogate() && i + 1 < field.size() && field[i + 1].isLowSurrogate()) {
            const qsizetype flag = kind == Field::Text ? emojiTagFlagAt(field, i) : 0;
            if (flag > 0) {
                body += QStringView(field).sliced(i, flag);
                i += flag - 1;
            } else if (hides(QChar::surrogateToUcs4(c, field[i + 1].unicode()))) {
                body += QChar(0xFFFD);
                ++i;
            } else {
                body += ch;
                body += field[++i];
            }
            continue;
        }
        if (hides(c)) {
            body += QChar(0xFFFD);
            continue;
        }
        direction = direction || isDirectionControl(c);
        if (isIsolateOpener(c))
            ++open;
        else if (c == ServerPdi && open > 0)
            --open;
        else if (c == ServerPdi)
            ++strayClosers;
        body += QChar(standIn(c));
    }
    if (!direction)
        return body;
    return QString(strayClosers + 1, QChar(Fsi)) + body + QString(open + 1, QChar(Pdi));
}

} // namespace

QString visible(const QString &field)
{
    return visibleField(field, false, Field::Text);
}

QString visibleName(const QString &name)
{
    if (!needsCare(name))
        return name;
    QString closed;
    closed.reserve(name.size() + 8);
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (DisplayMarks::isMark(c)) {
            closed += QChar(standIn(c)); // from the wire
            continue;
        }
        closed += ch;
        if (c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E)
            closed += QChar(DisplayMarks::PopFormatting);
        else if (isIsolateOpener(c))
            closed += QChar(Pdi);
    }
    return visibleField(closed, true, Field::Name);
}

namespace {

// Whether the character at `at` reads right to left: a letter or digit of Hebrew, Arabic and
// the like, in any plane. A surrogate pair is taken whole, `at` left on its second half.
bool isRightToLeftAt(const char16_t *&at, const char16_t *end)
{
    // Nothing before U+0590 is right to left; most text is all below it.
    if (*at < 0x0590)
        return false;
    char32_t c = *at;
    if (QChar::isHighSurrogate(c) && at + 1 < end && QChar::isLowSurrogate(at[1]))
        c = QChar::surrogateToUcs4(char16_t(c), *++at);
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return false;
    }
}

} // namespace

bool needsCareOrIsolation(QStringView text)
{
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *at = text.utf16(); at < end; ++at) {
        if (needsCare(*at) || isRightToLeftAt(at, end))
            return true;
    }
    return false;
}

bool hasRightToLeft(QStringView text)
{
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *at = text.utf16(); at < end; ++at) {
        if (isRightToLeftAt(at, end))
            return true;
    }
    return false;
}

QString isolated(const QString &field)
{
    if (!hasRightToLeft(field))
        return field;
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field.at(begin) == u' ')
        ++begin;
    while (end > begin && field.at(end - 1) == u' ')
        --end;
    return field.first(begin) + QChar(Fsi) + field.sliced(begin, end - begin) + QChar(Pdi)
        + field.sliced(end);
}

void makeVisible(QString &text, qsizetype from)
{
    const QStringView tail = QStringView(text).sliced(from);
    if (!needsCare(tail))
        return;
    const QString shown = visible(tail.toString());
    text.resize(from);
    text += shown;
}

} // namespace ShownText
