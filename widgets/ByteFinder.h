#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds, in order, the places of one to three byte values in a text, looking at 64 bytes at a
// time. Chat lines are short: one memchr() a line pays a call and its set-up for a few dozen
// bytes, where this reads each block once and then counts to each place in it.
class ByteFinder
{
public:
    ByteFinder(const char *begin, const char *end, char a)
        : ByteFinder(begin, end, a, a, a)
    { }
    ByteFinder(const char *begin, const char *end, char a, char b, char c)
        : m_end(end)
        , m_block(begin)
        , m_a(a)
        , m_b(b)
        , m_c(c)
    {
        m_mask = m_block < m_end ? maskAt(m_block) : 0;
    }

    // The first place at or after `from` that holds one of the values, or the end. `from` is
    // never before the place the previous call gave.
    const char *next(const char *from)
    {
        if (from >= m_end)
            return m_end;
        if (from - m_block >= Block) {
            m_block += (from - m_block) / Block * Block;
            m_mask = maskAt(m_block);
        }
        m_mask &= ~std::uint64_t(0) << (from - m_block);
        while (m_mask == 0) {
            m_block += Block;
            if (m_block >= m_end)
                return m_end;
            m_mask = maskAt(m_block);
        }
        return m_block + std::countr_zero(m_mask);
    }

private:
    static constexpr int Block = 64;

    // Bit k is set when the block's byte k is one of the values; the block ends at the end.
    std::uint64_t maskAt(const char *block) const
    {
        std::uint64_t mask = 0;
        if (m_end - block < Block) {
            for (int k = 0; k < m_end - block; ++k)
                mask |= std::uint64_t(block[k] == m_a || block[k] == m_b || block[k] == m_c) << k;
            return mask;
        }
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi8(m_a);
        const __m128i b = _mm_set1_epi8(m_b);
        const __m128i c = _mm_set1_epi8(m_c);
        for (int k = 0; k < Block; k += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + k));
            const __m128i hits
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                               _mm_cmpeq_epi8(bytes, c));
            mask |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(hits))) << k;
        }
#else
        for (int k = 0; k < Block; ++k)
            mask |= std::uint64_t(block[k] == m_a || block[k] == m_b || block[k] == m_c) << k;
#endif
        return mask;
    }

    const char *m_end;
    const char *m_block; // the block that the mask is of
    std::uint64_t m_mask; // its places not yet passed
    char m_a, m_b, m_c;
};
