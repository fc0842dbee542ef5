#pragma once

#include "RawLines.h"
#include "chat/InboundStream.h"
#include "core/FrameClock.h"

#include <QHash>
#include <QString>
#include <list>

class LogView;

// Writing the read-only boxes: the transcript and the raw log only grow at their end; the user
// list grows at its end, and is written anew when a user it shows leaves or the channel changes.
namespace TextBoxes {

inline constexpr QStringView RosterHeader = u"Roomlist";

// Appends the text and leaves the caret at the end, so the box shows its end.
void append(LogView *box, QStringView text);
// The same with valid UTF-8, as the inbound path gives it (with its longest line in bytes when
// known: LineStore::appendUtf8).
void appendUtf8(LogView *box, QByteArrayView text, qsizetype longestLine = -1);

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
    // The connection ended: what it left held back (the start of a split character, a CR whose
    // LF never came) is written, and the line it left unfinished ends there, so that the next
    // connection's first bytes start a line of their own.
    void endConnection(QStringView heldBack);

private:
    LogView *m_box;
    QByteArray m_lines;
    bool m_lineOpen = false; // the box's last line has text and no line end
};

// The user list: the heading on its own line, then one entry per line. A user is listed once,
// however often the server says that they are there; entries are found by the name as it was
// sent, and shown with the transcript's stand-ins. The list's truth is kept here, and the box
// shows it once a frame, with the net change of that frame: joins are added at its end, and a
// frame in which a listed user left writes the list anew. A user who joins and leaves within a
// frame never shows. A frame of joins costs the box what they add, however long the list; a
// frame with a leave costs it the whole list, once however many left.
class UserList
{
public:
    explicit UserList(LogView *box);

    void apply(const QList<InboundEffects::RosterChange> &changes);
    // Shows what came since the last frame now (the next frame does it otherwise).
    void show();
    // Whether something came that the box does not show yet.
    bool pending() const { return m_frame.isWaiting(); }

private:
    struct Entry
    {
        QByteArray shown; // as the box keeps it, UTF-8
        qsizetype length; // in the box's text, its line end included
        bool listed = true; // false once the user left, until the box no longer shows it
        bool inBox = false;
    };
    using Entries = std::list<Entry>;

    void add(const QString &entry);
    void remove(const QString &entry);
    void reset();
    void writeAnew();

    LogView *m_box;
    Entries m_entries; // in the box's order; those not in the box yet at the end
    QHash<QString, Entries::iterator> m_listed; // by the name field as it was sent
    Entries::iterator m_firstNew; // the first entry not in the box, or the end
    // The heading's line end: it comes with the first join, and stays until a new channel.
    bool m_lineBreak = false;
    bool m_breakInBox = false;
    bool m_someoneLeft = false; // a user the box lists left
    bool m_newChannel = false;
    QByteArray m_text; // what is written to the box, kept for the next frame
    FrameClock::Frame m_frame;
};

} // namespace TextBoxes
