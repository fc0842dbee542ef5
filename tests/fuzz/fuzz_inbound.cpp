// libFuzzer target for the inbound path without widgets: arbitrary bytes, cut into arrivals,
// through the framer, the decoder and the parser. See README.md beside this file.

#include "chat/InboundStream.h"
#include "chat/LineFramer.h"
#include "chat/ServerLine.h"
#include "chat/StreamDecoder.h"
#include "chat/Windows1252.h"
#include "core/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, int line = __builtin_LINE())
{
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

bool within(QByteArrayView field, QByteArrayView line)
{
    return field.isEmpty()
        || (field.data() >= line.data()
            && field.data() + field.size() <= line.data() + line.size());
}

// What the framer must give for the whole stream: every piece up to an LF, its CR dropped,
// unless what is left is longer than the bound; and the unfinished rest.
struct Expected
{
    QList<QByteArray> lines;
    QByteArray rest;
};

Expected model(QByteArrayView stream, qsizetype bound)
{
    Expected e;
    qsizetype start = 0;
    for (qsizetype lf; (lf = stream.indexOf('\n', start)) >= 0; start = lf + 1) {
        QByteArrayView piece = stream.sliced(start, lf - start);
        const QByteArrayView line = piece.endsWith('\r') ? piece.chopped(1) : piece;
        if (line.size() <= bound)
            e.lines.append(line.toByteArray());
    }
    const QByteArrayView rest = stream.sliced(start);
    if (rest.size() - (rest.endsWith('\r') ? 1 : 0) <= bound)
        e.rest = rest.toByteArray();
    return e;
}

// What the raw log must show for complete lines, decoded without the decoder under test's
// own UTF-8 code: each character that Qt finds valid UTF-8 as UTF-8, every other byte as
// Windows-1252.
QString rawModel(QByteArrayView stream)
{
    const QByteArrayView lines = stream.first(stream.lastIndexOf('\n') + 1);
    QString text;
    for (qsizetype at = 0; at < lines.size();) {
        qsizetype length = 1;
        while (length <= 4 && at + length <= lines.size()
               && !lines.sliced(at, length).isValidUtf8())
            ++length;
        if (length > 4 || at + length > lines.size()) {
            const auto *stray = reinterpret_cast<const unsigned char *>(lines.data() + at);
            char16_t shown = 0;
            Windows1252::copy(stray, stray + 1, &shown);
            text += QChar(shown);
            at += 1;
        } else {
            text += Utf8::decode(lines.sliced(at, length));
            at += length;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the bound (small bounds exercise dropping), the next ones how the
    // rest is cut into arrivals.
    const qsizetype bound = data[0] % 64 == 0 ? LineFramer::DefaultMaxLine : data[0] % 64;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    LineFramer framer(bound);
    InboundStream inbound(bound);
    QList<QByteArray> lines;
    QString raw;
    // The same lines applied one by one, each looked at afresh: the stream, whatever arrivals
    // brought each line, must come to the same.
    InboundEffects reference;
    InboundStream lineByLine;
    InboundEffects effects;
    QByteArray transcript;
    QList<InboundEffects::RosterChange> roster;
    qsizetype at = 0;
    unsigned cut = data[0];
    while (at < stream.size()) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (cut >> 16) % 97, stream.size() - at);
        const QByteArrayView arrival = stream.sliced(at, length);
        at += length;

        framer.push(arrival, [&](QByteArrayView line) {
            lines.append(line.toByteArray());
            lineByLine.applyLine(line, reference);
            check(line.size() <= bound);
            if (const auto event = parseServerLine(line)) {
                check(within(event->nameField, line));
                check(within(event->text, line));
            }
        });
        // The bound, and a CR whose LF may follow.
        check(framer.pending().size() <= bound + 1);

        // As the window does: one set of effects, filled arrival after arrival.
        inbound.push(arrival, effects);
        check(inbound.framer().pending().size() <= bound + 1);
        raw += Utf8::decode(effects.raw);
        transcript += effects.transcript;
        roster += effects.roster;
        check(transcript == reference.transcript);
        check(roster == reference.roster);
    }
    // Every byte reaches the raw log: one UTF-16 unit at most per byte, one at least per three.
    raw += inbound.reset();
    check(raw.size() <= stream.size() && raw.size() * 3 >= stream.size());
    // Arriving at once, complete lines read exactly as each on its own.
    StreamDecoder whole;
    QString wholeRaw = whole.push(stream);
    check(wholeRaw.startsWith(rawModel(stream)));
    // And the raw log reads the same however the stream was cut into arrivals.
    check(raw == wholeRaw + whole.flush());
    const Expected expected = model(stream, bound);
    check(lines == expected.lines);
    check(framer.isDiscarding() || framer.pending() == expected.rest);
    return 0;
}
