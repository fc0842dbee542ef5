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
// whole program, off the window's thread (but for a store whose worker is eight chunks behind,
// which packs the next chunk fast itself, so that its memory stays bounded).
namespace ChunkPacking {

enum class Codec : std::uint8_t { Small, Fast };

struct Packed
{
    // Shared with whoever reads the chunk apart from the store (a search), so that it stays
    // while they read, whatever the store does with the chunk meanwhile.
    std::shared_ptr<char[]> bytes;
    std::uint32_t size = 0;
    Codec codec = Codec::Small;
};

Packed pack(const char *bytes, std::uint32_t size, Codec codec = Codec::Small);
// A chunk packed fast (`fastSize` bytes at `fast`), packed small; `size` is its plain size.
Packed repack(const char *fast, std::uint32_t fastSize, std::uint32_t size);
// Writes the `size` bytes that `packed` holds to `out`.
void unpack(const Packed &packed, char *out, std::uint32_t size);
void unpack(const char *packed, std::uint32_t packedSize, Codec codec, char *out,
            std::uint32_t size);

// The packer: one worker thread, which runs only when a processor has nothing else to do, so
// that it never takes the window's processor from it. The window's thread does not wait for its
// jobs: a hand-over that would wait for its lock is put off (`tryGive` says so) and tried again
// later, and a store that goes leaves the chunks being packed to the jobs. A job that fails
// (throws) ends alone.
//
// Owned as `QThreadPool` is: the program's one packer is shared by whoever holds it — each store
// that packs in the background, and the program (main(), the benchmark) for as long as it runs,
// so that it is made with the program's settings (the benchmark pins the window's thread to one
// processor after it made the packer, not before). When the last holder lets it go, its thread
// does the jobs it was given and ends on its own: letting go never waits.
using Job = std::function<void()>;

class Packer
{
public:
    // The program's packer: the one that is held, or a new one.
    static std::shared_ptr<Packer> shared();

    Packer();
    ~Packer();
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // Moves the jobs to the worker's queue, unless that would wait for its lock; false when it
    // did not.
    bool tryGive(std::vector<Job> &jobs);
    // The same, waiting as long as it takes.
    void give(std::vector<Job> &jobs);
    // How long the worker has had nothing to do; nothing when it has a job, or is busy being
    // given one (it is not waited for).
    std::optional<std::chrono::steady_clock::duration> idleFor() const;

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue; // shared with the thread, which may outlive this
};

// How long the program's packer, if one is held, has been idle.
std::optional<std::chrono::steady_clock::duration> workerIdleFor();

} // namespace ChunkPacking
