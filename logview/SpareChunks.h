#pragma once

#include "Pages.h"

#include <QtGlobal>
#include <cstdint>
#include <vector>

// Plain chunks let go once packed, kept for the next chunks: a new chunk then takes no fresh
// memory, and none is given back while the window runs. Their line indexes too, emptied: a
// chunk's index then grows without fresh memory.
class SpareChunks
{
public:
    static constexpr std::size_t MaxSpare = 4;

    explicit SpareChunks(qsizetype chunkSize)
        : m_chunkSize(chunkSize)
    { }

    // Bytes for a chunk of `capacity`: spare ones when it is of the usual size and one is kept.
    Pages::Bytes take(std::uint32_t capacity);
    // An empty index, spare when one is kept.
    std::vector<std::uint32_t> takeStarts();
    // A chunk's plain bytes (`capacity` long) and its line index go, leaving both empty; bytes of
    // the usual size wait for the next chunk.
    void letGo(Pages::Bytes &bytes, std::uint32_t capacity, std::vector<std::uint32_t> &starts);

    qsizetype keptBytes() const;

private:
    qsizetype m_chunkSize;
    std::vector<Pages::Bytes> m_bytes;
    std::vector<std::vector<std::uint32_t>> m_starts;
};
