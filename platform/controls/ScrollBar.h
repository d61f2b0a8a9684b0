#pragma once

#include "Control.h"

#include <QScrollBar>

#include <cstdint>

namespace controls {

// A scroll bar with the toolkit's 16-bit properties and its two events:
// Change after an arrow or track click, after a thumb drag ends (when the value moved)
// and after every program change of Value to a different number; Scroll repeatedly
// while the thumb is dragged. A Value outside Min..Max is clamped into the range.
class ScrollBar : public QScrollBar, public Control {
    Q_OBJECT
public:
    ScrollBar(QWidget* parent, const QString& designName, Qt::Orientation orientation);

    int16_t Min() const { return static_cast<int16_t>(minimum()); }
    int16_t Max() const { return static_cast<int16_t>(maximum()); }
    int16_t Value() const { return static_cast<int16_t>(value()); }
    int16_t SmallChange() const { return static_cast<int16_t>(singleStep()); }
    int16_t LargeChange() const { return static_cast<int16_t>(pageStep()); }
    void SetMin(int16_t v) { setMinimum(v); }
    void SetMax(int16_t v) { setMaximum(v); }
    void SetValue(int16_t v) { setValue(v); }
    void SetSmallChange(int16_t v) { setSingleStep(v); }
    void SetLargeChange(int16_t v) { setPageStep(v); }

signals:
    void Change();
    void Scroll();

private:
    int valueAtPress_ = 0;
};

} // namespace controls
