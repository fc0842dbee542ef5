#include "TextBoxes.h"

#include "chat/ShownText.h"
#include "core/Utf8.h"
#include "logview/LogView.h"

namespace TextBoxes {

void append(LogView *box, QStringView text)
{
    box->append(text);
    moveCaretToEnd(box);
}

void appendUtf8(LogView *box, QByteArrayView text, qsizetype longestLine)
{
    box->appendUtf8(text, longestLine);
    moveCaretToEnd(box);
}

void moveCaretToEnd(LogView *box)
{
    box->moveCaretToEnd();
}

void RawLog::appendUtf8(QByteArrayView text)
{
    const qsizetype longest = rawLines(text, m_lines);
    if (!m_lines.isEmpty())
        m_lineOpen = !m_lines.endsWith('\n');
    TextBoxes::appendUtf8(m_box, m_lines, longest);
}

void RawLog::append(QStringView text)
{
    appendUtf8(text.toUtf8());
}

void RawLog::endConnection(QStringView heldBack)
{
    append(heldBack);
    if (m_lineOpen)
        appendUtf8("\n");
}

UserList::UserList(LogView *box)
    : m_box(box)
    , m_firstNew(m_entries.end())
    , m_frame([this] { show(); })
{
    // The list stays where the user scrolled it as users join, as a text box does.
    m_box->setKeepsShowingEnd(false);
    m_box->append(RosterHeader);
}

void UserList::apply(const QList<InboundEffects::RosterChange> &changes)
{
    using Kind = InboundEffects::RosterChange::Kind;
    for (const auto &change : changes) {
        switch (change.kind) {
        case Kind::Reset:
            reset();
            break;
        case Kind::Add:
            add(change.entry);
            break;
        case Kind::Remove:
            remove(change.entry);
            break;
        }
    }
    if (!changes.isEmpty())
        m_frame.ask();
}

void UserList::add(const QString &entry)
{
    if (m_listed.contains(entry))
        return;
    // Shown as the transcript shows names: nothing in it can start a line of its own, so each
    // entry is one line of the box.
    const QString shown = ShownText::visibleName(entry);
    QByteArray utf8;
    Utf8::encodeInto(utf8, shown);
    const auto it = m_entries.insert(m_entries.end(), {std::move(utf8), shown.size() + 1});
    m_lineBreak = true;
    if (m_firstNew == m_entries.end())
        m_firstNew = it;
    m_listed.insert(entry, it);
}

void UserList::remove(const QString &entry)
{
    const auto found = m_listed.constFind(entry);
    if (found == m_listed.cend())
        return;
    const Entries::iterator it = *found;
    m_listed.erase(found);
    if (it->inBox) {
        // Taken out of the box with the next frame.
        it->listed = false;
        m_someoneLeft = true;
        return;
    }
    // Never shown: nothing to take out.
    if (it == m_firstNew)
        ++m_firstNew;
    m_entries.erase(it);
}

void UserList::reset()
{
    m_listed.clear();
    m_entries.remove_if([](const Entry &e) { return !e.inBox; });
    for (Entry &e : m_entries)
        e.listed = false;
    m_firstNew = m_entries.end();
    m_lineBreak = false;
    m_newChannel = true;
}

void UserList::show()
{
    m_frame.cancel();
    if (m_someoneLeft || m_newChannel) {
        writeAnew();
        return;
    }
    if (m_firstNew == m_entries.end() && m_breakInBox == m_lineBreak)
        return;
    // Only joins: they go at the end.
    m_text.resize(0);
    if (!std::exchange(m_breakInBox, true))
        m_text += '\n';
    for (auto it = m_firstNew; it != m_entries.end(); ++it) {
        m_text += it->shown;
        m_text += '\n';
        it->inBox = true;
    }
    m_firstNew = m_entries.end();
    m_box->appendUtf8(m_text);
}

// The whole list written again, without the entries of users who left (each with its line
// end), and after a new channel only what came since. The caret and the selection's other end
// stay on the text they were on, as a text box's cursor does when text before it goes; one
// that was in what went goes to where that was.
void UserList::writeAnew()
{
    struct Place
    {
        qsizetype old;
        qsizetype goneBefore = 0;
    };
    Place places[] = {{m_box->offsetOf(m_box->anchor())}, {m_box->offsetOf(m_box->caret())}};
    // Takes out `length` characters at `at` in the old text, in order.
    const auto cut = [&places](qsizetype at, qsizetype length) {
        for (Place &p : places) {
            if (p.old >= at + length)
                p.goneBefore += length;
            else if (p.old > at)
                p.old = at;
        }
    };
    m_text.resize(0);
    Utf8::encodeInto(m_text, RosterHeader);
    qsizetype at = RosterHeader.size(); // in the old text
    if (m_lineBreak)
        m_text += '\n';
    if (m_breakInBox) {
        if (!m_lineBreak)
            cut(at, 1);
        at += 1;
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->inBox) {
            if (!it->listed)
                cut(at, it->length);
            at += it->length;
        }
        if (!it->listed) {
            it = m_entries.erase(it);
            continue;
        }
        m_text += it->shown;
        m_text += '\n';
        it->inBox = true;
        ++it;
    }
    m_breakInBox = m_lineBreak;
    m_firstNew = m_entries.end();
    m_someoneLeft = m_newChannel = false;
    m_box->replaceUtf8(m_text, places[0].old - places[0].goneBefore,
                       places[1].old - places[1].goneBefore);
}

} // namespace TextBoxes
