/*
 * Turns lines of the store into wrapped QTextLayouts on demand and answers in pixels, rows and
 * text positions where things are. Nearly every method goes through line(), which builds a line's
 * layout on first use and keeps it in m_layouts by line index. Changing the store, the font, the
 * width or the indent empties that cache, since each shapes the rows. Scroll places are a LogTop,
 * a line and a pixel offset into it, so walks start there and lay out only the lines they pass.
 */
#include "LogLayout.h"

#include "core/DisplayMarks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// Layouts kept beyond the lines on screen: the last page's, which the next frame of a flood
// lays out again, and a few more; but never more characters than a few pages of short lines
// hold, since a layout costs tens of bytes a character and a line may be a hundred thousand.
constexpr std::size_t SpareLayouts = 128;
constexpr qsizetype SpareCharacters = 64 * 1024;

} // namespace

LogLayout::LogLayout(const LineStore &lines, QPaintDevice *device)
    : m_lines(&lines)
    , m_device(device)
{ }

// The store is held by address, not owned, so it has to outlive its use here. Layouts carry the
// text of the store before, hence the clearing even when the indexes stay the same.
void LogLayout::setLines(const LineStore &lines)
{
    m_lines = &lines;
    m_layouts.clear();
}

LogLayout::~LogLayout() = default;

QTextOption LogLayout::textOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Every line reads from the left margin, whatever script it starts with: a line's first
    // field (a name) is always at the left, and right-to-left text reads right to left inside
    // its own field.
    option.setTextDirection(Qt::LeftToRight);
    return option;
}

void LogLayout::setFont(const QFont &font)
{
    m_font = font;
    m_fontIndent = QFontMetrics(m_font, m_device).horizontalAdvance(u"MM"_s);
    m_layouts.clear();
}

// An unchanged width keeps the layouts, so repeated calls with the same width cost nothing. The
// floor of 1 leaves every row some room.
void LogLayout::setWidth(int width)
{
    width = qMax(1, width);
    if (width != m_width)
        m_layouts.clear();
    m_width = width;
}

// With std::nullopt the indent goes back to the width of "MM" in the current font.
void LogLayout::setHangingIndent(std::optional<int> pixels)
{
    m_hangingIndent = pixels;
    m_layouts.clear();
}

int LogLayout::hangingIndent() const
{
    return m_hangingIndent.value_or(m_fontIndent);
}

QTextOption LogLayout::textOption(QStringView text)
{
    QTextOption option = textOption();
    if (hasLongUnbreakableRun(text))
        option.setWrapMode(QTextOption::WrapAnywhere);
    return option;
}

// Measures the stretches between places where a line may break. A stretch of exactly LongRun
// characters does not count as long, which is why a text no longer than that needs no search. One
// long stretch is enough to switch the whole line to WrapAnywhere.
bool LogLayout::hasLongUnbreakableRun(QStringView text)
{
    if (text.size() <= LongRun)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.data(), int(text.size()));
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > LongRun)
            return true;
        last = at;
    }
    return text.size() - last > LongRun;
}

// The cache owns the layout returned. The pointer survives further calls of line(), but not
// forget(), keepOnly() or a setter that clears the cache, so fetch it anew after those.
QTextLayout *LogLayout::line(qsizetype index)
{
    std::unique_ptr<QTextLayout> &slot = m_layouts[index];
    if (!slot) {
        // Columns of the store are used directly as positions in this text, so the marks must not
        // shift any character.
        const QString text = DisplayMarks::shown(m_lines->line(index));
        slot = std::make_unique<QTextLayout>(text, m_font, m_device);
        slot->setTextOption(textOption(text));
        // Keeps the shaped text after endLayout(), so that drawing and finding cursor places need
        // not shape it again, at the price of memory.
        slot->setCacheEnabled(true);
        slot->beginLayout();
        // The rows after a line's first are indented, so that only a line's first row starts at
        // the margin: a wrap can never make the rest of a line look like a line of its own. Nor
        // can a row break: every row of a line kept in rows but its first is indented too.
        const int indent = qMin(hangingIndent(), m_width / 2);
        const bool continues = m_lines->continues(index);
        qreal y = 0;
        // The width must be set before the height is read, because setting it is what fills the
        // row. With a width of 30 and a hanging indent of 40, the indent is cut to 15 and later
        // rows are 15 wide.
        for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
            const bool first = row.lineNumber() == 0 && !continues;
            row.setLineWidth(first ? m_width : m_width - indent);
            row.setPosition({first ? 0.0 : qreal(indent), y});
            y += row.height();
        }
        slot->endLayout();
    }
    return slot.get();
}

void LogLayout::forget(qsizetype index)
{
    m_layouts.erase(index);
}

// The bottom of the last row, rounded up to whole pixels. It is at least 1, so walks that add or
// subtract heights always get on.
int LogLayout::height(qsizetype index)
{
    const QTextLayout *l = line(index);
    const QTextLine last = l->lineAt(l->lineCount() - 1);
    return qMax(1, qCeil(last.y() + last.height()));
}

