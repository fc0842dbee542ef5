#include "ChunkPacking.h"

#include "Pages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib> // defines __GLIBC__ on glibc systems
#include <cstring>
#include <lz4.h>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <utility>
#include <zdict.h>
#include <zstd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ChunkPacking {

namespace {

// Level 3: about three times smaller for chat text (bench/RESULTS.md, "Compressors"); the hard
// level takes several times as long for a chunk and keeps it a fifth smaller again.
constexpr int Level = 3;
constexpr int HurriedLevel = 1;
constexpr int SpareLevel = 5;
constexpr int HardLevel = 9;
constexpr int HardHashLog = 18;
constexpr int ReferencedHashLog = 18;
constexpr int HurriedReferencedHashLog = 17;
constexpr int HardChainLog = 18;

struct FreeCompressor
{
    void operator()(ZSTD_CCtx *c) const { ZSTD_freeCCtx(c); }
};
struct FreeDecompressor
{
    void operator()(ZSTD_DCtx *d) const { ZSTD_freeDCtx(d); }
};

// Room for a chunk, plain or packed, kept by each thread from chunk to chunk.
class Scratch
{
public:
    char *take(std::size_t size)
    {
        if (m_capacity < size) {
            m_bytes.reset(new char[size]);
            m_capacity = size;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
};

// The compressed form, as it is made.
char *scratch(std::size_t size)
{
    thread_local Scratch packed;
    return packed.take(size);
}

void unpackLz4(const char *fast, std::uint32_t fastSize, char *out, std::uint32_t size)
{
    if (LZ4_decompress_safe(fast, out, int(fastSize), int(size)) != int(size))
        throw std::runtime_error("a kept chunk did not decompress whole");
}

// The first `head` bytes of a chunk packed without a reference, into `out`: the rest is not
// unpacked.
void unpackHead(const char *packed, std::uint32_t packedSize, Codec codec, char *out,
                std::uint32_t head, const std::string *dictionary)
{
    if (codec == Codec::Fast) {
        if (LZ4_decompress_safe_partial(packed, out, int(packedSize), int(head), int(head))
            < int(head))
            throw std::runtime_error("a kept chunk did not decompress whole");
        return;
    }
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
    if (dictionary)
        ZSTD_DCtx_refPrefix(context.get(), dictionary->data(), dictionary->size());
    ZSTD_outBuffer to {out, head, 0};
    ZSTD_inBuffer from {packed, packedSize, 0};
    while (to.pos < head) {
        const std::size_t made = to.pos;
        const std::size_t read = from.pos;
        const std::size_t left = ZSTD_decompressStream(context.get(), &to, &from);
        if (ZSTD_isError(left) || (left == 0 && to.pos < head)
            || (to.pos == made && from.pos == read))
            throw std::runtime_error("a kept chunk did not decompress whole");
    }
}

// What zstd reads before a chunk: its reference, else its store's dictionary, else nothing.
std::string_view prefixOf(std::string_view reference, const std::string *dictionary)
{
    if (!reference.empty())
        return reference;
    return dictionary ? std::string_view(*dictionary) : std::string_view();
}

// What was made in the scratch space, in memory of its own size.
Packed keep(const char *made, std::size_t size, Codec codec)
{
    Packed out {std::shared_ptr<char[]>(new char[size]), std::uint32_t(size), codec};
    Pages::takeNow(out.bytes.get(), size);
    std::memcpy(out.bytes.get(), made, size);
    return out;
}

} // namespace

void assemble(const Slices &slices, std::vector<char> &out)
{
    std::size_t size = 0;
    for (const Slice &slice : slices)
        size += slice.end - slice.begin;
    out.resize(size);
    char *to = out.data();
    thread_local Scratch plain;
    for (const Slice &slice : slices) {
        const char *from = slice.bytes.get();
        if (slice.packedSize > 0) {
            char *const whole = plain.take(slice.size);
            unpackHead(from, slice.packedSize, slice.codec, whole, slice.end,
                       slice.dictionary.get());
            from = whole;
        }
        std::memcpy(to, from + slice.begin, slice.end - slice.begin);
        to += slice.end - slice.begin;
    }
}

Packed pack(const char *bytes, std::uint32_t size, Codec codec, std::string_view reference,
            Effort effort, const Dictionary &dictionary)
{
    if (codec == Codec::Fast) {
        const int bound = LZ4_compressBound(int(size));
        char *const out = scratch(std::size_t(bound));
        const int packed = LZ4_compress_default(bytes, out, int(size), bound);
        if (packed <= 0)
            throw std::runtime_error("a chunk did not compress");
        return keep(out, std::size_t(packed), codec);
    }
    // One context a thread, kept: making one costs more than a chunk's compression.
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    ZSTD_CCtx *const c = context.get();
    ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
    const bool hurried = codec == Codec::Small && effort == Effort::Hurried;
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel,
                           codec == Codec::Hard          ? HardLevel
                               : hurried                 ? HurriedLevel
                               : effort == Effort::Spare ? SpareLevel
                                                         : Level);
    if (codec == Codec::Hard) {
        // The level's own tables (12 MiB for a chunk and its reference) would stay with each
        // worker; these take 2 MiB, and keep a chunk of the raw log within 0.1 % of its size.
        ZSTD_CCtx_setParameter(c, ZSTD_c_hashLog, HardHashLog);
        ZSTD_CCtx_setParameter(c, ZSTD_c_chainLog, HardChainLog);
    }
    // The prefix is for this chunk alone: a reset drops it. The levels' tables for the chunk and
    // its prefix would keep a tenth of the matches in it out of reach (level 1's, most of them).
    const std::string_view prefix = prefixOf(reference, dictionary.get());
    if (!prefix.empty()) {
        ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size());
        if (codec == Codec::Small)
            ZSTD_CCtx_setParameter(c, ZSTD_c_hashLog,
                                   hurried ? HurriedReferencedHashLog : ReferencedHashLog);
    }
    const std::size_t bound = ZSTD_compressBound(size);
    char *const out = scratch(bound);
    const std::size_t packed = ZSTD_compress2(c, out, bound, bytes, size);
    if (ZSTD_isError(packed))
        throw std::runtime_error(ZSTD_getErrorName(packed));
    Packed kept = keep(out, packed, codec);
    kept.referenced = !reference.empty();
    if (!kept.referenced)
        kept.dictionary = dictionary;
    return kept;
}

