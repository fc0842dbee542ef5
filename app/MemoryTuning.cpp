#include "MemoryTuning.h"

#include "logview/ChunkPacking.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepLargeBuffersMapped()
{
#if defined(__GLIBC__)
    // Setting the threshold also stops glibc from raising it on its own after large frees.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Freed memory at the heap's top is kept up to this much: the next arrivals' buffers take it
    // again instead of fresh pages, each of which costs a page fault.
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
#endif
}

FreedMemoryReturn::FreedMemoryReturn(int quietMs)
    : m_quietMs(quietMs)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { whenQuiet(); });
}

void FreedMemoryReturn::whenQuiet()
{
    using namespace std::chrono_literals;
    // The packer frees what it packed from as it goes: wait for it too.
    const auto idle = ChunkPacking::workerIdleFor();
    if (!idle || *idle < 1s) {
        m_timer.start(1000);
        return;
    }
    // On a packer's worker, which has nothing else to do: the system takes a while to take back
    // a flood's worth (24 ms after a million lines), and the window answers meanwhile. Handed
    // over as the stores hand their chunks, without waiting for the packer's lock: if it is
    // taken, again in a second.
    std::vector<ChunkPacking::Job> job {[] { ChunkPacking::giveBackFreedMemory(); }};
    if (!ChunkPacking::Packer::shared()->tryGive(job))
        m_timer.start(1000);
}