// Within both limits nothing is dropped. Beyond them, `first` to `last` stay, both included, and
// the end of the text too if the characters are few: of 1000 lines, 936 to 999 are kept as well.
// With too many characters that exception goes.
void LogLayout::keepOnly(qsizetype first, qsizetype last)
{
    qsizetype characters = 0;
    for (const auto &entry : m_layouts)
        characters += entry.second->text().size();
    if (m_layouts.size() <= SpareLayouts && characters <= SpareCharacters)
        return;
    const qsizetype lastPage = characters <= SpareCharacters
        ? m_lines->lineCount() - qsizetype(SpareLayouts / 2)
        : m_lines->lineCount();
    std::erase_if(m_layouts, [&](const auto &entry) {
        return entry.first < lastPage && (entry.first < first || entry.first > last);
    });
}

// Steps over rows, not lines, upwards when `rows` is negative. Going past the first row gives the
// start of the text and past the last row its end, whatever `x` is. Otherwise `x`, measured in the
// layout without the margin, picks the column.
LogPosition LogLayout::rowsFrom(LogPosition from, int rows, qreal x)
{
    QTextLayout *l = line(from.line);
    qsizetype index = from.line;
    int row = l->lineForTextPosition(int(from.column)).lineNumber();
    for (int left = qAbs(rows), step = rows > 0 ? 1 : -1; left > 0; --left) {
        row += step;
        if (row < 0) {
            if (index == 0)
                return {};
            l = line(--index);
            row = l->lineCount() - 1;
        } else if (row >= l->lineCount()) {
            const qsizetype lastLine = m_lines->lineCount() - 1;
            if (index == lastLine)
                return {lastLine, m_lines->lineLength(lastLine)};
            l = line(++index);
            row = 0;
        }
    }
    return {index, l->lineAt(row).xToCursor(x)};
}

// Nothing comes back for a line above `top` or one that starts at or below `height`. Stopping
// there also keeps a far line from having everything before it laid out.
std::optional<int> LogLayout::lineY(LogTop top, qsizetype index, int height)
{
    if (index < top.line)
        return std::nullopt;
    int y = topY(top);
    for (qsizetype i = top.line; i < index; ++i) {
        y += this->height(i);
        if (y >= height)
            return std::nullopt;
    }
    return y;
}

QRect LogLayout::characterRect(LogTop top, LogPosition p, int height)
{
    const std::optional<int> y = lineY(top, p.line, height);
    if (!y)
        return {};
    QTextLayout *l = line(p.line);
    const int column = int(qBound<qsizetype>(0, p.column, l->text().size()));
    const QTextLine row = l->lineForTextPosition(column);
    const qreal x = row.cursorToX(column);
    const qreal next = column < l->text().size() ? row.cursorToX(column + 1) : x + 1;
    // In right-to-left text the next cursor place lies to the left: with x 50 and next 42 the
    // rectangle starts at 42 and is 8 wide. Past the line's end it is 1 wide.
    return QRect(QPoint(qFloor(Margin + qMin(x, next)), *y + qFloor(row.y())),
                 QSize(qMax(1, qCeil(qAbs(next - x))), qCeil(row.height())));
}

// A point above or below the view counts as on its edge: with a height of 400, y -20 becomes 0 and
// 500 becomes 399. Below the text, the last line's last row takes it.
LogPosition LogLayout::positionAt(LogTop top, QPoint point, int height)
{
    point.setY(qBound(0, point.y(), qMax(0, height - 1)));
    int y = topY(top);
    for (qsizetype index = top.line; index < m_lines->lineCount(); ++index) {
        const int h = this->height(index);
        if (point.y() < y + h || index + 1 == m_lines->lineCount()) {
            QTextLayout *l = line(index);
            const qreal within = point.y() - y;
            QTextLine row = l->lineAt(0);
            for (int r = 1; r < l->lineCount() && within >= l->lineAt(r).y(); ++r)
                row = l->lineAt(r);
            return {index, row.xToCursor(point.x() - Margin)};
        }
        y += h;
    }
    const qsizetype last = m_lines->lineCount() - 1;
    return {last, m_lines->lineLength(last)};
}

// Rows cut at the top are skipped, and the count ends at the first one cut at the bottom. With
// rows 16 high, the first at 4, a height of 100 holds six, the sixth ending exactly at 100. The
// least is 1, so that paging always moves.
int LogLayout::wholeRows(LogTop top, int height)
{
    int rows = 0;
    int y = topY(top);
    for (qsizetype index = top.line; index < m_lines->lineCount(); ++index) {
        const QTextLayout *l = line(index);
        for (int row = 0; row < l->lineCount(); ++row) {
            const QTextLine r = l->lineAt(row);
            const int rowTop = y + qFloor(r.y());
            if (rowTop < 0)
                continue;
            if (rowTop + qCeil(r.height()) > height)
                return qMax(1, rows);
            ++rows;
        }
        y += this->height(index);
    }
    return qMax(1, rows);
}

