#include "ShownText.h"

#include <algorithm>

namespace ShownText {

namespace {

constexpr char16_t Fsi = AddedIsolate;
constexpr char16_t Pdi = AddedPopIsolate;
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

bool isAddedMark(char16_t c)
{
    return c == AddedIsolate || c == AddedPopIsolate || c == AddedPopFormatting;
}

// As `visible`; the added marks the field holds are this program's own when `ownMarks`, and
// stood in for otherwise (they came from the wire).
QString visibleField(const QString &field, bool ownMarks)
{
    if (!needsCare(field))
        return field;
    // An isolate ends at the first PDI that matches it, and it ends every embedding and
    // override opened inside it. So: one isolate of our own, one more for each PDI of the
    // field that would close ours too early, and a PDI for every isolate the field leaves open.
    qsizetype strayClosers = 0;
    qsizetype open = 0;
    bool direction = false;
    QString body;
    body.reserve(field.size());
    for (const QChar ch : field) {
        const char16_t c = ch.unicode();
        if (ownMarks && isAddedMark(c)) {
            // A closer added right after its opener: it closes what the name opened.
            if (c == Pdi && open > 0)
                --open;
            body += ch;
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
    return visibleField(field, false);
}

QString visibleName(const QString &name)
{
    if (!needsCare(name))
        return name;
    QString closed;
    closed.reserve(name.size() + 8);
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (isAddedMark(c)) {
            closed += QChar(standIn(c)); // from the wire
            continue;
        }
        closed += ch;
        if (c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E)
            closed += QChar(AddedPopFormatting);
        else if (isIsolateOpener(c))
            closed += QChar(Pdi);
    }
    return visibleField(closed, true);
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
