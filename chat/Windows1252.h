#pragma once

#include <array>

// Windows-1252, the 8-bit text that older chat clients send: Latin-1 with printable characters
// in 0x80-0x9F. The five bytes it leaves undefined map to the control character of the same
// value. Qt reads it only with ICU, so it is a table here.
namespace Windows1252 {

inline constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes the bytes from `p` to `end` as UTF-16 from `out` on; gives the end of what it wrote.
inline char16_t *copy(const unsigned char *p, const unsigned char *end, char16_t *out)
{
    for (; p < end; ++p)
        *out++ = (*p >= 0x80 && *p < 0xA0) ? High[*p - 0x80] : char16_t(*p);
    return out;
}

} // namespace Windows1252
