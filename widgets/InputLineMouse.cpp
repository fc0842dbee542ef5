// The mouse, focus, the context menu and the clipboard, as a QLineEdit has them.

#include "InputLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>

namespace {

// A menu shows what follows the tab in its shortcut column, as in "&Undo" with Ctrl+Z beside it.
// The action itself gets no shortcut; the keys are handled by processKey().
QString withShortcut(const QString &caption, QKeySequence::StandardKey key)
{
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return caption;
    return caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

QString lineEditText(const char *source)
{
    // Looked up under QLineEdit's own context, so Qt's translations serve here without new
    // entries.
    return QCoreApplication::translate("QLineEdit", source);
}

} // namespace

void InputLine::mousePressEvent(QMouseEvent *event)
{
    // The right button opens the context menu, which needs the selection left as it is.
    if (event->button() == Qt::RightButton)
        return;
    const QPoint point = event->position().toPoint();
    // A press soon after a double click and close to it is the third click. It returns before
    // m_mousePressed is set, so moving the mouse afterwards does not shrink the selection of the
    // whole text.
    if (m_tripleClickTimer.isActive()
        && (point - m_tripleClick).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    // Only the left button starts a drag, but a middle press moves the caret too, so the paste on
    // its release goes in where the mouse was pressed.
    m_mousePressed = event->button() == Qt::LeftButton;
    const bool mark = event->modifiers() & Qt::ShiftModifier;
    moveCursor(xToPos(point.x()), mark);
    update();
}

void InputLine::mouseMoveEvent(QMouseEvent *event)
{
    // The press must have begun a drag in this box: the button alone is also down after a double
    // or triple click, and the selection made there must stay.
    if (!(event->buttons() & Qt::LeftButton) || !m_mousePressed)
        return;
    // A drag past either edge takes the caret beyond what shows; the view follows it there,
    // as a QLineEdit's does.
    moveCursor(xToPos(event->position().toPoint().x()), true);
    update();
}

void InputLine::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_mousePressed = false;
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() == Qt::LeftButton) {
        copyTo(QClipboard::Selection);
    } else if (!m_readOnly && event->button() == Qt::MiddleButton) {
        // insert() replaces the selection, and a middle press with Shift has just extended one.
        // Dropping it makes this paste add text without deleting any.
        deselect();
        insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void InputLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    selectWordAt(xToPos(point.x()));
    // Starts the time in which mousePressEvent takes another press near this point as a triple
    // click.
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_tripleClick = point;
}

void InputLine::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Focus that comes by keyboard selects everything, so typing replaces it. A click does not,
    // because the press sets the caret, and an existing selection is kept.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason) {
        if (!hasSelectedText())
            selectAll();
    }
    resetBlink();
    update();
    QWidget::focusInEvent(event);
}

void InputLine::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // The selection survives a switch to another window or an opening popup; without that, Cut and
    // Copy in the context menu would find nothing selected.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    // Opening the box's own menu does not end the editing. It is recognised by its parent, which
    // is why createStandardContextMenu() makes the menu a child of this box.
    if (reason != Qt::PopupFocusReason
        || !(QApplication::activePopupWidget()
             && QApplication::activePopupWidget()->parentWidget() == this))
        emit editingFinished();
    update();
    QWidget::focusOutEvent(event);
}

// The caller decides when the menu goes; as a child of the box it is deleted with it at the
// latest. What is enabled is settled here, once, from the state at the time of the call.
QMenu *InputLine::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [menu](const QString &caption, const char *icon, bool enabled) {
        QAction *action = menu->addAction(caption);
        action->setEnabled(enabled);
        action->setObjectName(QString::fromLatin1(icon));
        if (QIcon::hasThemeIcon(QString::fromLatin1(icon)))
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        return action;
    };
    if (!m_readOnly) {
        connect(add(withShortcut(lineEditText("&Undo"), QKeySequence::Undo), "edit-undo",
                    isUndoAvailable()),
                &QAction::triggered, this, &InputLine::undo);
        connect(add(withShortcut(lineEditText("&Redo"), QKeySequence::Redo), "edit-redo",
                    isRedoAvailable()),
                &QAction::triggered, this, &InputLine::redo);
        menu->addSeparator();
        connect(add(withShortcut(lineEditText("Cu&t"), QKeySequence::Cut), "edit-cut",
                    hasSelectedText()),
                &QAction::triggered, this, &InputLine::cut);
    }
    connect(add(withShortcut(lineEditText("&Copy"), QKeySequence::Copy), "edit-copy",
                hasSelectedText()),
            &QAction::triggered, this, &InputLine::copy);
    if (!m_readOnly) {
        connect(add(withShortcut(lineEditText("&Paste"), QKeySequence::Paste), "edit-paste",
                    !QGuiApplication::clipboard()->text().isEmpty()),
                &QAction::triggered, this, &InputLine::paste);
        connect(add(lineEditText("Delete"), "edit-delete", !m_text.isEmpty() && hasSelectedText()),
                &QAction::triggered, this, [this] {
                    // Tested again, since the selection may have changed while the menu was open.
                    if (!hasSelectedText())
                        return;
                    QGuiApplication::inputMethod()->reset();
                    removeSelectedText();
                    // Keeps what is typed next out of this deletion's undo step.
                    // removeSelectedText() emits no text signals itself, so finishChange() must
                    // follow.
                    separate();
                    finishChange();
                });
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    const bool allSelected = m_selStart == 0 && m_selEnd == m_text.size();
    connect(add(withShortcut(lineEditText("Select All"), QKeySequence::SelectAll), "select-all",
                !m_text.isEmpty() && !allSelected),
            &QAction::triggered, this, &InputLine::selectAll);
    return menu;
}

void InputLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself on closing;
    // otherwise each right click would leave one more child behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void InputLine::cut()
{
    if (hasSelectedText()) {
        copy();
        del();
    }
}

void InputLine::copy() const
{
    copyTo(QClipboard::Clipboard);
}

void InputLine::copyTo(QClipboard::Mode mode) const
{
    const QString selected = selectedText();
    // Copying with nothing selected keeps what the clipboard holds.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected, mode);
}

void InputLine::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void InputLine::pasteFrom(QClipboard::Mode mode)
{
    const QString clip = QGuiApplication::clipboard()->text(mode);
    // An empty clipboard still goes through when text is selected, and the insert then just
    // deletes the selection.
    if (!clip.isEmpty() || hasSelectedText()) {
        // Parted on both sides, so that a paste is undone apart from what was typed before and
        // after it.
        separate();
        insert(clip);
        separate();
    }
}
