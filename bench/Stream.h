#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A realistic server stream: talk, emotes, whispers and notices from 500 users, now and then an
// 8-bit or UTF-8 word, with joins and leaves if asked.
struct Stream
{
    QByteArray bytes;
    QString transcript; // what the transcript shows for it
    qsizetype lines = 0;
};

// The kinds of server line the streams are made of, and one such line (without its CR LF);
// `text` is left out of joins and leaves.
enum class LineKind { Talk, Emote, Whisper, Info, Join, Leave };
QByteArray serverLine(LineKind kind, const QByteArray &user, const QByteArray &flags,
                      const QByteArray &text);
// Adds the line to the stream, and what the transcript shows for it; true when it shows a line.
bool addLine(Stream &s, const QByteArray &line);

// At least `minBytes` bytes or `lineCount` lines; with `withRoster` also joins and leaves,
// which show in the user list, not the transcript.
Stream makeStream(qsizetype minBytes, qsizetype lineCount, bool withRoster);

// What the raw log shows for the stream's bytes: each line decoded on its own, joined by LF.
QString rawLogText(const QByteArray &bytes);

// The stream cut as a network cuts it: mostly small arrivals, some large, 1 byte to 64 KiB.
QList<QByteArrayView> randomArrivals(const QByteArray &bytes);
