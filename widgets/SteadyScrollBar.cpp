#include "SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{ }

QRect SteadyScrollBar::sliderRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// QScrollBar repaints the whole bar on every change of its value, range or steps. Compared with
// what the last paint drew, not with the last change: a resize or a new style paints too, and a
// repaint asked for and not done yet draws the slider where it is by then. Hover, presses, focus and
// the window's activation repaint through QScrollBar's own events.
void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderOrientationChange && m_painted == sliderRect())
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = sliderRect();
    QScrollBar::paintEvent(event);
}
