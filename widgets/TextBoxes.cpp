/*
 * Turns incoming text and roster changes into edits of two kinds of box. Raw text passes through
 * rawLines, which normalizes line ends and splits long runs, then goes to the LogView with the
 * caret moved to its end. Roster changes are applied in list order to a QPlainTextEdit through one
 * cursor, while a set of listed entries decides which changes touch the document. The set and the
 * box must change together, since later adds and removes trust the set.
 */
#include "TextBoxes.h"

#include "LogView.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    rawLines(text, run, out, maxRun);
    return out;
}

void rawLines(QStringView text, qsizetype run, QString &out, qsizetype maxRun)
{
    // Room for the worst case: each character kept, one break per maxRun characters, and one more
    // because the run may already be full on entry. maxRun must not be zero, and text must not
    // view out's own memory.
    out.resize(text.size() + text.size() / maxRun + 1);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = to;
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    while (from < end) {
#if defined(__SSE2__)
        // Eight characters at a time up to the next line end or the end of the run: the raw
        // log takes every byte of a flood, and almost all of it is plain text. The output
        // has room for eight, since it is never shorter than the input left.
        while (end - from >= 8 && maxRun - run >= 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i ends
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\r')),
                                            _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\n'))),
                               // U+2028 and U+2029
                               _mm_cmpeq_epi16(_mm_and_si128(chars, _mm_set1_epi16(short(0xFFFE))),
                                               _mm_set1_epi16(0x2028)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), chars);
            const unsigned mask = unsigned(_mm_movemask_epi8(ends));
            // The mask holds two bits per character, so a line end in fourth place gives six
            // trailing zeros and 3 plain characters. All eight were stored, but to advances by 3,
            // so the rest are overwritten or cut off.
            const int plain = mask ? std::countr_zero(mask) / 2 : 8;
            from += plain;
            to += plain;
            run += plain;
            if (mask)
                break;
        }
        if (from == end)
            break;
#endif
        const char16_t c = *from++;
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator) {
            if (c == u'\r' && from < end && *from == u'\n')
                ++from;
            *to++ = u'\n';
            run = 0;
            continue;
        }
        // The break waits for a further character, so a full run followed by a line end gets no
        // empty line. With maxRun 4 and run 3, "abc" becomes "a", LF, "bc". The test is for
        // equality, so run must not start above maxRun.
        if (run == maxRun) {
            *to++ = u'\n';
            run = 0;
        }
        *to++ = c;
        ++run;
    }
    out.resize(to - begin);
}

void RawLog::append(QStringView text)
{
    const LineStore &lines = m_box->lines();
    // The box's last line is the unfinished run, so its length carries the count over between
    // arrivals.
    rawLines(text, lines.lineLength(lines.lineCount() - 1), m_lines);
    TextBoxes::append(m_box, m_lines);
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
        // A block's length counts its separator, which the last block has no character for. "ann"
        // at position 9 has length 4: 9 to 13 is selected, or 9 to 12 if last.
        cursor.setPosition(block.position() + block.length() - (last ? 1 : 0),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
}

} // namespace TextBoxes
