#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pages {

// Has the system give the whole pages of fresh memory now, in one call, instead of one page
// fault at a time as each is first written: on a virtual machine a fault costs microseconds, and
// a chunk is written whole soon anyway. Where the system cannot, the pages come as before.
void takeNow(char *bytes, std::size_t size);

// Memory for the stores' plain text (the chunks being written, spare and cached), in runs of 4 KiB
// pages cut from blocks of 2 MiB that the system may map with one huge page each: a fresh block
// then costs the system one mapping where small pages cost 512 (on a virtual machine whose every
// mapping of a page takes microseconds: 0.3 against 10 us a page), and what is freed is taken again
// from the same blocks. A run is taken from the fullest block it fits in, so that the others empty;
// a block left empty goes back to the system, but for one kept for the next run. trim() gives the
// free pages within the blocks back too. Any thread may take, give and trim.
class Heap
{
public:
    static constexpr std::size_t BlockSize = std::size_t(2) << 20;
    static constexpr std::size_t PageSize = 4096;
    static constexpr int BlockPages = int(BlockSize / PageSize);

    Heap() = default;
    ~Heap();
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;

    // Room for `size` bytes (1 to BlockSize), whole pages; nullptr when the system has none.
    char *take(std::size_t size);
    // What take(size) gave, with the same size.
    void give(char *bytes, std::size_t size);
    // The free pages of every block go back to the system (they are mapped again when taken).
    void trim();

    // The blocks held, wholly free ones included, and the pages taken in them.
    std::size_t blocks() const;
    std::size_t takenPages() const;

    // The first run of `count` free pages in a block's map (a bit a page, set: taken), or -1.
    using Map = std::uint64_t[BlockPages / 64];
    static int findRun(const Map &taken, int count);

private:
    struct Block
    {
        char *base;
        Map taken;
        int free; // pages
    };

    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks; // by address
};

// The program's heap for the stores' plain text.
Heap &heap();

// Bytes of their own for a store's plain text: from the heap when they fill half a page or more,
// else from the usual allocator. Their contents are what they were.
struct Release
{
    std::size_t heapSize = 0; // 0: from the usual allocator
    void operator()(char *bytes) const;
};
using Bytes = std::unique_ptr<char[], Release>;
Bytes take(std::size_t size);

} // namespace Pages
