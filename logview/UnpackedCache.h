#pragma once

#include "ChunkPacking.h"
#include "Pages.h"

#include <QtGlobal>
#include <cstdint>
#include <string_view>
#include <vector>

// Packed chunks unpacked on demand, the few read last: the lines about one read are read from
// the same copy. A copy has every line start of its chunk; its memory is kept for the next.
class UnpackedCache
{
public:
    static constexpr int Size = 3;

    struct Copy
    {
        std::uint32_t chunk = UINT32_MAX;
        Pages::Bytes bytes;
        std::uint32_t capacity = 0;
        std::vector<std::uint32_t> starts;
        std::uint64_t lastRead = 0; // the cache's read count when it was last read
    };

    // The full chunk `chunk`, packed as `packed` (against `reference`, if it was) and `size` bytes
    // plain: from the cache, or unpacked into it in place of the one read longest ago.
    const Copy &open(std::uint32_t chunk, const ChunkPacking::Packed &packed, std::uint32_t size,
                     std::string_view reference = {});
    bool holds(std::uint32_t chunk) const;
    // Holds no chunk; the memory stays.
    void forget();
    qsizetype keptBytes() const;

private:
    Copy m_copies[Size];
    std::uint64_t m_reads = 0;
};
