#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Compression of the store's full chunks: a chunk read back is byte for byte what was written.
// A chunk is packed small (zstd) to be kept, or fast (LZ4: about twice as fast, half again as
// large) when chunks fill faster than they are packed small; a chunk packed fast is packed small
// again when the worker has nothing else to do. Compression runs on one worker thread for the
// whole program, off the window's thread (but for a store whose worker is four chunks behind,
// which packs the next chunk fast itself, so that its memory stays bounded).
namespace ChunkPacking {

enum class Codec : std::uint8_t { Small, Fast };

struct Packed
{
    std::unique_ptr<char[]> bytes;
    std::uint32_t size = 0;
    Codec codec = Codec::Small;
};

Packed pack(const char *bytes, std::uint32_t size, Codec codec = Codec::Small);
// A chunk packed fast (`fastSize` bytes at `fast`), packed small; `size` is its plain size.
Packed repack(const char *fast, std::uint32_t fastSize, std::uint32_t size);
// Writes the `size` bytes that `packed` holds to `out`.
void unpack(const Packed &packed, char *out, std::uint32_t size);

// The worker: one thread for the program, which runs only when a processor has nothing else to
// do, so that it never takes the window's processor from it. The window's thread does not wait
// for its jobs: a hand-over that would wait for its lock is put off (`tryGive` says so) and tried
// again later, and a store that goes leaves the chunks being packed to the jobs. A job that fails
// (throws) ends alone.
// A store that packs in the background starts it when it is made; started earlier, the thread
// keeps the settings of the thread that starts it (the benchmark keeps the window's thread on
// one processor, not the worker).
using Job = std::function<void()>;
// Moves the jobs to the worker's queue, unless that would wait; false when it did not.
bool tryGive(std::vector<Job> &jobs);
// The same, waiting as long as it takes.
void give(std::vector<Job> &jobs);
void startWorker();
// How long the worker has had nothing to do; nothing when it has a job, or is busy being given
// one (it is not waited for).
std::optional<std::chrono::steady_clock::duration> workerIdleFor();

} // namespace ChunkPacking
