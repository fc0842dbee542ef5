// How a log view scrolls: by rows and pixels, to show a place, following the end as text comes,
// and at most once a frame however many appends came (the part of LogView that scrolls).

#include "LogView.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QtMath>

void LogView::setScrollBar(QScrollBar *bar)
{
    setVerticalScrollBar(bar);
    followScrollBar();
    sync();
}

void LogView::followScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // The scroll bar paints all of itself: when it moves, nothing behind it is painted again.
    bar->setAutoFillBackground(true);
    // The user moved the scroll bar: its value is the first line on screen, and its end is the
    // end of the text.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= verticalScrollBar()->maximum()) {
            m_follow = m_keepsShowingEnd;
            setTop(m_layout.lastPageTop(viewport()->height()));
        } else {
            m_follow = false;
            m_top = {value, 0};
        }
        viewport()->update();
    });
}

// Moves the view by whole rows, its top at the start of a row.
void LogView::scrollByRows(int rows)
{
    syncIfPending();
    scrollTo(m_layout.rowsFrom(m_top, rows));
}

// Shows the view from `to`, or the last page and following the end when `to` is in it.
void LogView::scrollTo(Top to)
{
    const Top bottom = m_layout.lastPageTop(viewport()->height());
    setTop(to >= bottom ? bottom : to);
    m_follow = m_keepsShowingEnd && to >= bottom;
    viewport()->update();
}

void LogView::setTop(Top top)
{
    m_top = top;
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(int(top.line));
}

void LogView::syncSoon()
{
    m_frame.ask();
}

// Brings the scroll bar and the view up to date with the text, once for any number of appends.
void LogView::sync()
{
    m_frame.cancel();
    const Top bottom = m_layout.lastPageTop(viewport()->height());
    if (m_follow || m_top > bottom) {
        m_follow = m_keepsShowingEnd;
        m_top = bottom;
    }
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setRange(0, int(bottom.line));
    bar->setSingleStep(1);
    bar->setPageStep(qMax(1, viewport()->height() / fontMetrics().lineSpacing()));
    bar->setValue(int(m_top.line));
    viewport()->update();
}

// Whatever asks where things are on screen sees the text that came since the last frame.
void LogView::syncIfPending()
{
    if (m_frame.isWaiting())
        sync();
}

void LogView::keepOnlyLayoutsOnScreen()
{
    m_layout.keepOnly(m_top.line, m_top.line + viewport()->height() / 2 + 1);
}

void LogView::scrollByPixels(int dy)
{
    syncIfPending();
    scrollTo(m_layout.pixelsFrom(m_top, dy));
}

qsizetype LogView::topLine()
{
    syncIfPending();
    return m_top.line;
}

void LogView::ensureVisible(Position p)
{
    syncIfPending();
    const QTextLine row = layout(p.line)->lineForTextPosition(int(p.column));
    const int rowTop = qFloor(row.y());
    const int height = viewport()->height();
    const std::optional<int> y = m_layout.lineY(m_top, p.line, height);
    if (y && *y + rowTop >= 0 && *y + rowTop + qCeil(row.height()) <= height)
        return;
    const bool above = Top {p.line, rowTop} < m_top;
    m_follow = false;
    setTop({p.line, rowTop});
    // Brought from below, the row is the last that shows whole.
    if (above)
        viewport()->update();
    else
        scrollByRows(-m_layout.rowsAbove(p, height));
}
