/*
 * Builds repeatable server traffic for the benchmarks, together with the text the transcript
 * should show for it. makeStream() draws each line's parts from a generator with a fixed seed, so
 * the same arguments give the same stream, and passes the line to addLine(), which appends its
 * bytes and runs it through InboundStream to extend the transcript. rawLogText() and
 * randomArrivals() then work on finished bytes.
 */
#include "Stream.h"

#include "chat/InboundStream.h"
#include "chat/TextDecoder.h"
#include "core/Utf8.h"

#include <QRandomGenerator>

namespace {

QByteArray word(QRandomGenerator &rng)
{
    static const char *const words[]
        = {"hi",     "the",  "game",  "anyone", "lol",  "brb",  "gg",   "map",  "ok",
           "\"ha\"", "team", "later", "what",   "when", "rush", "fast", "well", "sure"};
    return words[rng.bounded(int(std::size(words)))];
}

QByteArray text(QRandomGenerator &rng)
{
    QByteArray t;
    const int count = 2 + rng.bounded(12);
    for (int i = 0; i < count; ++i) {
        if (i)
            t += ' ';
        t += word(rng);
    }
    // The second draw is made only when the first fails, so a line gets at most one of the two
    // endings.
    if (rng.bounded(20) == 0)
        t += " caf\xe9"; // now and then a legacy 8-bit line
    else if (rng.bounded(20) == 0)
        t += " gr\xc3\xbc\xc3\x9f"; // and some UTF-8
    return t;
}

} // namespace

QByteArray serverLine(LineKind kind, const QByteArray &user, const QByteArray &flags,
                      const QByteArray &text)
{
    switch (kind) {
    case LineKind::Talk:
        return "1005 TALK " + user + ' ' + flags + " \"" + text + '"';
    case LineKind::Emote:
        return "1023 EMOTE " + user + ' ' + flags + " \"" + text + '"';
    case LineKind::Whisper:
        return "1004 WHISPER " + user + ' ' + flags + " \"" + text + '"';
    case LineKind::Info:
        return "1018 INFO \"" + text + '"';
    case LineKind::Join:
        return "1002 JOIN " + user + ' ' + flags + " [CHAT]";
    case LineKind::Leave:
        return "1003 LEAVE " + user + ' ' + flags;
    }
    return {};
}

bool addLine(Stream &s, const QByteArray &line)
{
    s.bytes += line + "\r\n";
    InboundEffects effects;
    // A new InboundStream for each line: nothing carries over from the line before.
    InboundStream().applyLine(line, effects);
    s.transcript += Utf8::decode(effects.transcript);
    return !effects.transcript.isEmpty();
}

Stream makeStream(qsizetype minBytes, qsizetype lineCount, bool withRoster)
{
    QRandomGenerator rng(6112);
    Stream s;
    // A limit of zero is off. With both above zero the loop runs until both are reached.
    while ((minBytes > 0 && s.bytes.size() < minBytes) || (lineCount > 0 && s.lines < lineCount)) {
        const QByteArray user = "user" + QByteArray::number(rng.bounded(500));
        const QByteArray flags = rng.bounded(10) ? "0010" : "0012";
        // Draws 0 to 9, or 0 to 11 with the roster, so Join and Leave must stay the last two of
        // `kinds`.
        const int kind = rng.bounded(withRoster ? 12 : 10);
        const QByteArray t = text(rng);
        const LineKind kinds[]
            = {LineKind::Talk,    LineKind::Talk, LineKind::Talk,  LineKind::Talk,
               LineKind::Talk,    LineKind::Talk, LineKind::Emote, LineKind::Emote,
               LineKind::Whisper, LineKind::Info, LineKind::Join,  LineKind::Leave};
        addLine(s, serverLine(kinds[kind], user, flags, t));
        ++s.lines;
    }
    return s;
}

QString rawLogText(const QByteArray &bytes)
{
    QString raw;
    // Bytes after the last CR LF are left out.
    for (qsizetype at = 0, end; (end = bytes.indexOf("\r\n", at)) >= 0; at = end + 2)
        raw += TextDecoder::decodeLine(QByteArrayView(bytes).sliced(at, end - at)) + u'\n';
    return raw;
}

QList<QByteArrayView> randomArrivals(const QByteArray &bytes)
{
    QRandomGenerator rng(42);
    QList<QByteArrayView> arrivals;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Mostly small arrivals, some large: 1 byte to 64 KiB, spread over orders of magnitude.
        const int bits = rng.bounded(17);
        // With bits at 3 the size is 1 to 8, at 16 it is 1 to 65,536; the last arrival is cut to
        // what remains. The views point into `bytes`, which must outlive them.
        const qsizetype size = qMin<qsizetype>(1 + rng.bounded(1 << bits), bytes.size() - at);
        arrivals.append(QByteArrayView(bytes).sliced(at, size));
        at += size;
    }
    return arrivals;
}
