#pragma once

#include <QRect>
#include <QScrollBar>
#include <optional>

// A QScrollBar that paints again on a change of its value, range or steps only when its slider's
// rectangle changed (all that the program's style, Fusion, draws of them): a bar over a growing
// log whose slider stays put paints nothing as lines come. Values, signals and accessibility
// events are QScrollBar's own (QAbstractSlider::setValue sends those).
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect sliderRect() const;

    std::optional<QRect> m_painted; // the slider's, as the last paint drew it
};
