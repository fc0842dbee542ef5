#include "RawLines.h"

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
