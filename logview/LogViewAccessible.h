#pragma once

#include <QAccessibleWidget>

class LineStore;
class LogView;

// What a screen reader learns of a log box: its text, caret and selection, through Qt's text
// interface, as for Qt's own read-only text boxes. Offsets count UTF-16 code units, lines joined
// by LF, of the box's accessible text: its newest `textLimit()` code units, all of it until it
// grows longer (its start moved on by one if it would fall inside a surrogate pair). The
// interface counts in int, and a log box keeps more than an int counts; the newest text is what
// a reader of a log needs to reach. Every offset given and taken, the box's notices to a screen
// reader included, counts from the window's start; a place before it is told as its start.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogViewAccessible(LogView *view);

    // Makes Qt's accessibility ask this class for every LogView; once is enough.
    static void install();

    // The most code units the accessible text holds: INT_MAX, or what a test sets.
    static qsizetype textLimit();
    static void setTextLimit(qsizetype limit);
    // Where the window would start in a text of `size` code units, before any surrogate pair is
    // looked at.
    static qsizetype windowStartFor(qsizetype size);
    // Where the accessible text starts in the whole text.
    static qsizetype windowStart(const LineStore &lines);
    // An offset of the whole text as the accessible text counts it, within [0, its length].
    static int windowOffset(const LineStore &lines, qsizetype offset);
    // The accessible text, as shown (the marks of added direction controls as the controls).
    static QString windowText(const LineStore &lines);
    // What a screen reader is told when text is appended to `lines`, which was `sizeBefore` long
    // with its window from `startBefore`: what left the window's start, then what came at its end,
    // as far as the window holds it.
    struct TextChange
    {
        bool removed; // else inserted
        int position;
        QString text;
    };
    static QList<TextChange> appendedChanges(const LineStore &lines, qsizetype sizeBefore,
                                             qsizetype startBefore, QStringView appended);
    // Sends those as the view's notices.
    static void notifyAppended(LogView *view, qsizetype sizeBefore, qsizetype startBefore,
                               QStringView appended);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    LogView *view() const;
    // An offset of the accessible text in the whole text.
    qsizetype wholeOffset(int offset) const;
    // An item's ends in the whole text, told as the accessible text counts, and its text.
    QString answer(std::pair<qsizetype, qsizetype> item, int *startOffset, int *endOffset) const;
};
