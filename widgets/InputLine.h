#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QMargins>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <vector>

class QMenu;
class QStyleOptionFrame;

// A one-line text box that keys, mouse, clipboard, input methods and screen readers use as they
// use a QLineEdit, whose cost is what it shows, not what it holds: a QLineEdit shapes its whole
// text at every change (seconds and gigabytes for a paste of 50 MB), this box lays out only a
// window of the text around the part on screen, moves by characters and words on the text
// itself, and keeps each edit in its undo history as one string, never a record a character.
//
// It holds no line end: every line break that comes in (typed, pasted, set, from an input
// method) becomes one space, as a QLineEdit shows it, so what the box shows is one line and what
// it holds is that line. CR LF is one break.
//
// Not at a QLineEdit's parity: no validator, input mask, echo modes, completer, placeholder,
// drag and drop of text, right-to-left layout direction of the box (right-to-left text within it
// is laid out by Qt in the window that shows), and the text's length is counted in an int.
class InputLine : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool frame READ hasFrame WRITE setFrame)

public:
    explicit InputLine(QWidget *parent = nullptr);
    ~InputLine() override;

    QString text() const { return m_text; }
    // Also forgets the undo history, as QLineEdit::setText does.
    void setText(const QString &text);
    // Every line break of `text` as one space: what the box keeps of it.
    static QString oneLine(const QString &text);

    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int position);
    int cursorPositionAt(const QPoint &pos);
    QRect cursorRect() const;
    // The caret's rectangle were the caret at `textPos`, as cursorRect() gives it.
    QRect caretRectAt(int textPos) const { return rectForPos(textPos); }

    bool hasSelectedText() const { return m_selEnd > m_selStart; }
    QString selectedText() const;
    int selectionStart() const { return hasSelectedText() ? m_selStart : -1; }
    int selectionEnd() const { return hasSelectedText() ? m_selEnd : -1; }
    int selectionLength() const { return hasSelectedText() ? m_selEnd - m_selStart : -1; }
    void setSelection(int start, int length);

    bool isUndoAvailable() const { return !m_readOnly && m_undoState > 0; }
    bool isRedoAvailable() const
    {
        return !m_readOnly && m_undoState < static_cast<int>(m_history.size());
    }

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    void setTextMargins(const QMargins &margins);
    QMargins textMargins() const { return m_textMargins; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool hasFrame() const { return m_frame; }
    void setFrame(bool frame);
    bool isModified() const { return m_modified; }

    QMenu *createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The text's window that is laid out, as text positions [first, last): for tests, which
    // check that it stays about what shows. It holds at most MaxLaidOut characters (a box shows
    // a few hundred; a run of characters without width fills nothing).
    std::pair<int, int> laidOut() const;
    static constexpr int MaxLaidOut = 1 << 17;

public slots:
    void clear();
    void selectAll();
    void deselect();
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void insert(const QString &text);
    void backspace();
    void del();
    void home(bool mark);
    void end(bool mark);
    void cursorForward(bool mark, int steps = 1);
    void cursorBackward(bool mark, int steps = 1);
    void cursorWordForward(bool mark);
    void cursorWordBackward(bool mark);

signals:
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    void cursorPositionChanged(int oldPos, int newPos);
    void selectionChanged();
    void returnPressed();
    void editingFinished();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The undo history as QLineEdit keeps it, but one record an edit instead of one a
    // character: a run of records of one kind undoes and redoes as one, so grouping the
    // characters of one edit into a record changes nothing of what undo and redo do.
    enum class Kind {
        Separator,
        Insert,
        Remove,
        Delete,
        RemoveSelection,
        DeleteSelection,
        SetSelection
    };
    struct Command
    {
        Kind kind;
        int pos;
        QString text;
        int selStart = -1;
        int selEnd = -1;
    };

    void initStyleOption(QStyleOptionFrame *option) const;
    QRect lineRect() const; // where the text's line is, in the widget
    void processKey(QKeyEvent *event);
    void processShortcutOverride(QKeyEvent *event);
    bool isAcceptableInput(const QKeyEvent *event) const;

    // Editing, as QLineEdit's control does it; finishChange emits what changed.
    void addCommand(Command command);
    void separate() { m_separator = true; }
    void internalInsert(const QString &text);
    void internalDelete(bool wasBackspace, int length);
    void removeSelectedText();
    void internalDeselect();
    void internalUndo();
    void internalRedo();
    void internalSetText(const QString &text);
    void finishChange(bool edited = true);
    void moveCursor(int pos, bool mark);
    void selectWordAt(int pos);
    void emitCursorPositionChanged();
    void copyTo(QClipboard::Mode mode) const;
    void pasteFrom(QClipboard::Mode mode);
    void commitPreedit();
    bool composing() const { return !m_preedit.isEmpty(); }

    // Characters and words on the text itself, reading from `pos` only as far as the boundary
    // (graphemeAtOrBefore: ClusterReach either side).
    int nextCharacter(int pos) const;
    int previousCharacter(int pos) const;
    int nextWord(int pos) const;
    int previousWord(int pos) const;
    int graphemeAtOrBefore(int pos) const;

    // The view: which window of the text is laid out, and how far it is scrolled.
    void invalidateView();
    void ensureView() const;
    void layOut(int first, int last) const;
    qreal xOf(int textPos) const; // in the layout's units; textPos within the window
    int posAt(qreal x, QTextLine::CursorPosition how) const; // x in the layout's units
    int xToPos(int widgetX, QTextLine::CursorPosition how = QTextLine::CursorBetweenCharacters);
    QRect rectForPos(int textPos) const; // in the widget
    void resetBlink();
    void updateCursorArea();

    QString m_text;
    int m_cursor = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_lastCursor = -1;
    bool m_textDirty = false;
    bool m_selDirty = false;
    bool m_modified = false;

    std::vector<Command> m_history;
    int m_undoState = 0;
    bool m_separator = false;

    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_hideCursor = false;
    QList<QTextLayout::FormatRange> m_preeditFormats; // positions within the preedit

    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
    QMargins m_textMargins;
    bool m_readOnly = false;
    bool m_frame = true;

    // The laid-out window [m_first, m_last) of the text (with the preedit at the cursor, when
    // there is one), and the left edge of what shows, in the layout's pixels.
    mutable QTextLayout m_layout;
    mutable int m_first = 0;
    mutable int m_last = 0;
    mutable qreal m_hscroll = 0;
    mutable int m_leftChar = 0; // the text position at the left edge: where the view stays
    mutable qreal m_leftOffset = 0; // how far into that character the edge is
    mutable bool m_viewDirty = true;

    QBasicTimer m_blinkTimer;
    bool m_blinkOn = true;
    QBasicTimer m_tripleClickTimer;
    QPoint m_tripleClick;
    bool m_mousePressed = false;
};
