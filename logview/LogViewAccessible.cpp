#include "LogViewAccessible.h"

#include "LogView.h"
#include "LogWords.h"
#include "core/DisplayMarks.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

qsizetype accessibleLimit = std::numeric_limits<int>::max();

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

qsizetype LogViewAccessible::textLimit()
{
    return accessibleLimit;
}

void LogViewAccessible::setTextLimit(qsizetype limit)
{
    accessibleLimit = limit;
}

qsizetype LogViewAccessible::windowStartFor(qsizetype size)
{
    return std::max<qsizetype>(0, size - accessibleLimit);
}

qsizetype LogViewAccessible::windowStart(const LineStore &lines)
{
    const qsizetype start = windowStartFor(lines.size());
    if (start == 0)
        return 0;
    const auto [line, column] = lines.positionOf(start);
    const QString unit = lines.text(line, column, line, column + 1);
    return unit.size() == 1 && unit.front().isLowSurrogate() ? start + 1 : start;
}

int LogViewAccessible::windowOffset(const LineStore &lines, qsizetype offset)
{
    const qsizetype start = windowStart(lines);
    return int(std::clamp<qsizetype>(offset - start, 0, lines.size() - start));
}

QString LogViewAccessible::windowText(const LineStore &lines)
{
    const qsizetype start = windowStart(lines);
    if (start == 0)
        return DisplayMarks::shown(lines.text());
    const auto [line, column] = lines.positionOf(start);
    const qsizetype last = lines.lineCount() - 1;
    return DisplayMarks::shown(lines.text(line, column, last, lines.lineLength(last)));
}

QList<LogViewAccessible::TextChange> LogViewAccessible::appendedChanges(const LineStore &lines,
                                                                        qsizetype sizeBefore,
                                                                        qsizetype startBefore,
                                                                        QStringView appended)
{
    QList<TextChange> changes;
    const qsizetype start = windowStart(lines);
    if (start > startBefore) {
        // The window's first characters left it: as far as the new start, or all it held.
        const auto [fromLine, fromColumn] = lines.positionOf(startBefore);
        const auto [toLine, toColumn] = lines.positionOf(std::min(start, sizeBefore));
        changes.append(
            {true, 0, DisplayMarks::shown(lines.text(fromLine, fromColumn, toLine, toColumn))});
    }
    const qsizetype from = std::max(sizeBefore, start);
    changes.append({false, int(from - start),
                    DisplayMarks::shown(appended.sliced(from - sizeBefore).toString())});
    return changes;
}

void LogViewAccessible::notifyAppended(LogView *view, qsizetype sizeBefore, qsizetype startBefore,
                                       QStringView appended)
{
    for (const TextChange &change :
         appendedChanges(view->lines(), sizeBefore, startBefore, appended)) {
        if (change.removed) {
            QAccessibleTextRemoveEvent removed(view, change.position, change.text);
            QAccessible::updateAccessibility(&removed);
        } else {
            QAccessibleTextInsertEvent inserted(view, change.position, change.text);
            QAccessible::updateAccessibility(&inserted);
        }
    }
}

qsizetype LogViewAccessible::wholeOffset(int offset) const
{
    const LineStore &lines = view()->lines();
    const qsizetype start = windowStart(lines);
    return start + std::clamp<qsizetype>(offset, 0, lines.size() - start);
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
        return windowText(view()->lines());
    return QAccessibleWidget::text(t);
}

void LogViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    const auto [from, to] = view()->selection();
    *startOffset = windowOffset(view()->lines(), view()->offsetOf(from));
    *endOffset = windowOffset(view()->lines(), view()->offsetOf(to));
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
        view()->setSelection(view()->positionOf(wholeOffset(startOffset)),
                             view()->positionOf(wholeOffset(endOffset)));
}

int LogViewAccessible::cursorPosition() const
{
    return windowOffset(view()->lines(), view()->offsetOf(view()->caret()));
}

void LogViewAccessible::setCursorPosition(int position)
{
    view()->setCaret(view()->positionOf(wholeOffset(position)));
}

QString LogViewAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset >= endOffset)
        return {};
    const LogView::Position from = view()->positionOf(wholeOffset(startOffset));
    const LogView::Position to = view()->positionOf(wholeOffset(endOffset));
    // The added direction controls are kept: a screen reader reads the fields in their order.
    return DisplayMarks::shown(view()->lines().text(from.line, from.column, to.line, to.column));
}

