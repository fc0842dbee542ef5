#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace Pages {

// Has the system give the whole pages of fresh memory now, in one call, instead of one page
// fault at a time as each is first written: on a virtual machine a fault costs microseconds, and
// a chunk is written whole soon anyway. Where the system cannot, the pages come as before.
inline void takeNow(char *bytes, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(bytes) + size) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)bytes;
    (void)size;
#endif
}

} // namespace Pages
