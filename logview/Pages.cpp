/*
 * Hands out runs of pages cut from aligned blocks that mmap gives, with new[] for sizes the blocks
 * do not suit. Taking searches the blocks' bitmaps, sets the run's bits and lowers the block's
 * free count; giving finds the block from the address alone and undoes both. Bitmaps, counts and
 * the blocks' address order change together under the heap's mutex. A run must come back with the
 * size it was taken with, so each Bytes carries that size in its Release, which also tells which
 * allocator frees it.
 */
#include "Pages.h"

#include <algorithm>
#include <bit>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// What is not taken stays out of bounds for AddressSanitizer, as the usual allocator's is.
#define VELLBOT_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define VELLBOT_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define VELLBOT_POISON(at, size) ((void)(at), (void)(size))
#define VELLBOT_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace Pages {

namespace {

// A block of BlockSize bytes at an address that is a multiple of BlockSize, which a huge page
// needs: more is asked for, and what lies outside the block given back.
char *mapBlock()
{
    constexpr std::size_t size = Heap::BlockSize;
    // Twice the size holds an aligned block wherever the mapping starts. Mapped at 3 MiB, the
    // block is 4 to 6 MiB, and the 1 MiB on either side goes back.
    void *const mapped
        = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + size - 1) / size * size;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t after = start + 2 * size - (aligned + size); after > 0)
        munmap(reinterpret_cast<void *>(aligned + size), after);
    auto *const block = reinterpret_cast<char *>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: the block works with small pages too, so the result is not looked at.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    VELLBOT_POISON(block, size);
    return block;
}

void mark(Heap::Map &taken, int from, int count, bool set)
{
    for (int page = from; page < from + count; ++page) {
        const std::uint64_t bit = std::uint64_t(1) << (page % 64);
        taken[page / 64] = set ? taken[page / 64] | bit : taken[page / 64] & ~bit;
    }
}

// The first page at or after `from` that is taken (`taken` true) or free, or BlockPages.
int nextPage(const Heap::Map &map, int from, bool taken)
{
    while (from < Heap::BlockPages) {
        // Inverted when looking for free pages, so that a set bit is what is sought either way.
        // The shift drops the pages before `from`: from page 70, word 1 is shifted by 6, and a
        // lowest set bit of 3 means page 73.
        const std::uint64_t word = taken ? map[from / 64] : ~map[from / 64];
        const std::uint64_t ahead = word >> (from % 64);
        if (ahead != 0)
            return std::min(Heap::BlockPages, from + std::countr_zero(ahead));
        from = (from / 64 + 1) * 64;
    }
    return Heap::BlockPages;
}

// Calls `visit(start, end)` with each run of free pages [start, end) in turn, until it says
// to stop.
template<typename Visit> void eachFreeRun(const Heap::Map &taken, Visit visit)
{
    for (int start = nextPage(taken, 0, false); start < Heap::BlockPages;) {
        // A run reaches to the next taken page or the block's end, so two runs never touch and
        // each is as long as it can be.
        const int end = nextPage(taken, start, true);
        if (visit(start, end))
            return;
        start = nextPage(taken, end, false);
    }
}

std::size_t pagesFor(std::size_t size)
{
    return (size + Heap::PageSize - 1) / Heap::PageSize;
}

} // namespace

void takeNow(char *bytes, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounded inwards, so only pages wholly inside the range are asked for: with 4096-byte pages,
    // 10000 bytes at address 100 give just 4096 to 8192. A range without a whole page leaves `to`
    // at or below `from`.
    const auto from = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(bytes) + size) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)bytes;
    (void)size;
#endif
}

int Heap::findRun(const Map &taken, int count)
{
    int found = -1;
    eachFreeRun(taken, [&](int start, int end) {
        if (end - start < count)
            return false;
        found = start;
        return true;
    });
    return found;
}

Heap::~Heap()
{
    for (const Block &block : m_blocks)
        munmap(block.base, BlockSize);
}

