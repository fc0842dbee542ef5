// Keys, as a QLineEdit reads them: which shortcuts the box takes before the window's, and what
// each key does.

#include "InputLine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// Which keyboard scheme the platform's key bindings are: only Windows binds Alt+Shift+Backspace
// to Redo, only X11 Ctrl+Shift+Insert to Paste (QLineEdit asks the platform theme itself).
bool windowsScheme()
{
    // Worked out at the first call and kept, so the bindings are not searched again at each key.
    static const bool windows
        = QKeySequence::keyBindings(QKeySequence::Redo)
              .contains(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
    return windows;
}

bool x11Scheme()
{
    static const bool x11 = QKeySequence::keyBindings(QKeySequence::Paste)
                                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    return x11;
}

} // namespace

bool InputLine::isAcceptableInput(const QKeyEvent *event) const
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Format characters such as the zero-width non-joiner come before the modifier test, because
    // some keyboards type them with Ctrl+Shift.
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift are shortcuts; AltGr (Ctrl+Alt) types.
    if (event->modifiers() == Qt::ControlModifier
        || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // isPrint() turns down control characters such as Tab and Escape, but private-use characters
    // as well, so those are let in by their category.
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // One half of a surrogate pair is not printable by itself. A character outside the basic
    // plane, such as an emoji, is let in if its two halves arrive together.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Accepting the event makes Qt deliver the key to the box as an ordinary key press; left
// unaccepted, it may trigger a shortcut of the window. A read-only box claims the keys that copy,
// select or move, and leaves the editing ones to the window.
void InputLine::processShortcutOverride(QKeyEvent *ke)
{
    if (ke == QKeySequence::Copy || ke == QKeySequence::MoveToNextWord
        || ke == QKeySequence::MoveToPreviousWord || ke == QKeySequence::MoveToStartOfLine
        || ke == QKeySequence::MoveToEndOfLine || ke == QKeySequence::MoveToStartOfDocument
        || ke == QKeySequence::MoveToEndOfDocument || ke == QKeySequence::SelectNextWord
        || ke == QKeySequence::SelectPreviousWord || ke == QKeySequence::SelectStartOfLine
        || ke == QKeySequence::SelectEndOfLine || ke == QKeySequence::SelectStartOfBlock
        || ke == QKeySequence::SelectEndOfBlock || ke == QKeySequence::SelectStartOfDocument
        || ke == QKeySequence::SelectAll || ke == QKeySequence::SelectEndOfDocument) {
        ke->accept();
    } else if (ke == QKeySequence::Paste || ke == QKeySequence::Cut || ke == QKeySequence::Redo
               || ke == QKeySequence::Undo || ke == QKeySequence::DeleteCompleteLine) {
        if (!m_readOnly)
            ke->accept();
    } else if (ke->modifiers() == Qt::NoModifier || ke->modifiers() == Qt::ShiftModifier
               || ke->modifiers() == Qt::KeypadModifier) {
        // Keys below Key_Escape are the ones that type a character. Claiming them keeps a window
        // shortcut on a bare letter from taking it out of the typing.
        if (ke->key() < Qt::Key_Escape) {
            if (!m_readOnly)
                ke->accept();
        } else {
            switch (ke->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                if (!m_readOnly)
                    ke->accept();
                break;
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Left:
            case Qt::Key_Right:
                ke->accept();
                break;
            default:
                break;
            }
        }
    }
}

void InputLine::processKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        // Text still being composed is committed first, so that slots of the signals below read
        // the whole line.
        QGuiApplication::inputMethod()->commit();
        emit returnPressed();
        emit editingFinished();
        // Left unaccepted so that the key travels on to the parent, where a dialog can press its
        // default button.
        event->ignore();
        return;
    }

    bool unknown = false;
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    // The first match wins, so the platform's bindings are tried before the plain tests for Ctrl
    // and Backspace at the end. In a read-only box an editing key still matches here: it does
    // nothing, but it is accepted and does not reach the parent.
    if (event == QKeySequence::Undo) {
        if (!m_readOnly)
            undo();
    } else if (event == QKeySequence::Redo) {
        if (!m_readOnly)
            redo();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Paste) {
        if (!m_readOnly) {
            const bool selection = x11Scheme() && event->modifiers() == (Qt::CTRL | Qt::SHIFT)
                && event->key() == Qt::Key_Insert;
            pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        }
    } else if (event == QKeySequence::Cut) {
        if (!m_readOnly && hasSelectedText()) {
            // Copied before del(), which removes the selection that copy() reads.
            copy();
            del();
        }
    } else if (event == QKeySequence::DeleteEndOfLine) {
        if (!m_readOnly) {
            setSelection(m_cursor, static_cast<int>(m_text.size()));
            copy();
            del();
        }
    } else if (event == QKeySequence::MoveToStartOfLine
               || event == QKeySequence::MoveToStartOfBlock) {
        home(false);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock) {
        end(false);
    } else if (event == QKeySequence::SelectStartOfLine
               || event == QKeySequence::SelectStartOfBlock) {
        home(true);
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        end(true);
    } else if (event == QKeySequence::MoveToNextChar) {
        // Outside the Windows scheme, a move without marking first collapses the selection to its
        // end; under it, the caret moves on by one character from where it is.
        if (hasSelectedText() && !windowsScheme())
            moveCursor(m_selEnd, false);
        else
            ltr ? cursorForward(false) : cursorBackward(false);
    } else if (event == QKeySequence::SelectNextChar) {
        // The key bindings name the right arrow "next", but the text runs the other way in a
        // right-to-left layout, so forward and backward change places. The same holds for the word
        // moves below.
        ltr ? cursorForward(true) : cursorBackward(true);
    } else if (event == QKeySequence::MoveToPreviousChar) {
        if (hasSelectedText() && !windowsScheme())
            moveCursor(m_selStart, false);
        else
            ltr ? cursorBackward(false) : cursorForward(false);
    } else if (event == QKeySequence::SelectPreviousChar) {
        ltr ? cursorBackward(true) : cursorForward(true);
    } else if (event == QKeySequence::MoveToNextWord) {
        ltr ? cursorWordForward(false) : cursorWordBackward(false);
    } else if (event == QKeySequence::MoveToPreviousWord) {
        ltr ? cursorWordBackward(false) : cursorWordForward(false);
    } else if (event == QKeySequence::SelectNextWord) {
        ltr ? cursorWordForward(true) : cursorWordBackward(true);
    } else if (event == QKeySequence::SelectPreviousWord) {
        ltr ? cursorWordBackward(true) : cursorWordForward(true);
    } else if (event == QKeySequence::Delete) {
        if (!m_readOnly)
            del();
    } else if (event == QKeySequence::DeleteEndOfWord) {
        if (!m_readOnly) {
            // Text already selected is deleted in place of the word.
            if (!hasSelectedText())
                cursorWordForward(true);
            if (hasSelectedText())
                del();
        }
    } else if (event == QKeySequence::DeleteStartOfWord) {
        if (!m_readOnly) {
            if (!hasSelectedText())
                cursorWordBackward(true);
            // At the start of the text there is no word to mark, and del() without a selection
            // would delete the character after the caret.
            if (hasSelectedText())
                del();
        }
    } else if (event == QKeySequence::DeleteCompleteLine) {
        if (!m_readOnly) {
            setSelection(0, static_cast<int>(m_text.size()));
            copy();
            del();
        }
    } else if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Backspace) {
            if (!m_readOnly) {
                cursorWordBackward(true);
                del();
            }
        } else {
            unknown = true;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        if (!m_readOnly)
            backspace();
    } else {
        unknown = true;
    }

    if (event->key() == Qt::Key_Direction_L || event->key() == Qt::Key_Direction_R) {
        setLayoutDirection(event->key() == Qt::Key_Direction_L ? Qt::LeftToRight : Qt::RightToLeft);
        // The chain above has marked these keys unknown; without this they would go on to be
        // inserted or ignored.
        unknown = false;
    }

    if (unknown && !m_readOnly && isAcceptableInput(event)) {
        insert(event->text());
        event->accept();
        return;
    }
    // Keys the box has no use for go to the parent widget.
    if (unknown) {
        event->ignore();
        return;
    }
    // Where the platform has a mouse selection, as on X11, text selected by keyboard goes there as
    // well. copyTo() skips an empty selection, so just moving the caret keeps what was there.
    if (QGuiApplication::clipboard()->supportsSelection())
        copyTo(QClipboard::Selection);
    event->accept();
}

bool InputLine::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        processShortcutOverride(static_cast<QKeyEvent *>(event));
        // True whether or not the key was claimed: the answer Qt reads is the accepted flag, set
        // by processShortcutOverride().
        return true;
    }
    return QWidget::event(event);
}

void InputLine::keyPressEvent(QKeyEvent *event)
{
    processKey(event);
    // Shows the caret afresh after a key the box used; Enter and unknown keys, which are ignored,
    // leave the blinking as it is.
    if (event->isAccepted())
        resetBlink();
}
