/*
 * Paints its whole rectangle in one colour, which SetBackColor replaces before scheduling a
 * repaint.
 */
#include "Shape.h"

#include "Form.h"

#include <QPainter>

namespace controls {

Shape::Shape(QWidget* parent, const QString& designName, uint32_t colorref)
    : QWidget(parent), Control(this, designName), fillColor_(colorref) {
    // Mouse events go to whatever lies behind the shape.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::SetBackColor(uint32_t colorref) {
    fillColor_ = colorref;
    update();
}

void Shape::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromColorref(fillColor_));
}

} // namespace controls
