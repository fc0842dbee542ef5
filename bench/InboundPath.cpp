/*
 * Times three ways of going through the same randomly cut stream: the full InboundStream parse, a
 * bare scan for newlines as the floor, and a plain conversion from UTF-8. The best time of each is
 * returned with the stream's size, line count and number of arrivals.
 */
#include "InboundPath.h"

#include "Measure.h"
#include "RealisticStream.h"
#include "Stream.h"
#include "chat/InboundStream.h"

#include <benchmark/benchmark.h>
#include <cstring>

ThroughputFigures measureThroughput(bool realistic)
{
    const Stream s
        = realistic ? makeRealisticStream(100000) : makeStream(10 * 1000 * 1000, 0, true);
    const QList<QByteArrayView> arrivals = randomArrivals(s.bytes);
    qsizetype sink = 0;
    const auto parseOnce = [&] {
        // As the window does: one set of effects, filled arrival after arrival.
        InboundStream stream;
        InboundEffects e;
        for (QByteArrayView a : arrivals) {
            stream.push(a, e);
            sink += e.raw.size() + e.transcript.size() + e.roster.size();
        }
    };
    const auto floorOnce = [&] {
        qsizetype pending = 0;
        for (QByteArrayView a : arrivals) {
            const char *p = a.data();
            const char *end = p + a.size();
            while (const void *lf = std::memchr(p, '\n', end - p)) {
                // A line cut between arrivals is counted whole through pending: "ab\ncd" then
                // "e\n" adds 2, then 2 + 1 = 3.
                sink += pending + (static_cast<const char *>(lf) - p);
                pending = 0;
                p = static_cast<const char *>(lf) + 1;
            }
            pending += end - p;
        }
    };
    const auto convertOnce = [&] {
        for (QByteArrayView a : arrivals)
            sink += QString::fromUtf8(a).size();
    };
    const OneProcessor pinned;
    const QList<double> best = quickest(20, {parseOnce, floorOnce, convertOnce});
    // Sink is the sole result of the passes; using it here keeps the compiler from dropping their
    // work.
    benchmark::DoNotOptimize(sink);
    return {s.bytes.size() / 1e6, s.lines, arrivals.size(), best[0], best[1], best[2]};
}
