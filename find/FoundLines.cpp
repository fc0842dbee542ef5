/*
 * Keeps the lines found as a table model that reads their text from the box only when asked for
 * it. Batches from the search wait in m_older and m_newer until showPending() moves them into
 * m_lines, a part at a time, asking for another frame if some are left. Older lines go in at the
 * front and newer ones at the back, which keeps the list in the order that the binary searches of
 * after() and before() depend on. The delegate draws a row from the excerpt and match range that
 * data() gives.
 */
#include "FoundLines.h"

#include "FoundLinesCopy.h"
#include "logview/LogView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// How much of a line a row shows around its match.
constexpr qsizetype Before = 60;
constexpr qsizetype After = 400;
constexpr QChar Ellipsis = u'\u2026';

bool earlier(const FoundLine &a, qint64 line, quint32 column)
{
    return a.line < line || (a.line == line && a.column < column);
}

} // namespace

void FoundLineBlocks::prepend(const FoundLine *first, const FoundLine *last)
{
    // Goes backwards from the last line, so the lines keep their order. When the first block has
    // no room in front, a new one is put before it and m_front becomes Block, so the next line
    // lands in its last place. Lines already stored do not move.
    for (const FoundLine *p = last; p != first;) {
        if (m_front == 0) {
            m_blocks.insert(m_blocks.begin(), std::shared_ptr<FoundLine[]>(new FoundLine[Block]));
            m_front = Block;
        }
        at(--m_front) = *--p;
        ++m_size;
    }
}

void FoundLineBlocks::append(const FoundLine *first, const FoundLine *last)
{
    for (const FoundLine *p = first; p != last; ++p) {
        // Counted from the start of the first block, including the unused places in front. It
        // reaches a block that does not exist yet when the last one is full, or when there are
        // none.
        const qsizetype place = m_front + m_size;
        if (place / Block == qsizetype(m_blocks.size()))
            m_blocks.push_back(std::shared_ptr<FoundLine[]>(new FoundLine[Block]));
        at(place) = *p;
        ++m_size;
    }
}

void FoundLineBlocks::clear()
{
    // Blocks are let go rather than reused, so one that is shared elsewhere keeps its lines.
    m_blocks.clear();
    m_front = 0;
    m_size = 0;
}

FoundLines::FoundLines(QObject *parent)
    : QAbstractTableModel(parent)
    , m_frame([this] { showPending(); })
    , m_excerpts(256)
{
    m_sinceShown.start();
}

void FoundLines::reset(const LogView *box)
{
    // A frame still waiting would have nothing of the new search to show. Clearing m_shownAny
    // below lets the next lines found show without waiting for a frame.
    m_frame.cancel();
    m_older.clear();
    m_newer.clear();
    m_pendingCount = 0;
    m_shownAny = false;
    beginResetModel();
    m_box = box;
    m_lines.clear();
    // Excerpts are kept by line number alone, so those of another box or query would be taken for
    // the new ones.
    m_excerpts.clear();
    endResetModel();
}

void FoundLines::addOlder(const std::vector<FoundLine> &lines)
{
    // Each batch is kept whole. The front one lies nearest to the rows shown, and showOlder() eats
    // it from its end.
    m_older.push_back(lines);
    m_pendingCount += qsizetype(lines.size());
    showSoon();
}

void FoundLines::addNewer(const std::vector<FoundLine> &lines)
{
    m_newer.insert(m_newer.end(), lines.begin(), lines.end());
    m_pendingCount += qsizetype(lines.size());
    showSoon();
}

// The first lines found show at once (however recently the last search's did); after that, once
// a frame.
void FoundLines::showSoon()
{
    // The frame already asked for will show these lines too.
    if (m_frame.isWaiting())
        return;
    if (!m_shownAny || m_sinceShown.elapsed() >= FrameClock::FrameMs)
        showPending();
    else
        m_frame.ask();
}

void FoundLines::showPending()
{
    // Also called directly, when the window steps to a line, and then a waiting frame is no longer
    // needed.
    m_frame.cancel();
    m_sinceShown.restart();
    m_shownAny = true;
    // A part at a time, while the frame has time: the view's work for rows added grows with
    // them.
    QElapsedTimer spent;
    spent.start();
    while ((!m_older.empty() || !m_newer.empty()) && spent.elapsed() < ShowMs) {
        // Older lines go first, and newer ones wait until none are left. The clock is read only
        // between parts, so a part once begun is finished.
        if (!m_older.empty())
            showOlder();
        else
            showNewer();
    }
    if (!m_older.empty() || !m_newer.empty())
        m_frame.ask();
}

