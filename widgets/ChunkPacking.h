#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>

class QThreadPool;

// Compression of the store's full chunks (zstd): a chunk read back is byte for byte what was
// written. Compression runs on one worker thread for the whole program, so that a flood never
// waits for it.
namespace ChunkPacking {

struct Packed
{
    std::unique_ptr<char[]> bytes;
    std::uint32_t size = 0;
};

// With `hurry`, faster and a little larger: for when chunks fill faster than they are packed.
Packed pack(const char *bytes, std::uint32_t size, bool hurry = false);
// Writes the `size` bytes that `packed` holds to `out`.
void unpack(const Packed &packed, char *out, std::uint32_t size);

// The worker: a thread that stays once started, with what it holds (an event descriptor).
// A store that packs in the background starts it when it is made, so that the box's first full
// chunk does not; started earlier, the thread keeps the settings of the thread that starts it
// (the benchmark keeps the window's thread on one processor, not the worker).
QThreadPool &worker();
void startWorker();

} // namespace ChunkPacking
