#include "TextBoxes.h"

#include "chat/ShownText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace TextBoxes {

void append(QPlainTextEdit *box, const QString &text)
{
    if (text.isEmpty())
        return;
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    moveCaretToEnd(box);
}

void moveCaretToEnd(QPlainTextEdit *box)
{
    box->moveCursor(QTextCursor::End);
}

QString rawLines(QStringView text, RawPosition at, qsizetype maxRun, qsizetype paragraphSize)
{
    QString out;
    out.resize(text.size() + text.size() / maxRun + 1);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = to;
    const auto breakLine = [&](bool last) {
        const bool full = last || at.paragraph >= paragraphSize || at.direction;
        *to++ = full ? u'\n' : char16_t(QChar::LineSeparator);
        at.paragraph = full ? 0 : at.paragraph + 1;
        at.run = 0;
        at.direction = false;
    };
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    while (from < end) {
        const char16_t c = *from++;
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator) {
            if (c == u'\r' && from < end && *from == u'\n')
                ++from;
            breakLine(from == end);
            continue;
        }
        if (at.run == maxRun)
            breakLine(false);
        at.direction = at.direction || ShownText::isDirectionControl(c);
        *to++ = c;
        ++at.run;
        ++at.paragraph;
    }
    out.resize(to - begin);
    return out;
}

void appendRaw(QPlainTextEdit *box, const QString &text)
{
    const QString last = box->document()->lastBlock().text();
    const QStringView run = QStringView(last).sliced(last.lastIndexOf(QChar::LineSeparator) + 1);
    const RawPosition at {last.size(), run.size(), std::any_of(run.begin(), run.end(), [](QChar c) {
                              return ShownText::isDirectionControl(c.unicode());
                          })};
    append(box, rawLines(text, at));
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