// The older lines next to those shown first: the newest batch, from its end.
void FoundLines::showOlder()
{
    // Counted beforehand, since beginInsertRows() must be told the exact rows before the list
    // changes. If a part were 100 rows and the batches held 70 and 80, it would take all of the
    // first and the last 30 of the second.
    qsizetype older = 0;
    for (auto batch = m_older.begin(); batch != m_older.end() && older < RowsAPart; ++batch)
        older += std::min<qsizetype>(qsizetype(batch->size()), RowsAPart - older);
    beginInsertRows({}, 0, int(older - 1));
    for (qsizetype left = older; left > 0;) {
        std::vector<FoundLine> &batch = m_older.front();
        const qsizetype take = std::min<qsizetype>(left, qsizetype(batch.size()));
        // Takes the end of the batch, the lines that belong directly above those already shown.
        m_lines.prepend(batch.data() + batch.size() - take, batch.data() + batch.size());
        batch.resize(batch.size() - std::size_t(take));
        if (batch.empty())
            m_older.erase(m_older.begin());
        left -= take;
    }
    // Lowered before endInsertRows(), whose signal makes the window read pendingCount() to decide
    // whether the search may go on.
    m_pendingCount -= older;
    endInsertRows();
    // Sent once the rows are in, so that the window can scroll within the new range.
    emit olderShown(int(older));
}

void FoundLines::showNewer()
{
    // Rows go in below those shown, so nothing above them moves and olderShown is not sent.
    const qsizetype newer = std::min<qsizetype>(RowsAPart, qsizetype(m_newer.size()));
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + newer - 1));
    m_lines.append(m_newer.data(), m_newer.data() + newer);
    m_newer.erase(m_newer.begin(), m_newer.begin() + newer);
    m_pendingCount -= newer;
    endInsertRows();
}

// The first line for which `later` holds, all before it not.
template<typename Later> qsizetype firstWhere(const FoundLineBlocks &lines, Later later)
{
    // A binary search, right only if `later` stays true once it has become true. With four lines
    // and the first true at 2, it tries 2, then 1, and ends at 2. If it holds for none, the result
    // is the size of the list.
    qsizetype low = 0;
    qsizetype high = lines.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (later(lines[mid]))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

std::optional<qsizetype> FoundLines::after(qint64 line, quint32 column) const
{
    const qsizetype first = firstWhere(m_lines, [&](const FoundLine &f) {
        return !earlier(f, line, column) && !(f.line == line && f.column == column);
    });
    if (first == m_lines.size())
        return std::nullopt;
    return first;
}

std::optional<qsizetype> FoundLines::before(qint64 line, quint32 column) const
{
    const qsizetype first
        = firstWhere(m_lines, [&](const FoundLine &f) { return !earlier(f, line, column); });
    if (first == 0)
        return std::nullopt;
    return first - 1;
}

QMimeData *FoundLines::copyOf(const QItemSelection &selection) const
{
    std::vector<std::pair<qsizetype, qsizetype>> rows;
    for (const QItemSelectionRange &range : selection) {
        if (range.isValid() && !range.parent().isValid())
            rows.emplace_back(range.top(), range.bottom());
    }
    // Without a box there is no text to read, so no rows are handed over with the null lines.
    if (!m_box)
        rows.clear();
    return new FoundLinesMimeData(m_box ? m_box->sharedLines() : nullptr, m_lines, std::move(rows));
}

int FoundLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int FoundLines::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant FoundLines::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == LineColumn ? u"Line"_s : u"Text"_s;
}

