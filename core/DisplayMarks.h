#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

// Direction controls that whoever writes a log box adds for display alone (an isolate around a
// right-to-left field, the end of an embedding a field left open) are written as marks of their
// own, noncharacters that text from elsewhere never holds: the box shows each as the control it
// stands for, and leaves it out of a copy, which holds the text as it came.
namespace DisplayMarks {

inline constexpr char16_t Isolate = 0xFDD2; // shown as U+2068, first strong isolate
inline constexpr char16_t PopIsolate = 0xFDD3; // shown as U+2069
inline constexpr char16_t PopFormatting = 0xFDD4; // shown as U+202C

inline constexpr bool isMark(char32_t c)
{
    return c >= Isolate && c <= PopFormatting;
}

// The marks as the controls they stand for, in place: one code unit for one.
inline void show(QString &text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (isMark(u))
            c = QChar(u == Isolate ? 0x2068 : u == PopIsolate ? 0x2069 : 0x202C);
    }
}

inline QString shown(QString text)
{
    show(text);
    return text;
}

// The text without the marks.
inline void drop(QString &text)
{
    text.removeIf([](QChar c) { return isMark(c.unicode()); });
}

// In UTF-8 each mark is EF B7 92, 93 or 94: the first mark in [p, end), or end.
inline const char *findMark(const char *p, const char *end)
{
    for (; end - p >= 3; ++p) {
        p = static_cast<const char *>(std::memchr(p, 0xEF, std::size_t(end - 2 - p)));
        if (!p)
            return end;
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        if (u[1] == 0xB7 && u[2] >= 0x92 && u[2] <= 0x94)
            return p;
    }
    return end;
}

// Writes the UTF-8 `text` without the marks to `out`, which may be `text` itself; gives back
// the bytes written. Nothing is moved before the first mark.
inline qsizetype dropInto(const char *text, qsizetype size, char *out)
{
    const char *const end = text + size;
    const char *from = text; // what is not yet written starts here
    qsizetype written = 0;
    for (const char *mark = findMark(text, end); mark != end; mark = findMark(from, end)) {
        if (out + written != from)
            std::memmove(out + written, from, std::size_t(mark - from));
        written += mark - from;
        from = mark + 3;
    }
    if (out + written != from)
        std::memmove(out + written, from, std::size_t(end - from));
    return written + (end - from);
}

// The same in place. Text without marks is not touched.
inline void drop(QByteArray &utf8)
{
    if (findMark(utf8.constData(), utf8.constData() + utf8.size())
        == utf8.constData() + utf8.size())
        return;
    char *const bytes = utf8.data();
    utf8.resize(dropInto(bytes, utf8.size(), bytes));
}

} // namespace DisplayMarks
