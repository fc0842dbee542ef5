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

// The marks as the controls they stand for, in place: one code unit for one.
inline void show(QString &text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= Isolate && u <= PopFormatting)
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
    text.removeIf([](QChar c) { return c.unicode() >= Isolate && c.unicode() <= PopFormatting; });
}

// The same in UTF-8, where each mark is EF B7 92, 93 or 94. Text without marks is not touched.
inline void drop(QByteArray &utf8)
{
    const auto isMark = [](const char *p) {
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        return u[0] == 0xEF && u[1] == 0xB7 && u[2] >= 0x92 && u[2] <= 0x94;
    };
    char *const begin = utf8.data();
    const char *const end = begin + utf8.size();
    char *to = begin; // the text kept ends here
    const char *from = begin; // what is not yet kept starts here
    for (const char *p = begin; end - p >= 3;) {
        p = static_cast<const char *>(std::memchr(p, 0xEF, end - 2 - p));
        if (!p)
            break;
        if (!isMark(p)) {
            ++p;
            continue;
        }
        if (to != from)
            std::memmove(to, from, p - from);
        to += p - from;
        from = p += 3;
    }
    if (from != to) {
        std::memmove(to, from, end - from);
        utf8.resize(to + (end - from) - begin);
    }
}

} // namespace DisplayMarks
