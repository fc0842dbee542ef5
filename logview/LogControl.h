#pragma once

#include "LineStore.h"
#include "LogLayout.h"

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class QMimeData;
class QWidget;

// What a person does with the text of a log box, as Qt's own text control does it for a text
// box: the caret and the selection, the word and line rules of the mouse, the keys that move,
// copying, and the notices that a caret moved or a selection changed. It knows places, not
// pixels (the view finds the place under the pointer), so it works without a shown widget.
class LogControl : public QObject
{
    Q_OBJECT

public:
    using Position = LogPosition;

    // `widget` is what screen readers hear the notices from.
    LogControl(std::shared_ptr<const LineStore> lines, LogLayout &layout, QWidget *widget);

    Position caret() const { return m_caret; }
    Position anchor() const { return m_anchor; }
    Position endPosition() const;
    bool hasSelection() const { return m_anchor != m_caret; }
    // The selection's ends, the earlier first.
    std::pair<Position, Position> selection() const
    {
        return m_anchor < m_caret ? std::pair(m_anchor, m_caret) : std::pair(m_caret, m_anchor);
    }
    QString selectedText() const;
    Position clamped(Position p) const;

    // The text was replaced, in the same store or another: the caret and the selection's other
    // end go to the places given, and a drag or a run of Up and Down starts anew.
    void setLines(std::shared_ptr<const LineStore> lines, Position anchor, Position caret);
    // Whether a copy of a range of the store (the clipboard's) is still held, which reads the
    // store until it goes.
    bool isCopied() const { return !m_copies.expired(); }

    // Moves the caret, with the selection's other end left where it is when `keepAnchor`.
    void setCaret(Position caret, bool keepAnchor = false);
    void setSelection(Position anchor, Position caret);
    void moveCaretToEnd();
    void selectAll();
    void copy() const;
    // What other programs get as the primary selection (X11), where there is one.
    void copyToSelectionClipboard() const;
    QMenu *createStandardContextMenu(QWidget *parent);

    // A key: true when it moved the caret or copied. `page` scrolls the view by a page in the
    // given direction and says by how many rows.
    bool keyPress(QKeyEvent *event, const std::function<int(int)> &page);

    // The mouse, at the place under the pointer and its distance across the line's layout.
    void press(Position p, QPoint point, Qt::KeyboardModifiers modifiers, qreal x);
    void drag(Position p, qreal x);
    void release();
    void doubleClick(Position p, QPoint point);

signals:
    // As a text box's: the caret moved; the selection changed; either needs painting.
    void cursorPositionChanged();
    void selectionChanged();
    void changed();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Marks the start of a change to the caret or the selection; the outermost tells what
    // changed when it ends.
    class Change
    {
    public:
        explicit Change(LogControl *control, bool forceSelection = false);
        ~Change();
        Change(const Change &) = delete;
        Change &operator=(const Change &) = delete;

    private:
        LogControl *m_control;
        Position m_caret;
        Position m_anchor;
        bool m_forceSelection;
    };

    void announce(Position caret, Position anchor, bool forceSelection);
    void moveCaretTo(Position p, bool keepAnchor);
    Position movedByKey(QKeyEvent *event, bool *handled, bool *vertical,
                        const std::function<int(int)> &page);
    Position verticalMove(Position from, int rows);
    Position lineStartOf(qsizetype line) const;
    Position lineEndOf(qsizetype line) const;
    void extendSelectionTo(Position p, std::optional<qreal> x);
    void extendByWords(Position p, std::optional<qreal> x);
    QMimeData *selectionMimeData() const;

    std::shared_ptr<const LineStore> m_lines;
    // The copies of ranges of the store hold it through a holder of their own, which this sees.
    mutable std::weak_ptr<const LineStore> m_copies;
    LogLayout &m_layout;
    QWidget *m_widget;
    Position m_anchor;
    Position m_caret;
    // Where across Up and Down keep the caret, from the first of them on.
    std::optional<qreal> m_verticalX;
    // What a double-click or a triple-click selected, which a drag then extends by words or
    // lines.
    std::optional<std::pair<Position, Position>> m_wordSelection;
    std::optional<std::pair<Position, Position>> m_lineSelection;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;
    int m_changes = 0;
    bool m_caretTold = true;
    bool m_selectionTold = true;
};
