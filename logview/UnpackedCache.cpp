#include "UnpackedCache.h"

#include "LineStarts.h"

#include <algorithm>

const UnpackedCache::Copy &UnpackedCache::open(std::uint32_t chunk,
                                               const ChunkPacking::Packed &packed,
                                               std::uint32_t size, std::string_view reference)
{
    ++m_reads;
    Copy *slot = &m_copies[0];
    for (Copy &copy : m_copies) {
        if (copy.chunk == chunk) {
            copy.lastRead = m_reads;
            return copy;
        }
        if (copy.lastRead < slot->lastRead)
            slot = &copy;
    }
    if (slot->capacity < size) {
        // Touched at once, so that the pages are taken here, not while the chunk unpacks.
        slot->bytes = Pages::take(size);
        Pages::takeNow(slot->bytes.get(), size);
        slot->capacity = size;
    }
    ChunkPacking::unpack(packed, slot->bytes.get(), size, reference);
    // Every line start of a full chunk: its first byte, and the byte after each LF but its last,
    // which ends the chunk.
    slot->starts.assign(1, 0);
    LineStarts::add(slot->bytes.get(), 0, size - 1, slot->starts, SIZE_MAX);
    slot->chunk = chunk;
    slot->lastRead = m_reads;
    return *slot;
}

bool UnpackedCache::holds(std::uint32_t chunk) const
{
    return std::any_of(std::begin(m_copies), std::end(m_copies),
                       [chunk](const Copy &copy) { return copy.chunk == chunk; });
}

void UnpackedCache::forget()
{
    for (Copy &copy : m_copies)
        copy.chunk = UINT32_MAX;
}

qsizetype UnpackedCache::keptBytes() const
{
    qsizetype bytes = 0;
    for (const Copy &copy : m_copies)
        bytes += copy.capacity + qsizetype(copy.starts.capacity() * sizeof(std::uint32_t));
    return bytes;
}
