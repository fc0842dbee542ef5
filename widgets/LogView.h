#pragma once

#include "LineStore.h"
#include "LogLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QTextOption>
#include <QTimer>
#include <memory>
#include <optional>
#include <unordered_map>

class QMenu;
class QMimeData;
class QTextLayout;

// A read-only box for text that only grows: the transcript and the raw log. It keeps its lines
// in a LineStore and lays out only the lines on screen, so a box that holds millions of lines
// costs little more than their text. It wraps at its width, always shows its vertical scroll
// bar, follows its end while the caret is there, and lets the user select and copy with the
// mouse and the keyboard, as a read-only QPlainTextEdit does. Bursts of text are shown at most
// once a frame.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // A place in the text: a line, and a column in UTF-16 code units within it.
    using Position = LogPosition;

    // Room between the text and the box's edges, as a text document leaves.
    static constexpr int Margin = 4;
    // The longest time between new text and its showing.
    static constexpr int FrameMs = 16;

    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // Adds the text at the end; it continues the last line.
    void append(QStringView text);
    const LineStore &lines() const { return *m_lines; }
    QString toPlainText() const { return m_lines->text(); }
    // As a text document counts: the text, and one more.
    qsizetype characterCount() const { return m_lines->size() + 1; }

    Position caret() const { return m_caret; }
    Position anchor() const { return m_anchor; }
    Position endPosition() const;
    // Moves the caret (with the selection's other end left where it is when `keepAnchor`) and
    // scrolls it into view.
    void setCaret(Position caret, bool keepAnchor = false);
    void setSelection(Position anchor, Position caret);
    // Moves the caret to the end, and the view with it, without laying out anything now.
    void moveCaretToEnd();
    bool hasSelection() const { return m_anchor != m_caret; }
    // The selection's ends, the earlier first.
    std::pair<Position, Position> selection() const
    {
        return m_anchor < m_caret ? std::pair(m_anchor, m_caret) : std::pair(m_caret, m_anchor);
    }
    QString selectedText() const;
    void selectAll();
    void copy() const;
    QMenu *createStandardContextMenu(QWidget *parent = nullptr);

    // Between a place in the whole text and a position.
    qsizetype offsetOf(Position p) const { return m_lines->offsetOf(p.line, p.column); }
    Position positionOf(qsizetype offset) const;

    // In viewport coordinates; empty for a character that is not on screen.
    QRect characterRect(Position p);
    // The caret's place, one pixel wide.
    QRect caretRect();
    Position positionAt(QPoint viewportPoint);

    // The first line on screen, as the scroll bar counts.
    qsizetype topLine();
    // Whether the view shows the end and keeps showing it as text comes.
    bool followsEnd() const { return m_follow; }
    void scrollByPixels(int dy);
    // Scrolls as little as shows the place's row.
    void ensureVisible(Position p);

    // The line laid out as it shows.
    const QTextLayout *lineLayout(qsizetype line) { return layout(line); }

    // How every line is laid out: left to right, wrapped at the width, a word longer than the
    // width broken.
    static QTextOption textOption();
    // How far the rows after a line's first stand in from the margin.
    int hangingIndent() const;
    void setHangingIndent(int pixels);

signals:
    // As a text box's: the caret moved; the selection changed.
    void cursorPositionChanged();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Top
    {
        qsizetype line = 0;
        int offset = 0; // pixels of that line above the view
    };

    QTextLayout *layout(qsizetype line);
    int lineHeight(qsizetype line);
    int wrapWidth() const;
    Top bottomTop();
    void setTop(Top top);
    void syncSoon();
    void sync();
    void syncIfPending();
    void keepOnlyLayoutsOnScreen();
    std::optional<int> lineY(qsizetype line);
    Position clamped(Position p) const;
    void moveCaretTo(Position p, bool keepAnchor);
    Position movedByKey(QKeyEvent *event, bool *handled, bool *vertical);
    Position verticalMove(Position from, int rows);
    void dragTo(QPoint viewportPoint);
    void dragScrollSoon();
    void extendSelectionTo(Position p, std::optional<int> x = std::nullopt);
    void extendByWords(Position p, std::optional<int> x);
    Position lineEndOf(qsizetype line) const;
    void scrollByRows(int rows);
    int wholeRowsOnScreen();
    int topY() const;
    QMimeData *selectionMimeData() const;
    void copyToSelectionClipboard() const;
    // Marks the start of a change to the caret or the selection; the outermost tells what
    // changed when it ends.
    class Change
    {
    public:
        explicit Change(LogView *view, bool forceSelection = false);
        ~Change();
        Change(const Change &) = delete;
        Change &operator=(const Change &) = delete;

    private:
        LogView *m_view;
        Position m_caret;
        Position m_anchor;
        bool m_forceSelection;
    };
    void announce(Position caret, Position anchor, bool forceSelection);

    // Shared with what the clipboard holds of it.
    std::shared_ptr<LineStore> m_lines;
    Position m_anchor;
    Position m_caret;
    bool m_follow = true;
    Top m_top;
    LogLayout m_layout;
    QTimer m_syncTimer;
    QElapsedTimer m_sinceSync;
    QBasicTimer m_dragScroll;
    QPoint m_dragPoint;
    bool m_dragging = false;
    // What a double-click or a triple-click selected, which a drag then extends by words or lines.
    std::optional<std::pair<Position, Position>> m_wordSelection;
    std::optional<std::pair<Position, Position>> m_lineSelection;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;
    int m_wheelRemainder = 0;
    int m_changes = 0;
    bool m_caretTold = true;
    bool m_selectionTold = true;
    // Where across Up and Down keep the caret, from the first of them on.
    std::optional<qreal> m_verticalX;
};