namespace {

// The item of the given kind that holds the offset, as Qt's own text boxes find it: a line is a
// row on screen (a wrapped row without the space it was broken at), a paragraph a whole line
// without its line end, a word as a double-click finds it; a character or a sentence within its
// line, a line end being a character of its own. Offsets of the whole text.
std::pair<qsizetype, qsizetype> itemAt(LogView *view, qsizetype offset,
                                       QAccessible::TextBoundaryType type)
{
    const qsizetype count = view->lines().size();
    if (type == QAccessible::NoBoundary)
        return {0, count};
    const LogView::Position p = view->positionOf(offset);
    const qsizetype lineStart = offset - p.column;
    const QString line = DisplayMarks::shown(view->lines().line(p.line));
    switch (type) {
    case QAccessible::ParagraphBoundary: {
        // Every row of a long line.
        const LineStore &lines = view->lines();
        const auto [first, last] = lines.rowsOf(p.line);
        return {lines.offsetOf(first, 0), lines.offsetOf(last, lines.lineLength(last))};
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
        return {lineStart + start, lineStart + end};
    }
    default:
        break;
    }
    const bool sentence = type == QAccessible::SentenceBoundary;
    // A line end is a character of its own; for sentences, as for lines and paragraphs, it
    // belongs to the line's last sentence, as in Qt's own boxes.
    if (p.column >= line.size() && (!sentence || line.isEmpty()))
        return {offset, sentence ? offset : qMin(offset + 1, count)};
    const qsizetype column = qMin(p.column, line.size() - 1);
    QTextBoundaryFinder finder(
        sentence ? QTextBoundaryFinder::Sentence : QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(column);
    const qsizetype start = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    finder.setPosition(column);
    const qsizetype next = finder.toNextBoundary();
    return {lineStart + qMax<qsizetype>(0, start), lineStart + (next < 0 ? line.size() : next)};
}

// The row after the one that holds the offset: the next row of its line, or the next line's
// first. (Qt's own boxes answer with the same row again when the row was broken at a space.)
std::pair<qsizetype, qsizetype> rowAfter(LogView *view, qsizetype offset)
{
    const LogView::Position p = view->positionOf(offset);
    const QTextLayout *layout = view->lineLayout(p.line);
    const QTextLine row = layout->lineForTextPosition(int(p.column));
    const qsizetype lineStart = offset - p.column;
    if (row.lineNumber() + 1 < layout->lineCount())
        return itemAt(view, lineStart + layout->lineAt(row.lineNumber() + 1).textStart(),
                      QAccessible::LineBoundary);
    if (p.line + 1 >= view->lines().lineCount())
        return {view->lines().size(), view->lines().size()};
    // The next line's first row starts after the line end; the next row of a long line where
    // this one ends.
    const bool lineEnd = !view->lines().continues(p.line + 1);
    return itemAt(view, lineStart + view->lines().lineLength(p.line) + (lineEnd ? 1 : 0),
                  QAccessible::LineBoundary);
}

} // namespace

QString LogViewAccessible::answer(std::pair<qsizetype, qsizetype> item, int *startOffset,
                                  int *endOffset) const
{
    *startOffset = windowOffset(view()->lines(), item.first);
    *endOffset = windowOffset(view()->lines(), item.second);
    return text(*startOffset, *endOffset);
}

QString LogViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    return answer(itemAt(view(), wholeOffset(offset), boundaryType), startOffset, endOffset);
}

QString LogViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    const qsizetype start = itemAt(view(), wholeOffset(offset), boundaryType).first;
    if (start <= windowStart(view()->lines())) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return answer(itemAt(view(), start - 1, boundaryType), startOffset, endOffset);
}

QString LogViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    const qsizetype at = wholeOffset(offset);
    return answer(boundaryType == QAccessible::LineBoundary
                      ? rowAfter(view(), at)
                      : itemAt(view(), itemAt(view(), at, boundaryType).second, boundaryType),
                  startOffset, endOffset);
}

int LogViewAccessible::characterCount() const
{
    const LineStore &lines = view()->lines();
    return int(lines.size() - windowStart(lines));
}

QRect LogViewAccessible::characterRect(int offset) const
{
    const QRect r = view()->characterRect(view()->positionOf(wholeOffset(offset)));
    if (r.isNull())
        return {};
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int LogViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint at = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(at))
        return -1;
    // A character before the window has no offset to tell.
    const qsizetype offset = view()->offsetOf(view()->positionAt(at));
    if (offset < windowStart(view()->lines()))
        return -1;
    return windowOffset(view()->lines(), offset);
}

void LogViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    view()->ensureVisible(view()->positionOf(wholeOffset(endIndex)));
    view()->ensureVisible(view()->positionOf(wholeOffset(startIndex)));
}

// The text's font and alignment, as Qt's own boxes tell them, for the line that holds the
// offset: every line of a log box has the same.
QString LogViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const auto [start, end] = itemAt(view(), wholeOffset(offset), QAccessible::ParagraphBoundary);
    *startOffset = windowOffset(view()->lines(), start);
    *endOffset = windowOffset(view()->lines(), end);
    const QFont font = view()->font();
    return u"font-family:\"%1\";font-size:%2pt;font-weight:%3;font-style:%4;"
           "text-position:baseline;text-align:left;"_s.arg(font.family())
               .arg(font.pointSize())
               .arg(font.weight() > QFont::Normal ? u"bold"_s : u"normal"_s)
               .arg(font.style() == QFont::StyleNormal ? u"normal"_s : u"italic"_s);
}
