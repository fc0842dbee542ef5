/*
 * Times the making of the raw log's rows, and two searches for the bytes that may start a mark,
 * over one stream. The arrivals are decoded beforehand, so that cost is in none of the figures;
 * the three pieces then run in turn on the pinned processor.
 */
#include "RawRows.h"

#include "Measure.h"
#include "Stream.h"
#include "app/RawLines.h"
#include "chat/StreamDecoder.h"

#include <algorithm>
#include <benchmark/benchmark.h>

RawRowsFigures measureRawRows()
{
    const Stream s = makeStream(10 * 1000 * 1000, 0, true);
    QList<QByteArray> arrivals;
    StreamDecoder decoder;
    for (const QByteArrayView a : randomArrivals(s.bytes)) {
        QByteArray text;
        decoder.push(a, text);
        arrivals.append(text);
    }
    // All three pieces add to this count, which DoNotOptimize takes at the end, so the compiler
    // cannot drop their work.
    qsizetype sink = 0;
    const auto rowsOnce = [&] {
        QByteArray rows;
        for (const QByteArray &a : std::as_const(arrivals))
            sink += TextBoxes::rawLines(a, rows);
    };
    // From each byte found to the next, as the rows go: past a CR LF at once, else past the byte.
    const auto scan = [&sink, &arrivals](auto next) {
        for (const QByteArray &a : std::as_const(arrivals)) {
            const char *const end = a.constData() + a.size();
            for (const char *p = a.constData(); (p = next(p, end)) < end;) {
                // A CR that is the arrival's last byte has no p[1] to look at, so the step is 1.
                p += *p == '\r' && end - p > 1 && p[1] == '\n' ? 2 : 1;
                ++sink;
            }
        }
    };
    const auto scanOnce = [&scan] { scan(TextBoxes::nextMarkStart); };
    const auto simpleScanOnce = [&scan] {
        scan([](const char *p, const char *end) {
            return std::find_if(p, end, [](char b) {
                return TextBoxes::mayStartMark(static_cast<unsigned char>(b));
            });
        });
    };
    const OneProcessor pinned;
    const QList<double> best = quickest(20, {rowsOnce, scanOnce, simpleScanOnce});
    benchmark::DoNotOptimize(sink);
    return {s.bytes.size() / 1e6, best[0], best[1], best[2]};
}
