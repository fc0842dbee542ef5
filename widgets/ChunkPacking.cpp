#include "ChunkPacking.h"

#include <QThreadPool>
#include <cstring>
#include <stdexcept>
#include <zstd.h>

namespace ChunkPacking {

namespace {

// Level 3: about three times smaller for chat text, at a speed the worker keeps up with in a
// flood of chat (bench/RESULTS.md, "Compressors"); level 1 when chunks come faster still.
constexpr int Level = 3;
constexpr int HurriedLevel = -2;

struct FreeCompressor
{
    void operator()(ZSTD_CCtx *c) const { ZSTD_freeCCtx(c); }
};
struct FreeDecompressor
{
    void operator()(ZSTD_DCtx *d) const { ZSTD_freeDCtx(d); }
};

} // namespace

Packed pack(const char *bytes, std::uint32_t size, bool hurry)
{
    // One context a thread, kept: making one costs more than a chunk's compression.
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    thread_local std::unique_ptr<char[]> scratch;
    thread_local std::size_t scratchSize = 0;
    const std::size_t bound = ZSTD_compressBound(size);
    if (scratchSize < bound) {
        scratch.reset(new char[bound]);
        scratchSize = bound;
    }
    const std::size_t packed = ZSTD_compressCCtx(context.get(), scratch.get(), bound, bytes, size,
                                                 hurry ? HurriedLevel : Level);
    if (ZSTD_isError(packed))
        throw std::runtime_error(ZSTD_getErrorName(packed));
    Packed out {std::make_unique_for_overwrite<char[]>(packed), std::uint32_t(packed)};
    std::memcpy(out.bytes.get(), scratch.get(), packed);
    return out;
}

void unpack(const Packed &packed, char *out, std::uint32_t size)
{
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    const std::size_t made
        = ZSTD_decompressDCtx(context.get(), out, size, packed.bytes.get(), packed.size);
    if (ZSTD_isError(made) || made != size)
        throw std::runtime_error("a kept chunk did not decompress whole");
}

QThreadPool &worker()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

void startWorker()
{
    // The pool makes its thread here, in start(); waiting for the pool would end the thread.
    static const bool started = [] {
        worker().start([] {});
        return true;
    }();
    Q_UNUSED(started);
}

} // namespace ChunkPacking
