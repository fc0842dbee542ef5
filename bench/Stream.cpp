#include "Stream.h"

#include "chat/InboundStream.h"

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
    if (rng.bounded(20) == 0)
        t += " caf\xe9"; // now and then a legacy 8-bit line
    else if (rng.bounded(20) == 0)
        t += " gr\xc3\xbc\xc3\x9f"; // and some UTF-8
    return t;
}

} // namespace

Stream makeStream(qsizetype minBytes, qsizetype lineCount, bool withRoster)
{
    QRandomGenerator rng(6112);
    Stream s;
    while ((minBytes > 0 && s.bytes.size() < minBytes) || (lineCount > 0 && s.lines < lineCount)) {
        const QByteArray user = "user" + QByteArray::number(rng.bounded(500));
        const QByteArray flags = rng.bounded(10) ? "0010" : "0012";
        const int kind = rng.bounded(withRoster ? 12 : 10);
        const QByteArray t = text(rng);
        QByteArray line;
        if (kind < 6)
            line = "1005 TALK " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 8)
            line = "1023 EMOTE " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 9)
            line = "1004 WHISPER " + user + ' ' + flags + " \"" + t + '"';
        else if (kind < 10)
            line = "1018 INFO \"" + t + '"';
        else if (kind < 11)
            line = "1002 JOIN " + user + ' ' + flags + " [CHAT]";
        else
            line = "1003 LEAVE " + user + ' ' + flags;
        s.bytes += line + "\r\n";
        InboundEffects effects;
        InboundStream::applyLine(line, effects);
        s.transcript += effects.transcript;
        ++s.lines;
    }
    return s;
}

QList<QByteArrayView> randomArrivals(const QByteArray &bytes)
{
    QRandomGenerator rng(42);
    QList<QByteArrayView> arrivals;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Mostly small arrivals, some large: 1 byte to 64 KiB, spread over orders of magnitude.
        const int bits = rng.bounded(17);
        const qsizetype size = qMin<qsizetype>(1 + rng.bounded(1 << bits), bytes.size() - at);
        arrivals.append(QByteArrayView(bytes).sliced(at, size));
        at += size;
    }
    return arrivals;
}
