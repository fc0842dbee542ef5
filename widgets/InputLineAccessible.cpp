/*
 * Presents the input line to assistive technology as editable text, adding Qt's text and
 * editable-text interfaces to the plain widget one. A factory creates the object when Qt asks for
 * one, and its answers are read from the widget at the time of the call. Questions about the
 * character, word or sentence near an offset go through a helper that hands Qt's default rules
 * only a stretch of a long text, then shifts the offsets found back to the whole. Edits build a
 * complete new string and set it, which also empties the undo history.
 */
#include "InputLineAccessible.h"

#include "InputLine.h"

#include <QFontMetrics>

namespace {

// How far either side of an offset the characters, words and sentences around it are looked
// for: a text no longer than twice this is read whole, as Qt reads a QLineEdit's.
constexpr int Reach = 4096;

// A stretch of the text, read by Qt's own rules for the text around an offset.
class Stretch : public QAccessibleTextInterface
{
public:
    explicit Stretch(QString text)
        : m_text(std::move(text))
    { }
    // The interface leaves these pure virtual, so they need bodies; a stretch has no selection,
    // caret or place on screen.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int start, int end) const override { return m_text.mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString m_text;
};

using Reader
    = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;

// Qt's answer for the whole text, found in the stretch around the offset.
QString around(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
               int *startOffset, int *endOffset, Reader read)
{
    const int len = static_cast<int>(text.size());
    // Other boundaries, such as lines and paragraphs, may lie any distance away, so they are
    // looked for in the whole text.
    const bool local = boundary == QAccessible::CharBoundary
        || boundary == QAccessible::WordBoundary || boundary == QAccessible::SentenceBoundary;
    // An offset outside the text goes to Qt unchanged, with the true length, so that Qt's own
    // handling of it applies.
    if (!local || len <= 2 * Reach || offset < 0 || offset > len) {
        Stretch whole(text);
        // The reader is virtual, but Stretch does not override it, so Qt's default implementation
        // runs and does not come back here.
        return (whole.*read)(offset, boundary, startOffset, endOffset);
    }
    // For offset 50000 in a text of 100000, the stretch is 45904 to 54096 and is asked about
    // offset 4096; a start found at 4090 is given back as 49994.
    const int first = qMax(0, offset - Reach);
    const int last = qMin(len, offset + Reach);
    Stretch stretch(text.mid(first, last - first));
    const QString found = (stretch.*read)(offset - first, boundary, startOffset, endOffset);
    // A negative offset means that nothing was found and must stay negative, so it is not shifted.
    if (*startOffset >= 0)
        *startOffset += first;
    if (*endOffset >= 0)
        *endOffset += first;
    return found;
}

QAccessibleInterface *makeAccessible(const QString &className, QObject *object)
{
    // Qt asks again with the name of each base class, so a subclass of InputLine without a factory
    // of its own ends up here too.
    if (className == QLatin1String("InputLine") && object && object->isWidgetType())
        return new InputLineAccessible(static_cast<InputLine *>(object));
    // Null leaves the object to the other factories and to Qt's own interfaces.
    return nullptr;
}

} // namespace

