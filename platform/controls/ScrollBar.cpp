/*
 * Splits Qt's single valueChanged signal into Scroll while the thumb is held down and Change at
 * other times.
 */
#include "ScrollBar.h"

namespace controls {

ScrollBar::ScrollBar(QWidget* parent, const QString& designName, Qt::Orientation orientation)
    : QScrollBar(orientation, parent), Control(this, designName) {
    setRange(0, 32767);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (isSliderDown())
            emit Scroll();
        else
            emit Change();
    });
    // Lets the release raise one Change for the whole drag, and none when the thumb returns to its
    // start.
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { valueAtPress_ = value(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (value() != valueAtPress_)
            emit Change();
    });
}

} // namespace controls
