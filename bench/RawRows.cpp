/*
 * Turns a generated stream into decoded arrivals and times three passes over them: building the
 * raw log's rows, and the test for marks in its two forms. Decoding and line splitting are done
 * before the clock starts, so no pass pays for them.
 */
#include "RawRows.h"

#include "Measure.h"
#include "Stream.h"
#include "app/RawLines.h"
#include "chat/StreamDecoder.h"
#include "chat/TextDecoder.h"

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
    // Every line as the rows look at it: up to its LF.
    QList<QByteArrayView> lines;
    // The views point into the arrivals' own bytes, so `arrivals` must stay unchanged from here
    // on. "ab\ncd" gives "ab" and "cd"; a final LF adds no empty line.
    for (const QByteArray &a : std::as_const(arrivals)) {
        for (qsizetype at = 0, lf; at < a.size(); at = lf + 1) {
            lf = a.indexOf('\n', at);
            if (lf < 0)
                lf = a.size();
            lines.append(QByteArrayView(a).sliced(at, lf - at));
        }
    }
    // The passes add to this and DoNotOptimize takes it at the end; otherwise the compiler could
    // drop the scans, whose results nothing else uses.
    qsizetype sink = 0;
    const auto rowsOnce = [&] {
        QByteArray out;
        for (const QByteArray &a : std::as_const(arrivals)) {
            TextBoxes::rawLines(a, out);
            sink += out.size();
        }
    };
    const auto scanOnce = [&] {
        for (const QByteArrayView line : std::as_const(lines))
            sink += TextBoxes::holdsMarkStarts(line.data(), line.size());
    };
    const auto simpleScanOnce = [&] {
        for (const QByteArrayView line : std::as_const(lines))
            sink += std::any_of(line.begin(), line.end(), [](char b) {
                return TextBoxes::mayStartMark(static_cast<unsigned char>(b));
            });
    };
    const OneProcessor pinned;
    // 1e9 s is longer than a real pass, so the first round's times replace it.
    RawRowsFigures f {s.bytes.size() / 1e6, 1e9, 1e9, 1e9};
    for (int i = 0; i < 20; ++i) {
        f.rowsSeconds = qMin(f.rowsSeconds, seconds(rowsOnce));
        f.scanSeconds = qMin(f.scanSeconds, seconds(scanOnce));
        f.simpleScanSeconds = qMin(f.simpleScanSeconds, seconds(simpleScanOnce));
    }
    benchmark::DoNotOptimize(sink);
    return f;
}
