#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// The worker: one thread for the program, which runs only when a processor has nothing else to
// do, so that it never takes the window's processor from it. The window's thread never waits
// for it: a hand-over that would wait is put off (`tryGive` says so) and tried again later.
// A store that packs in the background starts it when it is made; started earlier, the thread
// keeps the settings of the thread that starts it (the benchmark keeps the window's thread on
// one processor, not the worker).
using Job = std::function<void()>;
// Moves the jobs to the worker's queue, unless that would wait; false when it did not.
bool tryGive(std::vector<Job> &jobs);
// The same, waiting as long as it takes.
void give(std::vector<Job> &jobs);
void startWorker();

} // namespace ChunkPacking