// Stacks lines upwards from the bottom margin until one sticks out at the top, then starts the
// page at its first row that shows whole. If 20 pixels stick out and rows start at 0, 16 and 32,
// the offset is 32. When all the text fits, the top is its start.
LogTop LogLayout::lastPageTop(int height)
{
    int y = height - Margin;
    for (qsizetype index = m_lines->lineCount() - 1; index >= 0; --index) {
        y -= this->height(index);
        if (y < (index == 0 ? Margin : 0)) {
            const QTextLayout *l = line(index);
            for (int row = 0; row < l->lineCount(); ++row) {
                const int rowTop = qFloor(l->lineAt(row).y());
                if (rowTop >= -y)
                    return {index, rowTop};
            }
            return {index + 1, 0};
        }
    }
    return {};
}

// Starts from the row that `top.offset` falls in and gives the top of a row: with rows at 0, 16
// and 32, offset 20 and one row down give 32. Steps beyond either end of the text do nothing.
LogTop LogLayout::rowsFrom(LogTop top, int rows)
{
    qsizetype index = top.line;
    const QTextLayout *l = line(index);
    int row = 0;
    while (row + 1 < l->lineCount() && l->lineAt(row + 1).y() <= top.offset)
        ++row;
    for (; rows > 0; --rows) {
        if (row + 1 < l->lineCount()) {
            ++row;
        } else if (index + 1 < m_lines->lineCount()) {
            l = line(++index);
            row = 0;
        }
    }
    for (; rows < 0; ++rows) {
        if (row > 0) {
            --row;
        } else if (index > 0) {
            l = line(--index);
            row = l->lineCount() - 1;
        }
    }
    return {index, qFloor(l->lineAt(row).y())};
}

LogTop LogLayout::pixelsFrom(LogTop top, int dy)
{
    qsizetype index = top.line;
    int offset = top.offset + dy;
    while (offset < 0 && index > 0)
        offset += height(--index);
    offset = qMax(offset, 0);
    while (index + 1 < m_lines->lineCount() && offset >= height(index))
        offset -= height(index++);
    return {index, offset};
}

// How many rows fit above the row of `p` with that row still whole in the view. If `height -
// Margin` is 96 and rows are 16 high, its own row takes 16 and five more fit.
int LogLayout::rowsAbove(LogPosition p, int height)
{
    qsizetype index = p.line;
    const QTextLayout *l = line(index);
    int r = l->lineForTextPosition(int(p.column)).lineNumber();
    int used = qCeil(l->lineAt(r).height());
    int rows = 0;
    for (;;) {
        if (r > 0) {
            --r;
        } else if (index > 0) {
            l = line(--index);
            r = l->lineCount() - 1;
        } else {
            break;
        }
        used += qCeil(l->lineAt(r).height());
        if (used > height - Margin)
            break;
        ++rows;
    }
    return rows;
}

void LogLayout::draw(QPainter *painter, qsizetype index, QPoint at, QRect clip,
                     std::pair<LogPosition, LogPosition> selection, const QPalette &palette,
                     std::optional<qsizetype> caretColumn)
{
    QTextLayout *l = line(index);
    const auto [from, to] = selection;
    const bool selected = from != to && from.line <= index && index <= to.line;
    QList<QTextLayout::FormatRange> ranges;
    if (selected) {
        QTextCharFormat format;
        format.setBackground(palette.brush(QPalette::Highlight));
        format.setForeground(palette.brush(QPalette::HighlightedText));
        const qsizetype start = index == from.line ? from.column : 0;
        const qsizetype end = index == to.line ? to.column : l->text().size();
        ranges.append({int(start), int(end - start), format});
    }
    l->draw(painter, at, ranges, clip);
    // A selected line end shows as a space's width of selection after the line's text; where
    // the rows of a long line meet there is none.
    if (selected && index < to.line && !m_lines->continues(index + 1)) {
        // The mark belongs to the last row only, and goes left of the text's end when that row
        // runs right to left. An empty line has equal start and end, so its mark goes to the
        // right.
        const int length = int(l->text().size());
        const QTextLine last = l->lineAt(l->lineCount() - 1);
        const qreal end = last.cursorToX(length);
        const bool rightToLeft = last.cursorToX(last.textStart()) > end;
        const int width = QFontMetrics(m_font, m_device).horizontalAdvance(u' ');
        const QRectF mark(at.x() + end - (rightToLeft ? width : 0), at.y() + last.y(), width,
                          last.height());
        painter->fillRect(mark, palette.brush(QPalette::Highlight));
    }
    if (caretColumn)
        l->drawCursor(painter, at, int(*caretColumn));
}
