/*
 * Sorts Qt's value changes into Scroll during a drag and Change otherwise, with ticks below the
 * groove.
 */
#include "Slider.h"

namespace controls {

Slider::Slider(QWidget* parent, const QString& designName)
    : QSlider(Qt::Horizontal, parent), Control(this, designName) {
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (isSliderDown())
            emit Scroll();
        else
            emit Change();
    });
    // Compared at release, so a drag that ends where it began raises no Change.
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { valueAtPress_ = value(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (value() != valueAtPress_)
            emit Change();
    });
}

} // namespace controls