Packed repack(const Packed &packed, std::uint32_t size, std::string_view oldReference, Codec codec,
              std::string_view reference, const Dictionary &dictionary)
{
    thread_local Scratch plain;
    char *const bytes = plain.take(size);
    unpack(packed, bytes, size, oldReference);
    return pack(bytes, size, codec, reference, Effort::Usual, dictionary);
}

void unpack(const Packed &packed, char *out, std::uint32_t size, std::string_view reference)
{
    if (packed.referenced && reference.empty())
        throw std::logic_error("a chunk packed against a reference was read without it");
    unpack(packed.bytes.get(), packed.size, packed.codec, out, size,
           packed.referenced ? reference : std::string_view(), packed.dictionary.get());
}

void unpack(const char *packed, std::uint32_t packedSize, Codec codec, char *out,
            std::uint32_t size, std::string_view reference, const std::string *dictionary)
{
    if (codec == Codec::Fast) {
        unpackLz4(packed, packedSize, out, size);
        return;
    }
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    ZSTD_DCtx *const d = context.get();
    std::size_t made;
    const std::string_view prefix = prefixOf(reference, dictionary);
    if (!prefix.empty()) {
        ZSTD_DCtx_reset(d, ZSTD_reset_session_only);
        ZSTD_DCtx_refPrefix(d, prefix.data(), prefix.size());
    }
    made = ZSTD_decompressDCtx(d, out, size, packed, packedSize);
    if (ZSTD_isError(made) || made != size)
        throw std::runtime_error("a kept chunk did not decompress whole");
}

namespace {

std::mutex sharedMutex;
std::weak_ptr<Packer> sharedPacker;
std::atomic<int> jobsGiven = 0;
std::atomic<int> hardPackingHolds = 0;
std::atomic<std::chrono::steady_clock::rep> lastJobDone = 0;

} // namespace

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // Free pages within the heap go too, not only those at its top.
    malloc_trim(0);
#endif
    Pages::heap().trim();
}

Dictionary train(std::string_view text, std::size_t size)
{
    // In samples of a few KiB, as zstd's trainer takes them.
    constexpr std::size_t Sample = 4096;
    std::vector<std::size_t> sizes(text.size() / Sample, Sample);
    if (sizes.size() < 16)
        return {};
    std::string dictionary(size, '\0');
    const std::size_t made = ZDICT_trainFromBuffer(
        dictionary.data(), dictionary.size(), text.data(), sizes.data(), unsigned(sizes.size()));
    if (ZDICT_isError(made))
        return {};
    dictionary.resize(made);
    return std::make_shared<const std::string>(std::move(dictionary));
}

HardPackingHold::HardPackingHold()
{
    ++hardPackingHolds;
}

HardPackingHold::~HardPackingHold()
{
    --hardPackingHolds;
}

bool HardPackingHold::held()
{
    return hardPackingHolds.load() > 0;
}

Busy::Busy()
{
    ++jobsGiven;
}

Busy::~Busy()
{
    lastJobDone = std::chrono::steady_clock::now().time_since_epoch().count();
    --jobsGiven;
}

std::shared_ptr<Packer> Packer::shared(int workers)
{
    const std::lock_guard lock(sharedMutex);
    std::shared_ptr<Packer> packer = sharedPacker.lock();
    if (!packer) {
        packer = std::make_shared<Packer>(workers);
        sharedPacker = packer;
    }
    return packer;
}

int Packer::defaultWorkers()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(processors - 1, 1, MaxWorkers);
}

Packer::Packer(int workers)
    : m_pool(std::clamp(workers, 1, MaxWorkers), WorkerPool::Priority::Idle,
             WorkerPool::Ending::Detach)
{ }

std::optional<std::chrono::steady_clock::duration> workerIdleFor()
{
    std::shared_ptr<Packer> packer;
    {
        const std::lock_guard lock(sharedMutex);
        packer = sharedPacker.lock();
    }
    if (!packer)
        return std::chrono::steady_clock::duration::max();
    if (jobsGiven.load() > 0)
        return std::nullopt;
    if (const auto idle = packer->idleFor())
        return idle;
    using Clock = std::chrono::steady_clock;
    return Clock::now() - Clock::time_point(Clock::duration(lastJobDone.load()));
}

} // namespace ChunkPacking