void installInputLineAccessible()
{
    // The initializer of a local static runs once, so the call that each InputLine constructor
    // makes registers the factory only the first time.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

InputLineAccessible::InputLineAccessible(InputLine *line)
    : QAccessibleWidget(line, QAccessible::EditableText)
{
    // Objects connected to these signals are reported as controlled by this box.
    addControllingSignal(QStringLiteral("textChanged(QString)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

InputLine *InputLineAccessible::line() const
{
    // The cast holds because the factory makes this object only for an InputLine.
    return static_cast<InputLine *>(widget());
}

QString InputLineAccessible::text(QAccessible::Text t) const
{
    QString str;
    if (t == QAccessible::Value)
        str = line()->text();
    // Names and descriptions, and an empty value too, get the base class's answer.
    if (str.isEmpty())
        str = QAccessibleWidget::text(t);
    return str;
}

void InputLineAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    line()->setText(text);
}

QAccessible::State InputLineAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (line()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    state.selectableText = true;
    return state;
}

// The result is a void pointer that the caller casts back to the interface, so each cast must pick
// that base first: with several bases their addresses differ from that of the object.
void *InputLineAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void InputLineAccessible::addSelection(int startOffset, int endOffset)
{
    // The box has a single selection, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

QString InputLineAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

int InputLineAccessible::cursorPosition() const
{
    return line()->cursorPosition();
}

// Where the character shows on screen (a QLineEdit's answer leaves out its scroll and frame).
QRect InputLineAccessible::characterRect(int offset) const
{
    const QString ch = text(offset, offset + 1);
    // At the end of the text there is no character to show, only a place for the caret.
    if (ch.isEmpty())
        return {};
    const QFontMetrics fm(line()->font());
    // A caret's rectangle stands 5 pixels out on the left of the place between characters.
    const QRect caret = line()->caretRectAt(offset);
    // A caret rectangle at x 20 puts the character at 25. The width is that of the character
    // measured alone.
    QRect r(caret.x() + 5, caret.y(), fm.horizontalAdvance(ch), fm.height());
    r.moveTo(line()->mapToGlobal(r.topLeft()));
    return r;
}

int InputLineAccessible::selectionCount() const
{
    return line()->hasSelectedText() ? 1 : 0;
}

int InputLineAccessible::offsetAtPoint(const QPoint &point) const
{
    return line()->cursorPositionAt(line()->mapFromGlobal(point));
}

void InputLineAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Without a selection the widget's getters give -1; returning here leaves the zeros set above.
    if (selectionIndex != 0 || !line()->hasSelectedText())
        return;
    *startOffset = line()->selectionStart();
    *endOffset = line()->selectionEnd();
}

QString InputLineAccessible::text(int startOffset, int endOffset) const
{
    // A reversed range would give mid a negative count, which it takes to mean everything up to
    // the end.
    if (startOffset > endOffset)
        return {};
    return line()->text().mid(startOffset, endOffset - startOffset);
}

QString InputLineAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                              int *startOffset, int *endOffset) const
{
    // An offset of -2 stands for the caret. It is replaced first, because the helper would treat
    // it as an offset outside the text.
    if (offset == -2)
        offset = cursorPosition();
    return around(line()->text(), offset, boundary, startOffset, endOffset,
                  &QAccessibleTextInterface::textBeforeOffset);
}

QString InputLineAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                             int *startOffset, int *endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    return around(line()->text(), offset, boundary, startOffset, endOffset,
                  &QAccessibleTextInterface::textAfterOffset);
}

QString InputLineAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int *startOffset, int *endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    return around(line()->text(), offset, boundary, startOffset, endOffset,
                  &QAccessibleTextInterface::textAtOffset);
}

void InputLineAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        line()->deselect();
}

void InputLineAccessible::setCursorPosition(int position)
{
    line()->setCursorPosition(position);
}

void InputLineAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // An end before the start gives a negative length: 7 to 3 selects 3 to 7 and leaves the caret
    // at 3.
    if (selectionIndex == 0)
        line()->setSelection(startOffset, endOffset - startOffset);
}

int InputLineAccessible::characterCount() const
{
    return static_cast<int>(line()->text().size());
}

void InputLineAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The start comes last, so that the caret rests there. Moving the caret also drops any
    // selection.
    line()->setCursorPosition(endIndex);
    line()->setCursorPosition(startIndex);
}

void InputLineAccessible::deleteText(int startOffset, int endOffset)
{
    // text() returns a string of its own, so remove leaves the widget alone until setText, which
    // puts the caret at the end. Deleting 2 to 5 from "abcdefg" sets "abfg".
    line()->setText(line()->text().remove(startOffset, endOffset - startOffset));
}

void InputLineAccessible::insertText(int offset, const QString &text)
{
    // Line breaks in the inserted text become spaces in setText, so the box may grow by less than
    // the text's length when it holds CR LF.
    line()->setText(line()->text().insert(offset, text));
}

void InputLineAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // One call to setText, so listeners see a single change and not a removal followed by an
    // insertion.
    line()->setText(line()->text().replace(startOffset, endOffset - startOffset, text));
}
