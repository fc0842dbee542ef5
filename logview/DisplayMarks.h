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

// The same in UTF-8, where each mark is EF B7 92, 93 or 94.
inline void drop(QByteArray &utf8)
{
    char *const begin = utf8.data();
    const char *const end = begin + utf8.size();
    char *to = nullptr;
    const char *from = begin;
    for (;;) {
        const auto *lead = static_cast<const char *>(std::memchr(from, 0xEF, end - from));
        if (!lead || end - lead < 3)
            break;
        const bool mark = static_cast<unsigned char>(lead[1]) == 0xB7
            && static_cast<unsigned char>(lead[2]) >= 0x92
            && static_cast<unsigned char>(lead[2]) <= 0x94;
        if (mark) {
            if (!to)
                to = begin + (lead - begin);
            else
                to = static_cast<char *>(std::memmove(to, from, lead - from)) + (lead - from);
            from = lead + 3;
        } else {
            const char *const next = lead + 1;
            if (to) {
                std::memmove(to, from, next - from);
                to += next - from;
            }
            from = next;
        }
    }
    if (to) {
        std::memmove(to, from, end - from);
        utf8.resize(to + (end - from) - begin);
    }
}

} // namespace DisplayMarks
