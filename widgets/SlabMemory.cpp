#include "SlabMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace SlabMemory {

namespace {

// Every block starts on a cache line.
constexpr std::size_t Line = 64;
constexpr std::align_val_t Alignment {Line};

} // namespace

struct Slab
{
    char *bytes = nullptr;

    Slab()
    {
        // Twice the size, so that an aligned mapping lies inside; the rest goes back at once.
        void *const mapped = mmap(nullptr, 2 * SlabSize, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto *const start = static_cast<char *>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t head = (SlabSize - address % SlabSize) % SlabSize;
        if (head > 0)
            munmap(start, head);
        munmap(start + head + SlabSize, SlabSize - head);
        bytes = start + head;
#if defined(MADV_HUGEPAGE)
        madvise(bytes, SlabSize, MADV_HUGEPAGE);
#endif
    }
    ~Slab()
    {
        munmap(bytes, SlabSize);
    }
    Slab(const Slab &) = delete;
    Slab &operator=(const Slab &) = delete;
};

void Release::operator()(char *bytes)
{
    if (m_slab)
        m_slab.reset();
    else
        ::operator delete[](bytes, Alignment);
}

namespace {

// The mapping a thread fills with blocks of one kind, and how far.
struct Filling
{
    std::shared_ptr<Slab> slab;
    std::size_t used = SlabSize;
};

} // namespace

Bytes take(std::size_t size, Kind kind)
{
    if (size > SlabSize / 2)
        return Bytes(static_cast<char *>(::operator new[](size, Alignment)), Release());
    thread_local Filling filling[2];
    Filling &f = filling[kind == Kind::Packed ? 0 : 1];
    const std::size_t rounded = (size + Line - 1) & ~(Line - 1);
    if (f.used + rounded > SlabSize) {
        f.slab = std::make_shared<Slab>();
        f.used = 0;
    }
    char *const block = f.slab->bytes + f.used;
    f.used += rounded;
    return Bytes(block, Release(f.slab));
}

} // namespace SlabMemory
