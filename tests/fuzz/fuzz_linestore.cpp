// libFuzzer target for the store behind the transcript and the raw log: arbitrary text, cut into
// appends of any size, in chunks of a few bytes to a few hundred, kept plain or packed (small or
// fast as they fill, or by the worker), as text and as UTF-8 in turn; the same appends also as the
// raw log cuts them into rows. Read back in order and out of order, so that packed chunks are
// unpacked again and again. See README.md beside this file.

#include "app/RawLines.h"
#include "chat/ShownText.h"
#include "logview/LineStore.h"

#include <QStringList>
#include <QTextBoundaryFinder>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the chunk size, the second the largest append; the rest is text, two
    // bytes a code unit, with LF common and surrogates only in pairs, as a decoder gives them.
    const qsizetype chunkSize = 4 + data[0] * 2;
    const qsizetype maxPiece = 1 + data[1] % 64;
    QString text;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (data[i + 1] == 0)
            unit = data[i] < 32 ? u'\n' : char16_t(data[i] & 0x7F);
        if (QChar::isHighSurrogate(unit)) {
            text += QChar(unit);
            text += QChar(char16_t(0xDC00 + data[i] % 0x400));
            continue;
        }
        text += QChar::isLowSurrogate(unit) ? QChar(u'?') : QChar(unit);
    }

    // The same pieces also go through the raw log's marks into a store of its own with short
    // rows, as the raw log writes them.
    const qsizetype rowLength = 1 + data[1] % 7;
    const LineStore::Packing packings[]
        = {LineStore::Packing::Never, LineStore::Packing::AtOnce, LineStore::Packing::InBackground,
           LineStore::Packing::FastAtOnce};
    LineStore store(chunkSize, packings[data[1] >> 6]);
    LineStore rows(chunkSize, LineStore::Packing::InBackground, rowLength);
    QByteArray rowsText;
    QList<qsizetype> starts = {0}; // where the lines written so far start
    for (qsizetype at = 0, n = 0; at < text.size(); ++n) {
        qsizetype piece = qMin<qsizetype>(1 + (n * 7 + data[0]) % maxPiece, text.size() - at);
        // Appends are whole characters, and (as the decoder holds a CR back until the next
        // arrival) a CR LF is never cut.
        while (at + piece < text.size()
               && (text.at(at + piece - 1).isHighSurrogate() || text.at(at + piece - 1) == u'\r'))
            ++piece;
        // As text, and as the UTF-8 that the inbound path gives, in turn.
        const QStringView part = QStringView(text).sliced(at, piece);
        if (n % 2)
            store.appendUtf8(part.toUtf8());
        else
            store.append(part);
        TextBoxes::rawLines(part.toUtf8(), rowsText);
        rows.appendUtf8(rowsText);
        for (qsizetype k = 0; k < part.size(); ++k) {
            if (part[k] == u'\n')
                starts.append(at + k + 1);
        }
        at += piece;
        // Read while written, as a view does: the last lines, and one further back.
        const qsizetype count = starts.size();
        check(store.lineCount() == count);
        for (const qsizetype i :
             {count - 1, qMax<qsizetype>(0, count - 1 - n % 3), (n * 31 + data[0]) % count}) {
            const qsizetype end = i + 1 < count ? starts[i + 1] - 1 : at;
            check(store.line(i) == QStringView(text).sliced(starts[i], end - starts[i]));
        }
    }

    // Rows break only between characters, and add nothing: the text reads as the raw log's
    // marks make it, every character kept, none split; places and offsets go across rows as
    // across the text.
    const QString kept = rows.text();
    check(kept == TextBoxes::rawLines(text));
    check(kept.isValidUtf16());
    check(rows.size() == kept.size());
    check(rows.utf8(0, 0, rows.lineCount() - 1, rows.lineLength(rows.lineCount() - 1))
          == kept.toUtf8());
    // Only a CR LF or an LF ends a line, as an LF; the rest the same characters, each that
    // would end a line or draw nothing shown as its mark.
    QString lfEnded = text;
    lfEnded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString plain;
    for (qsizetype i = 0; i < lfEnded.size(); ++i) {
        const bool pair = lfEnded.at(i).isHighSurrogate() && i + 1 < lfEnded.size()
            && lfEnded.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(lfEnded.at(i), lfEnded.at(i + 1))
                                : lfEnded.at(i).unicode();
        const char16_t mark = c == u'\n' ? 0 : ShownText::rawStandIn(c);
        if (mark)
            plain += QChar(mark);
        else
            plain += QStringView(lfEnded).sliced(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
    check(kept == plain);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, kept);
    qsizetype lineEnds = 0;
    for (qsizetype i = 0; i < rows.lineCount(); ++i) {
        const qsizetype length = rows.lineLength(i);
        const qsizetype start = rows.offsetOf(i, 0);
        // Where two rows meet is the start of the later one.
        const bool continued = i + 1 < rows.lineCount() && rows.continues(i + 1);
        check(rows.positionOf(start + length)
              == (continued ? std::pair(i + 1, qsizetype(0)) : std::pair(i, length)));
        check(rows.positionOf(start) == std::pair(i, qsizetype(0)));
        check(rows.line(i) == kept.mid(start, length));
        if (!rows.continues(i)) {
            check(i == 0 || kept.at(start - 1) == u'\n');
            ++lineEnds;
            continue;
        }
        // A row break: after a row longer than a row's length, and between two clusters unless
        // the row is twice that.
        const qsizetype before = rows.lineLength(i - 1);
        check(before >= rowLength);
        clusters.setPosition(start);
        check(clusters.isAtBoundary() || before >= 2 * rowLength);
        check(before <= 2 * rowLength + 1);
    }
    check(lineEnds == kept.count(u'\n') + 1);

    check(store.text() == text);
    check(store.size() == text.size());
    check(store.utf8Size() == text.toUtf8().size());
    const QStringList lines = text.split(u'\n');
    check(store.lineCount() == lines.size());
    qsizetype offset = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        check(store.line(i) == lines[i]);
        check(store.lineLength(i) == lines[i].size());
        for (const qsizetype column : {qsizetype(0), lines[i].size() / 2, lines[i].size()}) {
            check(store.offsetOf(i, column) == offset + column);
            const auto [line, at] = store.positionOf(offset + column);
            check(line == i && at == column);
        }
        const qsizetype later = qMin(i + 3, lines.size() - 1);
        const qsizetype end = store.offsetOf(later, lines[later].size());
        check(store.text(i, 0, later, lines[later].size()) == text.mid(offset, end - offset));
        offset += lines[i].size() + 1;
    }
    // Out of order, from the end back, with a stride: each read may open another chunk.
    store.finishPacking();
    for (qsizetype i = lines.size() - 1; i >= 0; i -= 1 + data[0] % 5)
        check(store.line(i) == lines[i] && store.lineLength(i) == lines[i].size());
    check(store.utf8(0, 0, lines.size() - 1, lines.constLast().size()) == text.toUtf8());
    return 0;
}
