#include "NameRules.h"

#include "chat/TextDecoder.h"

#include <QList>
#include <algorithm>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

namespace NameRules {

namespace {

// Runs one of ICU's functions that write UTF-16 into a buffer, with a buffer large enough.
template<typename Write> QString written(qsizetype sizeHint, Write write)
{
    QString out(qMax<qsizetype>(sizeHint, 16), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = write(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        status = U_ZERO_ERROR;
        length = write(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status))
        return {};
    out.resize(length);
    return out;
}

const UChar *units(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.constData());
}

struct CloseChecker
{
    void operator()(USpoofChecker *checker) const { uspoof_close(checker); }
};

using Checker = std::unique_ptr<USpoofChecker, CloseChecker>;

// ICU's spoof checker, doing the given checks; null without ICU's data.
Checker openChecker(int32_t checks)
{
    UErrorCode status = U_ZERO_ERROR;
    Checker checker(uspoof_open(&status));
    if (U_SUCCESS(status))
        uspoof_setChecks(checker.get(), checks, &status);
    return U_SUCCESS(status) ? std::move(checker) : nullptr;
}

const USpoofChecker *spoofChecker()
{
    static const Checker checker = openChecker(USPOOF_ALL_CHECKS);
    return checker.get();
}

// Finds what would not show: a combining mark twice in a row, and the like.
const USpoofChecker *invisibleChecker()
{
    static const Checker checker = openChecker(USPOOF_INVISIBLE);
    return checker.get();
}

} // namespace

bool isAcceptable(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > MaxName)
        return false;
    const QString text = TextDecoder::decodeLine(name);
    const QList<uint> characters = text.toUcs4();
    const bool refused = std::any_of(characters.begin(), characters.end(), [](uint c) {
        if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
            || u_isUWhiteSpace(UChar32(c)))
            return true;
        switch (QChar::category(char32_t(c))) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            // The braille blank is neither a space nor ignorable, but shows as one (the Hangul
            // fillers, which show as nothing too, are ignorable).
            return c == '"' || c == 0x2800;
        }
    });
    if (refused)
        return false;
    const USpoofChecker *checker = invisibleChecker();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t found
        = checker ? uspoof_check(checker, units(text), int32_t(text.size()), nullptr, &status) : 0;
    return U_SUCCESS(status) && found == 0;
}

Key key(QByteArrayView name)
{
    const QString text = TextDecoder::decodeLine(name);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    const USpoofChecker *checker = spoofChecker();
    // Without ICU's data (it is part of the library), names still compare without case.
    if (U_FAILURE(status) || !checker)
        return {text.toCaseFolded(), text};
    const auto skeleton = [checker](const QString &of) {
        return written(of.size() * 2, [&](UChar *out, int32_t room, UErrorCode *s) {
            return uspoof_getSkeleton(checker, 0, units(of), int32_t(of.size()), out, room, s);
        });
    };
    const QString composed = written(text.size(), [&](UChar *out, int32_t room, UErrorCode *s) {
        return unorm2_normalize(nfc, units(text), int32_t(text.size()), out, room, s);
    });
    // Full case folding: "ß" folds to "ss", as "SS" does.
    const QString folded
        = written(composed.size() * 3, [&](UChar *out, int32_t room, UErrorCode *s) {
              return u_strFoldCase(out, room, units(composed), int32_t(composed.size()),
                                   U_FOLD_CASE_DEFAULT, s);
          });
    return {skeleton(folded), skeleton(composed)};
}

} // namespace NameRules
