#include "FoundLines.h"

#include "logview/LogView.h"

#include <QApplication>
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

FoundLines::FoundLines(QObject *parent)
    : QAbstractListModel(parent)
    , m_excerpts(256)
{
    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &FoundLines::showPending);
    m_sinceShown.start();
}

void FoundLines::reset(const LogView *box)
{
    m_frame.stop();
    m_older.clear();
    m_newer.clear();
    beginResetModel();
    m_box = box;
    std::deque<FoundLine>().swap(m_lines);
    m_excerpts.clear();
    endResetModel();
}

void FoundLines::addOlder(const std::vector<FoundLine> &lines)
{
    m_older.push_back(lines);
    showSoon();
}

void FoundLines::addNewer(const std::vector<FoundLine> &lines)
{
    m_newer.insert(m_newer.end(), lines.begin(), lines.end());
    showSoon();
}

// The first lines found show at once; after that, once a frame.
void FoundLines::showSoon()
{
    if (m_frame.isActive())
        return;
    const qint64 since = m_sinceShown.elapsed();
    if (since >= LogView::FrameMs)
        showPending();
    else
        m_frame.start(int(LogView::FrameMs - since));
}

void FoundLines::showPending()
{
    m_frame.stop();
    m_sinceShown.restart();
    std::size_t older = 0;
    for (const auto &batch : m_older)
        older += batch.size();
    if (older > 0) {
        beginInsertRows({}, 0, int(older - 1));
        for (const auto &batch : m_older)
            m_lines.insert(m_lines.begin(), batch.begin(), batch.end());
        endInsertRows();
        m_older.clear();
        emit olderShown(int(older));
    }
    if (!m_newer.empty()) {
        beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + m_newer.size() - 1));
        m_lines.insert(m_lines.end(), m_newer.begin(), m_newer.end());
        endInsertRows();
        m_newer.clear();
    }
}

std::optional<qsizetype> FoundLines::after(qint64 line, quint32 column) const
{
    // The first not before or at the place.
    const auto it = std::partition_point(m_lines.begin(), m_lines.end(), [&](const FoundLine &f) {
        return earlier(f, line, column) || (f.line == line && f.column == column);
    });
    if (it == m_lines.end())
        return std::nullopt;
    return it - m_lines.begin();
}

std::optional<qsizetype> FoundLines::before(qint64 line, quint32 column) const
{
    const auto it = std::partition_point(m_lines.begin(), m_lines.end(), [&](const FoundLine &f) {
        return earlier(f, line, column);
    });
    if (it == m_lines.begin())
        return std::nullopt;
    return it - m_lines.begin() - 1;
}

int FoundLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QString FoundLines::lineText(qsizetype row) const
{
    if (!m_box || row < 0 || row >= count())
        return {};
    const LineStore &store = m_box->lines();
    const FoundLine &found = at(row);
    if (found.line >= store.lineCount())
        return {};
    const qsizetype last = store.rowsOf(found.line).second;
    return DisplayMarks::shown(store.text(found.line, 0, last, store.lineLength(last)));
}

const FoundLines::Excerpt *FoundLines::excerpt(const FoundLine &found) const
{
    if (Excerpt *known = m_excerpts.object(found.line))
        return known;
    if (!m_box || found.line >= m_box->lines().lineCount())
        return nullptr;
    const LineStore &store = m_box->lines();
    const qsizetype last = store.rowsOf(found.line).second;
    const qsizetype lineStart = store.offsetOf(found.line, 0);
    const qsizetype lineEnd = store.offsetOf(last, store.lineLength(last));
    const qsizetype start = std::min(lineEnd, lineStart + qsizetype(found.column));
    const qsizetype end = std::min(lineEnd, start + qsizetype(found.length));
    const qsizetype from = std::max(lineStart, start - Before);
    const qsizetype to = std::min(lineEnd, std::max(end, start + Before) + After);
    const auto [fromLine, fromColumn] = store.positionOf(from);
    const auto [toLine, toColumn] = store.positionOf(to);
    QString text = store.text(fromLine, fromColumn, toLine, toColumn);
    qsizetype matchStart = start - from;
    // Never half a surrogate pair at either end.
    if (!text.isEmpty() && text.front().isLowSurrogate() && matchStart > 0) {
        text.remove(0, 1);
        --matchStart;
    }
    if (!text.isEmpty() && text.back().isHighSurrogate() && to > end)
        text.chop(1);
    DisplayMarks::show(text);
    auto *made = new Excerpt;
    if (from > lineStart) {
        made->text = Ellipsis;
        ++matchStart;
    }
    made->text += text;
    if (to < lineEnd)
        made->text += Ellipsis;
    made->matchStart = int(matchStart);
    made->matchLength = int(std::min(end - start, made->text.size() - matchStart));
    m_excerpts.insert(found.line, made);
    return made;
}

QVariant FoundLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const FoundLine &found = at(index.row());
    const qint64 number = m_box && found.line < m_box->lines().lineCount()
        ? m_box->lines().textLineOf(found.line) + 1
        : 0;
    switch (role) {
    case LineNumberRole:
        return number;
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
    case Qt::AccessibleTextRole: {
        const Excerpt *e = excerpt(found);
        return u"Line %1: %2"_s.arg(number).arg(e ? e->text : QString());
    }
    default:
        return {};
    }
}

void FoundLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    item.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const bool selected = item.state & QStyle::State_Selected;
    const QColor ink = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The line's number in a column of its own, then the text.
    const QFontMetrics metrics(item.font);
    const int gutter = metrics.horizontalAdvance(u"0000000 "_s);
    painter->save();
    painter->setClipRect(area);
    painter->setPen(selected ? ink : item.palette.color(QPalette::PlaceholderText));
    painter->drawText(
        QRect(area.left(), area.top(), gutter - metrics.horizontalAdvance(u' '), area.height()),
        Qt::AlignRight | Qt::AlignVCenter, index.data(FoundLines::LineNumberRole).toString());

    QTextLayout layout(text, item.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(textOption);
    QTextLayout::FormatRange match;
    match.start = index.data(FoundLines::MatchStartRole).toInt();
    match.length = index.data(FoundLines::MatchLengthRole).toInt();
    // As a browser's find marks what it found.
    match.format.setBackground(QColor(0xff, 0xd2, 0x00));
    match.format.setForeground(Qt::black);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    painter->setPen(ink);
    const int textLeft = area.left() + gutter;
    painter->setClipRect(QRect(textLeft, area.top(), area.right() - textLeft + 1, area.height()));
    layout.draw(
        painter,
        QPointF(textLeft, area.top() + (area.height() - layout.boundingRect().height()) / 2),
        {match});
    painter->restore();
}