char *Heap::take(std::size_t size)
{
    const int count = int(pagesFor(size));
    if (size == 0 || count > BlockPages)
        return nullptr;
    const std::lock_guard lock(m_mutex);
    Block *best = nullptr;
    int bestStart = -1;
    for (Block &block : m_blocks) {
        // The count is a cheap test before the bitmap is searched, but its free pages may be
        // scattered, so findRun() still decides. With 40 and 12 pages free, a run of 10 goes to
        // the second block if it has 10 in a row.
        if (block.free < count || (best && block.free >= best->free))
            continue;
        if (const int start = findRun(block.taken, count); start >= 0) {
            best = &block;
            bestStart = start;
        }
    }
    if (!best) {
        char *const base = mapBlock();
        if (!base)
            return nullptr;
        // Inserted in address order, which the binary search in give() relies on.
        const auto at
            = std::upper_bound(m_blocks.begin(), m_blocks.end(), base,
                               [](char *b, const Block &block) { return b < block.base; });
        best = &*m_blocks.insert(at, Block {base, {}, BlockPages});
        bestStart = 0;
    }
    mark(best->taken, bestStart, count, true);
    best->free -= count;
    char *const bytes = best->base + std::size_t(bestStart) * PageSize;
    // Just `size` bytes, not the whole pages: AddressSanitizer then also catches a write into the
    // rest of the last page.
    VELLBOT_UNPOISON(bytes, size);
    return bytes;
}

void Heap::give(char *bytes, std::size_t size)
{
    if (!bytes)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    // Blocks are aligned to their size, so rounding down finds the base: 0x40203000 lies in the
    // block at 0x40200000, as its page 3.
    auto *const base = reinterpret_cast<char *>(address / BlockSize * BlockSize);
    const int count = int(pagesFor(size));
    // Before the pages are marked free: afterwards another thread could take them, and this would
    // poison its run.
    VELLBOT_POISON(bytes, size);
    const std::lock_guard lock(m_mutex);
    const auto block = std::lower_bound(m_blocks.begin(), m_blocks.end(), base,
                                        [](const Block &b, char *at) { return b.base < at; });
    mark(block->taken, int((address - std::uintptr_t(base)) / PageSize), count, false);
    block->free += count;
    if (block->free < BlockPages)
        return;
    // One wholly free block is kept for the next run; a second goes back.
    const bool another = std::any_of(m_blocks.begin(), m_blocks.end(), [&](const Block &b) {
        return b.free == BlockPages && b.base != base;
    });
    if (another) {
        munmap(base, BlockSize);
        m_blocks.erase(block);
    }
}

void Heap::trim()
{
    const std::lock_guard lock(m_mutex);
    for (const Block &block : m_blocks) {
        eachFreeRun(block.taken, [&block](int start, int end) {
            // The addresses stay mapped and the bitmap stays as it is; the pages read as zeros
            // when next touched. The lock keeps a run from being taken, and written, while its
            // pages are dropped.
            madvise(block.base + std::size_t(start) * PageSize, std::size_t(end - start) * PageSize,
                    MADV_DONTNEED);
            return false;
        });
    }
}

std::size_t Heap::blocks() const
{
    const std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

std::size_t Heap::takenPages() const
{
    const std::lock_guard lock(m_mutex);
    std::size_t pages = 0;
    for (const Block &block : m_blocks)
        pages += std::size_t(BlockPages - block.free);
    return pages;
}

Heap &heap()
{
    // Never destroyed: text may go on the packer's thread as the program ends.
    static Heap *const heap = new Heap;
    return *heap;
}

void Release::operator()(char *bytes) const
{
    if (heapSize)
        heap().give(bytes, heapSize);
    else
        delete[] bytes;
}

Bytes take(std::size_t size)
{
    // Smaller sizes would waste more than half of a page. When no block can be mapped, new[] is
    // tried instead, and throws if it fails too.
    if (size >= Heap::PageSize / 2 && size <= Heap::BlockSize) {
        if (char *const bytes = heap().take(size))
            return Bytes(bytes, Release {size});
    }
    return Bytes(new char[size], Release {});
}

} // namespace Pages
