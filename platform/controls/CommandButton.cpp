/*
 * Passes Qt's clicked on as Click and, in the graphical style, paints the back colour over the
 * face that Qt has drawn.
 */
#include "CommandButton.h"

#include "Form.h"

#include <QPainter>

namespace controls {

CommandButton::CommandButton(QWidget* parent, const QString& designName, const QString& caption, Style style)
    : QPushButton(caption, parent), Control(this, designName), style_(style) {
    // The Tab key can focus the button, but a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, [this] { emit Click(); });
}

void CommandButton::SetBackColor(uint32_t colorref) {
    backColor_ = colorref;
    update();
}

void CommandButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (style_ != Style::Graphical)
        return;
    QPainter painter(this);
    // drawRect reaches one pixel further right and down than fillRect, so -4 there leaves the same
    // 3-pixel margin on all sides.
    const QRect face = rect().adjusted(3, 3, -4, -4);
    painter.fillRect(face, ColorFromColorref(backColor_));
    painter.setPen(QColor(96, 96, 96));
    painter.drawRect(face);
}

} // namespace controls
