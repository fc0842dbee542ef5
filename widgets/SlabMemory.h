#pragma once

#include <cstddef>
#include <memory>

// Memory for the stores' packed text: taken from the system in 2 MiB mappings that the kernel may
// back with one huge page each, so that the text's first writes cost one page fault for 2 MiB
// instead of 512 (on virtual machines each fault is dear), and kept apart from the heap, where
// text kept for good would sit between the buffers that come and go with each arrival and push
// them onto fresh pages. Blocks are handed out one after another from the mapping the calling
// thread is filling; a mapping goes back to the system when the last of its blocks is let go.
// Text of one kind shares mappings: chunks packed fast, which are packed small again later, never
// keep the mappings of chunks packed for good alive, nor the other way.
namespace SlabMemory {

inline constexpr std::size_t SlabSize = std::size_t(2) << 20;

struct Slab;

// Lets a block go: its mapping's count drops, or, for a block made apart, it is freed.
class Release
{
public:
    Release() = default;
    explicit Release(std::shared_ptr<Slab> slab)
        : m_slab(std::move(slab))
    { }
    void operator()(char *bytes);

private:
    std::shared_ptr<Slab> m_slab;
};

using Bytes = std::unique_ptr<char[], Release>;

// Packed for good, or packed fast and to be packed small later.
enum class Kind { Packed, PackedFast };

// `size` bytes, uninitialized. More than half a mapping is made apart, on the heap.
Bytes take(std::size_t size, Kind kind);

} // namespace SlabMemory
