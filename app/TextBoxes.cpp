#include "TextBoxes.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

namespace {

bool endsLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

} // namespace

QString breakLongRuns(const QString &text, qsizetype run, qsizetype maxRun)
{
    QString out;
    bool broken = false;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsLine(text.at(i))) {
            run = 0;
            continue;
        }
        if (run == maxRun) {
            if (!broken)
                out.reserve(text.size() + text.size() / maxRun + 1);
            broken = true;
            out.append(QStringView(text).sliced(copied, i - copied));
            out.append(u'\n');
            copied = i;
            run = 0;
        }
        ++run;
    }
    if (!broken)
        return text;
    out.append(QStringView(text).sliced(copied));
    return out;
}

void appendRaw(QPlainTextEdit *box, const QString &text)
{
    const qsizetype run = box->document()->lastBlock().length() - 1;
    append(box, breakLongRuns(text, run, RawRun));
}

namespace {

void addEntry(QTextCursor &cursor, const QString &entry)
{
    cursor.movePosition(QTextCursor::End);
    // The header, or an entry from a server that ended it oddly, keeps its own line.
    if (!cursor.block().text().isEmpty())
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(entry + u'\n');
}

// Takes out the first line that is exactly the entry, with its line end.
void removeEntry(QTextCursor &cursor, const QString &entry)
{
    const QTextDocument *document = cursor.document();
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
