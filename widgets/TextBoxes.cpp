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

namespace {

QTextBlock findEntry(const QTextDocument *document, const QString &entry)
{
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block.text() == entry)
            return block;
    }
    return {};
}

// A user is listed once, however often the server says that they are there.
void addEntry(QTextCursor &cursor, const QString &entry)
{
    if (findEntry(cursor.document(), entry).isValid())
        return;
    cursor.movePosition(QTextCursor::End);
    // The header, or an entry from a server that ended it oddly, keeps its own line.
    if (!cursor.block().text().isEmpty())
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(entry + u'\n');
}

// Takes out the first line that is exactly the entry, with its line end.
void removeEntry(QTextCursor &cursor, const QString &entry)
{
    const QTextBlock block = findEntry(cursor.document(), entry);
    if (!block.isValid())
        return;
    const bool last = !block.next().isValid();
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - (last ? 1 : 0), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace

void applyRoster(QPlainTextEdit *box, const QList<InboundEffects::RosterChange> &changes)
{
    using Kind = InboundEffects::RosterChange::Kind;
    if (changes.isEmpty())
        return;
    QTextCursor cursor(box->document());
    cursor.beginEditBlock();
    for (const auto &change : changes) {
        switch (change.kind) {
        case Kind::Reset:
            cursor.select(QTextCursor::Document);
            cursor.insertText(RosterHeader.toString());
            break;
        case Kind::Add:
            addEntry(cursor, change.entry);
            break;
        case Kind::Remove:
            removeEntry(cursor, change.entry);
            break;
        }
    }
    cursor.endEditBlock();
}

} // namespace TextBoxes
