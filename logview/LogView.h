#pragma once

#include "LineStore.h"
#include "LogControl.h"
#include "LogLayout.h"
#include "core/DisplayMarks.h"
#include "core/FrameClock.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextOption>
#include <memory>
#include <optional>

class QMenu;
class QScrollBar;
class QTextLayout;

// A read-only box for text that grows at its end (the transcript and the raw log) or is replaced
// whole (the user list, once a frame at most). It keeps its lines in a LineStore and lays out
// only the lines on screen, so a box that holds millions of lines costs little more than their
// text. It wraps at its width, always shows its vertical scroll
// bar, follows its end while the caret is there, and lets the user select and copy with the
// mouse and the keyboard, as a read-only QPlainTextEdit does. Bursts of text are shown at most
// once a frame, the FrameClock's.
//
// As Qt splits its own text box, the view scrolls, paints and hands events on; LogLayout lays
// out the lines and LogControl keeps the caret and the selection.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // A place in the text: a line, and a column in UTF-16 code units within it.
    using Position = LogPosition;

    // Room between the text and the box's edges, as a text document leaves.
    static constexpr int Margin = LogLayout::Margin;

    // A list that changes in its middle (the user list) keeps its text plain: it is replaced
    // whole, and packing it would be work thrown away.
    explicit LogView(QWidget *parent = nullptr,
                     LineStore::Packing packing = LineStore::Packing::InBackground);
    ~LogView() override;

    // Adds the text at the end; it continues the last line.
    void append(QStringView text);
    // The same as valid UTF-8, as the inbound path gives it, with its longest line in bytes when
    // the writer knows it (LineStore::appendUtf8).
    void appendUtf8(QByteArrayView text, qsizetype longestLine = -1);
    // Replaces the whole text with valid UTF-8, the caret and the selection's other end going to
    // the places given in the new text (offsets of the whole text), as a text box's own cursor
    // goes where an edit leaves it. A copy taken before keeps what was copied.
    void replaceUtf8(QByteArrayView text, qsizetype anchor, qsizetype caret);
    // What comes from now on is kept packed against the text that `source` gets meanwhile, which
    // it comes from (LineStore::packAgainst): `source` is written first.
    void packAgainst(const LogView &source) { m_lines->packAgainst(*source.m_lines); }
    const LineStore &lines() const { return *m_lines; }
    // The store itself, for a copy that reads it later (a text replaced while a copy holds it goes
    // into a store of its own).
    std::shared_ptr<const LineStore> sharedLines() const { return m_lines; }
    // The text as shown (the marks of direction controls added for display as those controls);
    // a copy leaves them out.
    QString toPlainText() const { return DisplayMarks::shown(m_lines->text()); }
    // As QTextDocument::characterCount counts, the stock box's text being a document: the text
    // and the end of its last paragraph. A screen reader is told the text alone, as the stock
    // box tells it (LogViewAccessible::characterCount), so the two differ by one.
    qsizetype characterCount() const { return m_lines->size() + 1; }

    Position caret() const { return m_control.caret(); }
    Position anchor() const { return m_control.anchor(); }
    Position endPosition() const { return m_control.endPosition(); }
    // Moves the caret (with the selection's other end left where it is when `keepAnchor`) and
    // scrolls it into view.
    void setCaret(Position caret, bool keepAnchor = false);
    void setSelection(Position anchor, Position caret);
    // Moves the caret to the end, and the view with it, without laying out anything now.
    void moveCaretToEnd();
    bool hasSelection() const { return m_control.hasSelection(); }
    // The selection's ends, the earlier first.
    std::pair<Position, Position> selection() const { return m_control.selection(); }
    QString selectedText() const { return m_control.selectedText(); }
    void selectAll() { m_control.selectAll(); }
    void copy() const { m_control.copy(); }
    QMenu *createStandardContextMenu(QWidget *parent = nullptr)
    {
        return m_control.createStandardContextMenu(parent);
    }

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
    // Whether the view, once it shows the end, keeps showing it as text comes (the logs), or
    // stays where it is, as a text box does when text is added past its caret (the user list).
    void setKeepsShowingEnd(bool keeps);
    void scrollByPixels(int dy);
    // Replaces the vertical scroll bar (QAbstractScrollArea::setVerticalScrollBar), the view
    // following the new one; the old one is deleted.
    void setScrollBar(QScrollBar *bar);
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
    // As a text box's: the caret moved; the selection changed; text was added or replaced.
    void cursorPositionChanged();
    void selectionChanged();
    void textChanged();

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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    using Top = LogTop;

    QTextLayout *layout(qsizetype line);
    int lineHeight(qsizetype line);
    int wrapWidth() const;
    void followScrollBar();
    void setTop(Top top);
    void scrollByRows(int rows);
    void scrollTo(Top to);
    int wholeRowsOnScreen();
    void syncSoon();
    void sync();
    void syncIfPending();
    void keepOnlyLayoutsOnScreen();
    void dragTo(QPoint viewportPoint);
    void dragScrollSoon();

    std::shared_ptr<LineStore> m_lines;
    LogLayout m_layout;
    LogControl m_control;
    bool m_follow = true;
    bool m_keepsShowingEnd = true;
    Top m_top;
    FrameClock::Frame m_frame; // text came that the view does not show yet
    QBasicTimer m_dragScroll;
    QPoint m_dragPoint;
    bool m_dragging = false;
    int m_wheelRemainder = 0;
};
