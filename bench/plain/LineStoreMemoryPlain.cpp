// The store's chunks from plain allocation, their pages taken as the text reaches them: the
// benchmark's measure of what mapping them at once gains.

#include "widgets/LineStore.h"

#include <cstdlib>
#include <new>

void LineStore::Unmap::operator()(char *p) const
{
    std::free(p);
}

LineStore::Bytes LineStore::allocate(qsizetype capacity)
{
    auto *bytes = static_cast<char *>(std::malloc(capacity));
    if (!bytes)
        throw std::bad_alloc();
    return Bytes(bytes, Unmap {std::size_t(capacity)});
}
