#include "TextBoxes.h"

#include "LogView.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace TextBoxes {

void append(LogView *box, QStringView text)
{
    box->append(text);
    moveCaretToEnd(box);
}

void moveCaretToEnd(LogView *box)
{
    box->moveCaretToEnd();
}

QString rawLines(QStringView text, qsizetype run, qsizetype maxRun)
{
    QString out;
    out.resize(text.size() + text.size() / maxRun + 1);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = to;
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    while (from < end) {
        const char16_t c = *from++;
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator) {
            if (c == u'\r' && from < end && *from == u'\n')
                ++from;
            *to++ = u'\n';
            run = 0;
            continue;
        }
        if (run == maxRun) {
            *to++ = u'\n';
            run = 0;
        }
        *to++ = c;
        ++run;
    }
    out.resize(to - begin);
    return out;
}

void appendRaw(LogView *box, QStringView text)
{
    const LineStore &lines = box->lines();
    append(box, rawLines(text, lines.lineLength(lines.lineCount() - 1)));
}

UserList::UserList(QPlainTextEdit *box)
    : m_box(box)
{
    m_box->setPlainText(RosterHeader.toString());
}

void UserList::apply(const QList<InboundEffects::RosterChange> &changes)
{
    using Kind = InboundEffects::RosterChange::Kind;
    if (changes.isEmpty())
        return;
    QTextCursor cursor(m_box->document());
    cursor.beginEditBlock();
    for (const auto &change : changes) {
        switch (change.kind) {
        case Kind::Reset:
            cursor.select(QTextCursor::Document);
            cursor.insertText(RosterHeader.toString());
            m_listed.clear();
            break;
        case Kind::Add:
            if (!m_listed.contains(change.entry)) {
                m_listed.insert(change.entry);
                add(cursor, change.entry);
            }
            break;
        case Kind::Remove:
            if (m_listed.remove(change.entry))
                remove(cursor, change.entry);
            break;
        }
    }
    cursor.endEditBlock();
}

void UserList::add(QTextCursor &cursor, const QString &entry)
{
    cursor.movePosition(QTextCursor::End);
    // The header, or an entry from a server that ended it oddly, keeps its own line.
    if (!cursor.block().text().isEmpty())
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(entry + u'\n');
}

// Takes out the line that is exactly the entry, with its line end.
void UserList::remove(QTextCursor &cursor, const QString &entry)
{
    const QTextDocument *document = m_box->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block.text() != entry)
            continue;
        const bool last = !block.next().isValid();
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - (last ? 1 : 0),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
}

} // namespace TextBoxes
