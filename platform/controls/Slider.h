#pragma once

#include "Control.h"

#include <QSlider>

namespace controls {

// A horizontal slider with ticks. Change after every change of value that is not a
// drag in progress (and once at the end of a drag); Scroll while dragging.
class Slider : public QSlider, public Control {
    Q_OBJECT
public:
    Slider(QWidget* parent, const QString& designName);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    void SetValue(int v) { setValue(v); }
    void SetSmallChange(int v) { setSingleStep(v); }
    void SetLargeChange(int v) { setPageStep(v); }
    void SetTickFrequency(int v) { setTickInterval(v); }

signals:
    void Change();
    void Scroll();

private:
    int valueAtPress_ = 0;
};

} // namespace controls
