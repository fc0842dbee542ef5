#pragma once

#include "chat/InboundStream.h"

#include <QSet>
#include <QString>

class QTextCursor;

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
//
// A box also keeps a paragraph record, several times a short line's size, for each of its
// paragraphs, and the raw log holds every line the server sends. So it keeps its lines in
// paragraphs of about RawParagraph characters: a line end inside a paragraph is a line
// separator (U+2028), which the box shows, copies and gives back as a line end all the same.
// A box lays out the paragraph it adds to anew, so the line end that closes a piece of text
// also closes the paragraph: a server that sends a line (or a byte) at a time does not make
// each arrival lay out a whole paragraph.
inline constexpr qsizetype RawRun = 1024;
inline constexpr qsizetype RawParagraph = 512;
void appendRaw(QPlainTextEdit *box, const QString &text);

// Where text added to the raw log continues: the length of its last paragraph, and of the run
// since its last line end, and whether that run holds a direction control.
struct RawPosition
{
    qsizetype paragraph = 0;
    qsizetype run = 0;
    bool direction = false;
};

// The text as the raw log keeps it after `at`: every line end (CR LF, LF, CR, U+2028 or
// U+2029), and a break after every `maxRun` characters without one, becomes a line separator,
// or an LF that ends the paragraph once the paragraph has reached `paragraphSize` characters,
// when the line end is the text's last character, or when the line holds a direction control:
// direction embeddings and overrides reach across line separators, never across paragraphs.
QString rawLines(QStringView text, RawPosition at, qsizetype maxRun = RawRun,
                 qsizetype paragraphSize = RawParagraph);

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