// The result belongs to m_excerpts, and a later insert may delete it, so it is to be used at once
// and not kept. It is null when the box is gone or no longer has the row.
const FoundLines::Excerpt *FoundLines::excerpt(const FoundLine &found) const
{
    if (Excerpt *known = m_excerpts.object(found.line))
        return known;
    if (!m_box || found.line >= m_box->lines().lineCount())
        return nullptr;
    // The piece of the line around the match, read from the line's own rows (a long line is
    // kept in rows), and only from those the piece takes: no place in the whole text is worked
    // out, which in a packed chunk means counting through it.
    const LineStore &store = m_box->lines();
    const qsizetype last = store.rowsOf(found.line).second;
    qsizetype lineEnd = 0;
    for (qsizetype row = found.line; row <= last; ++row)
        lineEnd += store.lineLength(row);
    // Held to the line's present length, so that a match past its end shrinks instead of reading
    // beyond it.
    const qsizetype start = std::min(lineEnd, qsizetype(found.column));
    const qsizetype end = std::min(lineEnd, start + qsizetype(found.length));
    const qsizetype from = std::max<qsizetype>(0, start - Before);
    // A match at 100, 5 long, in a line of 1000 shows 40 to 560: the later of 105 and 160, and 400
    // more. Near the start of a line the same rule gives a match at 10 the piece from 0 to 470.
    const qsizetype to = std::min(lineEnd, std::max(end, start + Before) + After);
    QString text;
    qsizetype rowStart = 0;
    for (qsizetype row = found.line; row <= last && rowStart < to; ++row) {
        const qsizetype length = store.lineLength(row);
        // The part of this row that falls within the piece. With rows of 300 and the piece 40 to
        // 560, the first row gives 40 to 300 and the second 300 to 560.
        const qsizetype begin = std::max(from, rowStart);
        const qsizetype stop = std::min(to, rowStart + length);
        if (begin < stop)
            text += store.line(row).mid(begin - rowStart, stop - begin);
        rowStart += length;
    }
    qsizetype matchStart = start - from;
    // Never half a surrogate pair at either end.
    if (!text.isEmpty() && text.front().isLowSurrogate() && matchStart > 0) {
        // The match moves one place left with the character removed. Both checks spare the match
        // itself and trim only the text around it.
        text.remove(0, 1);
        --matchStart;
    }
    if (!text.isEmpty() && text.back().isHighSurrogate() && to > end)
        text.chop(1);
    DisplayMarks::show(text);
    auto *made = new Excerpt;
    if (from > 0) {
        made->text = Ellipsis;
        // The ellipsis takes one place in front: a match 60 into the piece is now at 61.
        ++matchStart;
    }
    made->text += text;
    if (to < lineEnd)
        made->text += Ellipsis;
    made->matchStart = int(matchStart);
    // Never reaches past the end of the text made.
    made->matchLength = int(std::min(end - start, made->text.size() - matchStart));
    m_excerpts.insert(found.line, made);
    return made;
}

QVariant FoundLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const FoundLine &found = at(index.row());
    // Rows and text lines differ when a long line fills several rows, so the number is asked of
    // the store and counted from 1. It is 0 when the box is gone or no longer has the row.
    const qint64 number = m_box && found.line < m_box->lines().lineCount()
        ? m_box->lines().textLineOf(found.line) + 1
        : 0;
    if (role == LineNumberRole)
        return number;
    if (index.column() == LineColumn) {
        if (role == Qt::DisplayRole)
            return number;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case MatchStartRole:
    case MatchLengthRole: {
        const Excerpt *e = excerpt(found);
        if (!e)
            return {};
        return role == Qt::DisplayRole ? QVariant(e->text)
            : role == MatchStartRole   ? QVariant(e->matchStart)
                                       : QVariant(e->matchLength);
    }
    default:
        return {};
    }
}

const QTextLayout &FoundLineDelegate::laidOut(int row, const QString &text, const QFont &font) const
{
    // Kept by row, but lines added above give a row number to another line, so the text has to
    // match as well. Equal fonts can still differ in which attributes were set explicitly, hence
    // the mask.
    if (const LaidOut *kept = m_laidOut.object(row); kept && kept->text == text
        && kept->font == font && kept->font.resolveMask() == font.resolveMask())
        return kept->layout;
    auto *laid = new LaidOut {text, font, QTextLayout(text, font)};
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(Qt::LeftToRight);
    laid->layout.setTextOption(textOption);
    // Kept shaped after a draw, which otherwise lets the glyphs go.
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    laid->layout.endLayout();
    m_laidOut.insert(row, laid);
    return laid->layout;
}

void FoundLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // The style draws the background and selection without text. The text is drawn below from the
    // layout, which can colour the match.
    item.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const bool selected = item.state & QStyle::State_Selected;
    const QColor ink = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    // The text is laid out as one unwrapped line, often wider than the cell.
    painter->setClipRect(area);

    const QTextLayout &layout = laidOut(index.row(), text, item.font);
    QTextLayout::FormatRange match;
    // When there is no excerpt the roles give nothing, which reads as 0 and 0, and no part is
    // marked.
    match.start = index.data(FoundLines::MatchStartRole).toInt();
    match.length = index.data(FoundLines::MatchLengthRole).toInt();
    // As a browser's find marks what it found.
    match.format.setBackground(QColor(0xff, 0xd2, 0x00));
    match.format.setForeground(Qt::black);
    painter->setPen(ink);
    layout.draw(
        painter,
        QPointF(area.left(), area.top() + (area.height() - layout.boundingRect().height()) / 2),
        {match});
    painter->restore();
}
