#include "LogLayout.h"

#include <QFontMetrics>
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
    : m_lines(lines)
    , m_device(device)
{ }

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
    m_layouts.clear();
}

void LogLayout::setWidth(int width)
{
    width = qMax(1, width);
    if (width != m_width)
        m_layouts.clear();
    m_width = width;
}

void LogLayout::setHangingIndent(std::optional<int> pixels)
{
    m_hangingIndent = pixels;
    m_layouts.clear();
}

int LogLayout::hangingIndent() const
{
    return m_hangingIndent.value_or(QFontMetrics(m_font, m_device).horizontalAdvance(u"MM"_s));
}

QTextLayout *LogLayout::line(qsizetype index)
{
    std::unique_ptr<QTextLayout> &slot = m_layouts[index];
    if (!slot) {
        slot = std::make_unique<QTextLayout>(m_lines.line(index), m_font, m_device);
        slot->setTextOption(textOption());
        slot->setCacheEnabled(true);
        slot->beginLayout();
        // The rows after a line's first are indented, so that only a line's first row starts at
        // the margin: a wrap can never make the rest of a line look like a line of its own.
        const int indent = qMin(hangingIndent(), m_width / 2);
        qreal y = 0;
        for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
            const bool first = row.lineNumber() == 0;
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

int LogLayout::height(qsizetype index)
{
    const QTextLayout *l = line(index);
    const QTextLine last = l->lineAt(l->lineCount() - 1);
    return qMax(1, qCeil(last.y() + last.height()));
}

void LogLayout::keepOnly(qsizetype first, qsizetype last)
{
    qsizetype characters = 0;
    for (const auto &entry : m_layouts)
        characters += entry.second->text().size();
    if (m_layouts.size() <= SpareLayouts && characters <= SpareCharacters)
        return;
    const qsizetype lastPage = characters <= SpareCharacters
        ? m_lines.lineCount() - qsizetype(SpareLayouts / 2)
        : m_lines.lineCount();
    std::erase_if(m_layouts, [&](const auto &entry) {
        return entry.first < lastPage && (entry.first < first || entry.first > last);
    });
}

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
            const qsizetype lastLine = m_lines.lineCount() - 1;
            if (index == lastLine)
                return {lastLine, m_lines.lineLength(lastLine)};
            l = line(++index);
            row = 0;
        }
    }
    return {index, l->lineAt(row).xToCursor(x)};
}
