#include "TextBoxes.h"

#include "chat/ShownText.h"
#include "logview/DisplayMarks.h"
#include "logview/LogView.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace TextBoxes {

// The direction controls the window adds to what it shows are marked as the log view shows them
// and leaves them out of copies.
static_assert(ShownText::AddedIsolate == DisplayMarks::Isolate
              && ShownText::AddedPopIsolate == DisplayMarks::PopIsolate
              && ShownText::AddedPopFormatting == DisplayMarks::PopFormatting);

void append(LogView *box, QStringView text)
{
    box->append(text);
    moveCaretToEnd(box);
}

void appendUtf8(LogView *box, QByteArrayView text)
{
    box->appendUtf8(text);
    moveCaretToEnd(box);
}

void moveCaretToEnd(LogView *box)
{
    box->moveCaretToEnd();
}

void RawLog::appendUtf8(QByteArrayView text)
{
    rawLines(text, m_lines);
    TextBoxes::appendUtf8(m_box, m_lines);
}

void RawLog::append(QStringView text)
{
    appendUtf8(text.toUtf8());
}

UserList::UserList(QPlainTextEdit *box)
    : m_box(box)
{
    // A name has no spaces: one wider than the box breaks anywhere, in time as its length (a
    // word boundary looked for where none comes costs the square of its length).
    m_box->setWordWrapMode(QTextOption::WrapAnywhere);
    m_box->setPlainText(RosterHeader.toString());
}

void UserList::apply(const QList<InboundEffects::RosterChange> &changes)
{
    using Kind = InboundEffects::RosterChange::Kind;
    if (changes.isEmpty())
        return;
    QTextCursor cursor(m_box->document());
    cursor.beginEditBlock();
    // Users who join one after another are written in one insertion, and their lines found
    // after it.
    QStringList joining;
    QString joined;
    const auto writeJoined = [&] {
        if (joining.isEmpty())
            return;
        // To the end without laying out its line, as moving by a cursor's step would.
        cursor.setPosition(m_box->document()->characterCount() - 1);
        // The header, or an entry from a server that ended it oddly, keeps its own line.
        const bool newLine = !cursor.block().text().isEmpty();
        const int first = cursor.blockNumber() + (newLine ? 1 : 0);
        if (newLine)
            joined.prepend(u'\n');
        cursor.insertText(joined);
        QTextBlock block = m_box->document()->findBlockByNumber(first);
        for (const QString &entry : std::as_const(joining)) {
            m_entries[entry] = block;
            block = block.next();
        }
        joining.clear();
        joined.clear();
    };
    for (const auto &change : changes) {
        switch (change.kind) {
        case Kind::Reset:
            writeJoined();
            cursor.select(QTextCursor::Document);
            cursor.insertText(RosterHeader.toString());
            m_entries.clear();
            break;
        case Kind::Add:
            if (!m_entries.contains(change.entry)) {
                // Its line is found once it is written.
                m_entries.insert(change.entry, QTextBlock());
                joining.append(change.entry);
                // Shown as the transcript shows names: nothing in it can start a line of its
                // own, so each entry is one line of the box.
                joined += DisplayMarks::shown(ShownText::visibleName(change.entry));
                joined += u'\n';
            }
            break;
        case Kind::Remove:
            writeJoined();
            if (const auto it = m_entries.constFind(change.entry); it != m_entries.cend()) {
                remove(cursor, *it);
                m_entries.erase(it);
            }
            break;
        }
    }
    writeJoined();
    cursor.endEditBlock();
    // Shown with the next frame, however many arrivals change it before then.
    if (m_box->updatesEnabled()) {
        m_box->setUpdatesEnabled(false);
        QTimer::singleShot(LogView::FrameMs, m_box,
                           [box = m_box] { box->setUpdatesEnabled(true); });
    }
}

// Takes out the entry's line: the line end before it and its text. A document keeps a block's
// place by the line end that starts it, so taking that line end takes out this block alone, and
// every other entry's block stays where the list found it.
void UserList::remove(QTextCursor &cursor, const QTextBlock &block)
{
    const int start = block.position();
    cursor.setPosition(start - 1);
    cursor.setPosition(start + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace TextBoxes
