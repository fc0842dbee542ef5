#pragma once

#include "chat/InboundStream.h"

#include <QSet>
#include <QString>

class QTextCursor;

class QPlainTextEdit;
class LogView;

// Writing the read-only boxes. Every write is one edit at the end of the document, so the cost
// of a write does not grow with what the box already holds.
namespace TextBoxes {

inline constexpr QStringView RosterHeader = u"Roomlist";

// Appends the text and leaves the caret at the end, so the box shows its end.
void append(LogView *box, QStringView text);

void moveCaretToEnd(LogView *box);

// The raw log takes whatever the server sends, lines without end included. A line is laid out
// whole when it shows, so one endless line would freeze the window: the raw log shows such a
// run in pieces of RawRun characters, each on a line of its own. No character is dropped.
inline constexpr qsizetype RawRun = 1024;

// The text as the raw log keeps it after a run of `run` characters since its last line end:
// every line end (CR LF, LF, CR, U+2028 or U+2029), and a break after every `maxRun`
// characters without one, becomes an LF. The second form writes into `out`, whose memory is
// kept from one arrival to the next.
QString rawLines(QStringView text, qsizetype run, qsizetype maxRun = RawRun);
void rawLines(QStringView text, qsizetype run, QString &out, qsizetype maxRun = RawRun);

// Writes the raw log.
class RawLog
{
public:
    explicit RawLog(LogView *box)
        : m_box(box)
    { }

    void append(QStringView text);

private:
    LogView *m_box;
    QString m_lines;
};

// The user list box: the header on its own line, then one entry per line. A user is listed
// once, however often the server says that they are there; which users are listed is kept
// beside the box, so that a join in a channel of thousands does not read the whole box.
class UserList
{
public:
    explicit UserList(QPlainTextEdit *box);

    void apply(const QList<InboundEffects::RosterChange> &changes);

private:
    static void add(QTextCursor &cursor, const QString &entry);
    void remove(QTextCursor &cursor, const QString &entry);

    QPlainTextEdit *m_box;
    QSet<QString> m_listed;
};

} // namespace TextBoxes
