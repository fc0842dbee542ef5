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

// The user list: the header on its own line, then one entry per line.
void applyRoster(QPlainTextEdit *box, const QList<InboundEffects::RosterChange> &changes);

} // namespace TextBoxes
