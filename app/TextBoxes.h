#pragma once

#include "RawLines.h"
#include "chat/InboundStream.h"

#include <QHash>
#include <QString>
#include <QTextBlock>

class QTextCursor;

class QPlainTextEdit;
class LogView;

// Writing the read-only boxes: the transcript and the raw log only grow at their end, and the
// user list changes one line at a time.
namespace TextBoxes {

inline constexpr QStringView RosterHeader = u"Roomlist";

// Appends the text and leaves the caret at the end, so the box shows its end.
void append(LogView *box, QStringView text);
// The same with valid UTF-8, as the inbound path gives it.
void appendUtf8(LogView *box, QByteArrayView text);

void moveCaretToEnd(LogView *box);

// Writes the raw log.
class RawLog
{
public:
    explicit RawLog(LogView *box)
        : m_box(box)
    { }

    // The text as the inbound path gives it, valid UTF-8.
    void appendUtf8(QByteArrayView text);
    void append(QStringView text);

private:
    LogView *m_box;
    QByteArray m_lines;
};

// The user list box: the header on its own line, then one entry per line. A user is listed
// once, however often the server says that they are there; entries are found by the name as it
// was sent, and shown with the transcript's stand-ins. Each listed entry's line is kept
// beside the box, so that neither a join nor a leave reads the box: in a channel of thousands
// either costs the same as in a channel of two.
class UserList
{
public:
    explicit UserList(QPlainTextEdit *box);

    void apply(const QList<InboundEffects::RosterChange> &changes);

private:
    static void remove(QTextCursor &cursor, const QTextBlock &block);

    QPlainTextEdit *m_box;
    QHash<QString, QTextBlock> m_entries;
};

} // namespace TextBoxes
