#pragma once

#include "core/WorkerPool.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Compression of the store's full chunks: a chunk read back is byte for byte what was written.
// A chunk is packed small (zstd, with the effort the workers have time for) to be kept, or fast
// (LZ4: about twice as fast as zstd's quickest, half again as large) by a store whose workers are
// eight chunks behind, which packs the next chunk itself so that its memory stays bounded; a
// chunk packed fast is packed small again when the workers have nothing else to do, and one that
// has been cold for a while is packed hard (zstd at a higher level). Compression runs on the
// program's packer, off the window's thread but for that.
//
// A chunk may be packed small or hard against a reference: text that zstd reads as if it came
// just before the chunk (a prefix), so that what the chunk repeats of it costs a few bytes, or
// else with a dictionary (read the same way). The same reference or dictionary, byte for byte, is
// needed to unpack it. LZ4 packs without either.
namespace ChunkPacking {

enum class Codec : std::uint8_t { Small, Fast, Hard };

// What zstd packs a store's chunks with when they have no reference: text trained on its first
// chunks (what they repeat most), read as a prefix as a reference is, so that what a chunk
// repeats of the text before it costs less without the chunk depending on another. Shared by
// every chunk packed with it and by their readers, on any thread.
using Dictionary = std::shared_ptr<const std::string>;

struct Packed
{
    // Shared with whoever reads the chunk apart from the store (a search), so that it stays
    // while they read, whatever the store does with the chunk meanwhile.
    std::shared_ptr<char[]> bytes;
    std::uint32_t size = 0;
    Codec codec = Codec::Small;
    bool referenced = false; // packed against its chunk's reference, which unpacking needs
    Dictionary dictionary {}; // packed with it, when not against a reference
};

// Bytes of a reference as a reader apart from its store holds them: a plain copy, or a packed
// chunk (shared, as Packed::bytes is) of which the bytes from `begin` to `end` count. A packed
// chunk that is itself referenced is never a slice: references are one level deep.
struct Slice
{
    std::shared_ptr<const char[]> bytes;
    std::uint32_t packedSize = 0; // 0: the bytes are the plain copy, `end` long
    Codec codec = Codec::Small;
    std::uint32_t size = 0; // the packed chunk's plain size
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    Dictionary dictionary {};
};
using Slices = std::vector<Slice>;

// The slices' bytes one after the other, in `out` (whose memory is kept for the next).
void assemble(const Slices &slices, std::vector<char> &out);

// How much time a worker gives a chunk it packs small: hurried when chunks wait for the workers
// (zstd level 1: half as fast as LZ4, half as large), as usual (level 3), or with time to spare
// (level 5: half as fast again, a twentieth smaller).
enum class Effort : std::uint8_t { Hurried, Usual, Spare };

// `reference`: the text the chunk is packed against, if any (Packed::referenced says whether it
// was: never for Fast); else `dictionary`, if any (never for Fast either).
Packed pack(const char *bytes, std::uint32_t size, Codec codec = Codec::Small,
            std::string_view reference = {}, Effort effort = Effort::Usual,
            const Dictionary &dictionary = {});
// A packed chunk of `size` plain bytes, packed again with `codec`: `oldReference` is what it was
// packed against (when it was), `reference` and `dictionary` what it is packed with now.
Packed repack(const Packed &packed, std::uint32_t size, std::string_view oldReference, Codec codec,
              std::string_view reference, const Dictionary &dictionary = {});
// Writes the `size` bytes that `packed` holds to `out`; `reference` is the chunk's, needed when
// it was packed against it.
void unpack(const Packed &packed, char *out, std::uint32_t size, std::string_view reference = {});
void unpack(const char *packed, std::uint32_t packedSize, Codec codec, char *out,
            std::uint32_t size, std::string_view reference = {},
            const std::string *dictionary = nullptr);

// A dictionary of at most `size` bytes trained on `text`; none when zstd cannot make one.
Dictionary train(std::string_view text, std::size_t size);

// The packer: a few worker threads taking jobs in the order given, which run only when a
// processor has nothing else to do, so that they never take the window's processor from it. A
// flood brings text faster than one processor packs it small (zstd), so a worker a processor
// that the window leaves (at most `MaxWorkers`; one on a machine of two) keeps it small as it
// comes. The window's thread does not wait for the jobs: a hand-over that would wait for the
// queue's lock is put off (`tryGive` says so) and tried again later, and a store that goes leaves
// the chunks being packed to the jobs. A job that fails (throws) ends alone.
//
// Owned as `QThreadPool` is: the program's one packer is shared by whoever holds it — each store
// that packs in the background, and the program (main(), the benchmark) for as long as it runs,
// so that it is made with the program's settings (the benchmark pins the window's thread to one
// processor after it made the packer, not before). When the last holder lets it go, the jobs
// not begun are dropped and a running one ends alone: letting go never waits. The threads and
// their hand-over are a WorkerPool's (core/WorkerPool.h).
using Job = WorkerPool::Job;

class Packer
{
public:
    // Two boxes of a flood's text come at about 330 MB/s; zstd at level 3 packs about 180-210
    // MB/s on one processor (bench/RESULTS.md, table 7).
    static constexpr int MaxWorkers = 4;

    // The program's packer: the one that is held, or a new one with `workers`.
    static std::shared_ptr<Packer> shared(int workers = defaultWorkers());
    // A worker for each processor this thread may run on but one (the window's), from one to
    // `MaxWorkers`.
    static int defaultWorkers();

    explicit Packer(int workers = defaultWorkers());

    // Moves the jobs to the workers' queue, unless that would wait for its lock; false when it
    // did not.
    bool tryGive(std::vector<Job> &jobs) { return m_pool.tryPost(jobs); }
    // The same, waiting as long as it takes.
    void give(std::vector<Job> &jobs) { m_pool.post(jobs); }
    // How long since the last job was done, while no worker has one; nothing while one has, or
    // while the queue is busy being given one (it is not waited for).
    std::optional<std::chrono::steady_clock::duration> idleFor() const { return m_pool.idleFor(); }
    int workers() const { return m_pool.workers(); }

private:
    WorkerPool m_pool;
};

// Gives the memory that the heap (where packed chunks are kept) and the stores' heap
// (Pages::heap()) hold free back to the system.
void giveBackFreedMemory();

// How long the program's packer, if one is held, has had nothing to do but pack cold chunks
// hard: since it was idle, or since the last job that holds a `Busy` went; nothing while one
// lives.
std::optional<std::chrono::steady_clock::duration> workerIdleFor();

// While one is held (a search reads the stores' history), no chunk is given to the workers to be
// packed hard: both would take every processor there is, and the search is waited for.
class HardPackingHold
{
public:
    HardPackingHold();
    ~HardPackingHold();
    HardPackingHold(const HardPackingHold &) = delete;
    HardPackingHold &operator=(const HardPackingHold &) = delete;

    static bool held();
};

// Held by each job that packs what came (not a cold chunk), run or dropped, until it goes.
class Busy
{
public:
    Busy();
    ~Busy();
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

} // namespace ChunkPacking
