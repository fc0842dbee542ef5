// The store's chunks are mapped memory of their own: the benchmark swaps this file for plain
// allocation to show what mapping them at once gains.

#include "LineStore.h"

#include <new>
#include <sys/mman.h>

#if !defined(MAP_POPULATE)
#define MAP_POPULATE 0
#endif

void LineStore::Unmap::operator()(char *p) const
{
    munmap(p, size);
}

// A chunk's pages are all mapped when it is made, in one call: taken a page at a time as the
// text reaches them, the page faults cost more than writing the text.
LineStore::Bytes LineStore::allocate(qsizetype capacity)
{
    void *bytes = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    return Bytes(static_cast<char *>(bytes), Unmap {std::size_t(capacity)});
}
