#pragma once

#include "Control.h"

#include <QWidget>

#include <cstdint>

namespace controls {

// A solid filled rectangle (fill and border in the same colour by default).
class Shape : public QWidget, public Control {
    Q_OBJECT
public:
    Shape(QWidget* parent, const QString& designName, uint32_t colorref);

    uint32_t BackColor() const { return fillColor_; }
    // The fill and the border take the colour.
    void SetBackColor(uint32_t colorref);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t fillColor_;
};

} // namespace controls
