// Painting: the frame, the laid-out window of the text with the selection and the preedit, and
// the caret with its blink; the box's timers, the triple click's among them, come here.

#include "InputLine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimerEvent>

void InputLine::resetBlink()
{
    // Lit before the timer is decided on, so the caret stays visible when no blinking follows.
    m_blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a full on and off cycle and each tick toggles once, so 1000 ms gives a
    // 500 ms timer. Below 2 the half would be 0, a timer that fires without pause.
    if (hasFocus() && !m_readOnly && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
    updateCursorArea();
}

void InputLine::updateCursorArea()
{
    update();
}

void InputLine::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        updateCursorArea();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        // Stopped at its first tick, since it would repeat otherwise.
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void InputLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);

    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(m_textMargins);
    p.setClipRect(contents);
    // Has to come before m_first, m_last, m_hscroll and the layout are read, as it brings them up
    // to date when the view is dirty.
    ensureView();
    const QRect line = lineRect();
    const QFontMetrics fm = fontMetrics();
    // With a line ascent of 18 and a font ascent of 12, the layout is drawn 6 pixels higher.
    const QTextLine textLine = m_layout.lineAt(0);
    // The baseline stays put whatever scripts the window holds.
    const QPointF topLeft
        = line.topLeft() - QPoint(m_hscroll, qRound(textLine.ascent()) - fm.ascent());
    const QPalette pal = palette();
    p.setPen(pal.text().color());

    QList<QTextLayout::FormatRange> selections;
    // Cut to the laid-out window; a selection wholly outside it leaves `to` at or below `from` and
    // adds no range.
    const int from = qMax(m_selStart, m_first);
    const int to = qMin(m_selEnd, m_last);
    if (hasSelectedText() && to > from) {
        QTextLayout::FormatRange range;
        // The preedit is in the layout but not in the text, so a selection behind the caret shifts
        // by its length: caret 3, preedit of 2, selection 5 to 7 and m_first 0 start the range at
        // 7.
        const int shift = composing() && from > m_cursor ? static_cast<int>(m_preedit.size()) : 0;
        range.start = from - m_first + shift;
        range.length = to - from;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    m_layout.draw(&p, topLeft, selections, contents);

    const bool cursorVisible = hasFocus()
        && ((!hasSelectedText() && !composing())
            || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this));
    if (cursorVisible && !m_readOnly && m_blinkOn && !m_hideCursor) {
        // Layout positions count from the window's start: m_first 1000, caret 1010 and a preedit
        // cursor of 2 give 12.
        int shown = m_cursor - m_first + (composing() ? m_preeditCursor : 0);
        m_layout.drawCursor(&p, topLeft, shown,
                            style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
    }
}
