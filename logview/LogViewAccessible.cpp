#include "LogViewAccessible.h"

#include "DisplayMarks.h"
#include "LogView.h"
#include "LogWords.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface *logViewInterface(const QString &className, QObject *object)
{
    if (className == "LogView"_L1 && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView *>(object));
    return nullptr;
}

} // namespace

LogViewAccessible::LogViewAccessible(LogView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{ }

void LogViewAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(logViewInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

LogView *LogViewAccessible::view() const
{
    return static_cast<LogView *>(widget());
}

void *LogViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString LogViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return view()->toPlainText();
    return QAccessibleWidget::text(t);
}

void LogViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    const auto [from, to] = view()->selection();
    *startOffset = int(view()->offsetOf(from));
    *endOffset = int(view()->offsetOf(to));
}

int LogViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void LogViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LogViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setCaret(view()->caret());
}

// As in Qt's own boxes, a selection that a screen reader sets is not offered to other programs
// as the primary selection: only the user's own selecting is.
void LogViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->setSelection(view()->positionOf(startOffset), view()->positionOf(endOffset));
}

int LogViewAccessible::cursorPosition() const
{
    return int(view()->offsetOf(view()->caret()));
}

void LogViewAccessible::setCursorPosition(int position)
{
    view()->setCaret(view()->positionOf(position));
}

QString LogViewAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset >= endOffset)
        return {};
    const LogView::Position from = view()->positionOf(startOffset);
    const LogView::Position to = view()->positionOf(endOffset);
    // The added direction controls are kept: a screen reader reads the fields in their order.
    return DisplayMarks::shown(view()->lines().text(from.line, from.column, to.line, to.column));
}

namespace {

// The item of the given kind that holds the offset, as Qt's own text boxes find it: a line is a
// row on screen (a wrapped row without the space it was broken at), a paragraph a whole line
// without its line end, a word as a double-click finds it; a character or a sentence within its
// line, a line end being a character of its own.
std::pair<int, int> itemAt(LogView *view, int offset, QAccessible::TextBoundaryType type)
{
    const int count = int(view->lines().size());
    if (type == QAccessible::NoBoundary)
        return {0, count};
    const LogView::Position p = view->positionOf(offset);
    const int lineStart = offset - int(p.column);
    const QString line = DisplayMarks::shown(view->lines().line(p.line));
    switch (type) {
    case QAccessible::ParagraphBoundary: {
        // Every row of a long line.
        const LineStore &lines = view->lines();
        const auto [first, last] = lines.rowsOf(p.line);
        return {int(lines.offsetOf(first, 0)), int(lines.offsetOf(last, lines.lineLength(last)))};
    }
    case QAccessible::LineBoundary: {
        const QTextLayout *layout = view->lineLayout(p.line);
        const QTextLine row = layout->lineForTextPosition(int(p.column));
        int end = row.textStart() + row.textLength();
        if (row.lineNumber() + 1 < layout->lineCount() && end > row.textStart()
            && line.at(end - 1).isSpace())
            --end;
        return {lineStart + row.textStart(), lineStart + end};
    }
    case QAccessible::WordBoundary: {
        const auto [start, end] = LogWords::wordAt(*view->lineLayout(p.line), p.column);
        return {lineStart + int(start), lineStart + int(end)};
    }
    default:
        break;
    }
    const bool sentence = type == QAccessible::SentenceBoundary;
    // A line end is a character of its own; for sentences, as for lines and paragraphs, it
    // belongs to the line's last sentence, as in Qt's own boxes.
    if (p.column >= line.size() && (!sentence || line.isEmpty()))
        return sentence ? std::pair(offset, offset) : std::pair(offset, qMin(offset + 1, count));
    const qsizetype column = qMin(p.column, line.size() - 1);
    QTextBoundaryFinder finder(
        sentence ? QTextBoundaryFinder::Sentence : QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(column);
    const qsizetype start = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    finder.setPosition(column);
    const qsizetype next = finder.toNextBoundary();
    return {lineStart + int(qMax<qsizetype>(0, start)),
            lineStart + int(next < 0 ? line.size() : next)};
}

// The row after the one that holds the offset: the next row of its line, or the next line's
// first. (Qt's own boxes answer with the same row again when the row was broken at a space.)
std::pair<int, int> rowAfter(LogView *view, int offset)
{
    const LogView::Position p = view->positionOf(offset);
    const QTextLayout *layout = view->lineLayout(p.line);
    const QTextLine row = layout->lineForTextPosition(int(p.column));
    const int lineStart = offset - int(p.column);
    if (row.lineNumber() + 1 < layout->lineCount())
        return itemAt(view, lineStart + layout->lineAt(row.lineNumber() + 1).textStart(),
                      QAccessible::LineBoundary);
    if (p.line + 1 >= view->lines().lineCount())
        return {int(view->lines().size()), int(view->lines().size())};
    // The next line's first row starts after the line end; the next row of a long line where
    // this one ends.
    const bool lineEnd = !view->lines().continues(p.line + 1);
    return itemAt(view, lineStart + int(view->lines().lineLength(p.line)) + (lineEnd ? 1 : 0),
                  QAccessible::LineBoundary);
}

} // namespace

QString LogViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    const auto [start, end] = itemAt(view(), offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString LogViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    const int start = itemAt(view(), offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString LogViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    const auto [start, end] = boundaryType == QAccessible::LineBoundary
        ? rowAfter(view(), offset)
        : itemAt(view(), itemAt(view(), offset, boundaryType).second, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

int LogViewAccessible::characterCount() const
{
    return int(view()->lines().size());
}

QRect LogViewAccessible::characterRect(int offset) const
{
    const QRect r = view()->characterRect(view()->positionOf(offset));
    if (r.isNull())
        return {};
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int LogViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint at = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(at))
        return -1;
    return int(view()->offsetOf(view()->positionAt(at)));
}

void LogViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    view()->ensureVisible(view()->positionOf(endIndex));
    view()->ensureVisible(view()->positionOf(startIndex));
}

// The text's font and alignment, as Qt's own boxes tell them, for the line that holds the
// offset: every line of a log box has the same.
QString LogViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const auto [start, end] = itemAt(view(), offset, QAccessible::ParagraphBoundary);
    *startOffset = start;
    *endOffset = end;
    const QFont font = view()->font();
    return u"font-family:\"%1\";font-size:%2pt;font-weight:%3;font-style:%4;"
           "text-position:baseline;text-align:left;"_s.arg(font.family())
               .arg(font.pointSize())
               .arg(font.weight() > QFont::Normal ? u"bold"_s : u"normal"_s)
               .arg(font.style() == QFont::StyleNormal ? u"normal"_s : u"italic"_s);
}
