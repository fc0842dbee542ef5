#pragma once

#include "chat/InboundStream.h"

#include <QString>

class QPlainTextEdit;

// Writing the read-only boxes. Every write is one edit at the end of the document, so the cost
// of a write does not grow with what the box already holds.
namespace TextBoxes {

inline constexpr QStringView RosterHeader = u"Roomlist";

// Appends the text and leaves the caret at the end, so the box shows its end.
void append(QPlainTextEdit *box, const QString &text);

void moveCaretToEnd(QPlainTextEdit *box);

// The raw log takes whatever the server sends, lines without end included. A box lays out a
// whole line each time it grows, so one endless line would freeze the window: the raw log
// shows such a run in pieces of RawRun characters, each on a line of its own. No character is
// dropped.
inline constexpr qsizetype RawRun = 1024;
void appendRaw(QPlainTextEdit *box, const QString &text);

// The text with a line end put in wherever a run without one would pass `maxRun` characters;
// `run` is the length of the run the text continues.
QString breakLongRuns(const QString &text, qsizetype run, qsizetype maxRun);

// The user list: the header on its own line, then one entry per line.
void applyRoster(QPlainTextEdit *box, const QList<InboundEffects::RosterChange> &changes);

} // namespace TextBoxes
