#include "PictureBox.h"

#include "Form.h"
#include "WindowHandles.h"

#include "platform/gdi/Gdi.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

uint32_t bgrxOf(uint32_t colorref) {
    return 0xFF000000u | (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

int buttonBits(Qt::MouseButtons buttons) {
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= 1;
    if (buttons & Qt::RightButton)
        bits |= 2;
    if (buttons & Qt::MiddleButton)
        bits |= 4;
    return bits;
}

int shiftBits(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= 1;
    if (modifiers & Qt::ControlModifier)
        bits |= 2;
    if (modifiers & Qt::AltModifier)
        bits |= 4;
    return bits;
}

} // namespace

PictureBox::PictureBox(QWidget* parent, const QString& designName, Border border, ScaleMode scaleMode)
    : QWidget(parent), Control(this, designName), border_(border), scaleMode_(scaleMode), client_(new QWidget(this)) {
    client_->setObjectName(designName + QStringLiteral("_client"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held are events too; the client area passes its mouse
    // events on to the box.
    setMouseTracking(true);
    client_->setMouseTracking(true);
    hWnd_ = gdi::RegisterWindow(this);
    detail::registerWidget(hWnd_, this);
    hDC_ = gdi::GetWindowDC(hWnd_);
    fitImageToClient();
}

PictureBox::~PictureBox() {
    gdi::ReleaseDC(hWnd_, hDC_);
    detail::unregisterWidget(hWnd_);
    gdi::UnregisterWindow(hWnd_);
}

gdi::PixelView PictureBox::pixels() {
    if (image_.isNull())
        return {};
    return gdi::PixelView{reinterpret_cast<uint32_t*>(image_.bits()), image_.width(), image_.height(),
                          static_cast<int32_t>(image_.bytesPerLine() / 4)};
}

double PictureBox::ScaleWidth() const { return ScaleX(image_.width(), ScaleMode::Pixels, scaleMode_); }
double PictureBox::ScaleHeight() const { return ScaleY(image_.height(), ScaleMode::Pixels, scaleMode_); }

void PictureBox::SetBackColor(uint32_t colorref) {
    backColor_ = colorref;
    Cls();
}

void PictureBox::Cls() {
    image_.fill(QColor::fromRgb(bgrxOf(backColor_)));
    update();
}

void PictureBox::Refresh() { repaint(); }

void PictureBox::geometryApplied() { fitImageToClient(); }

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitImageToClient();
}

// The persistent image follows the client size; what was drawn stays at the top-left
// and new parts take the back colour.
void PictureBox::fitImageToClient() {
    const int b = borderPx();
    const QSize clientPx(std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
    client_->setGeometry(b, b, clientPx.width(), clientPx.height());
    if (image_.size() == clientPx)
        return;
    QImage next(clientPx, QImage::Format_RGB32);
    next.fill(QColor::fromRgb(bgrxOf(backColor_)));
    if (!image_.isNull() && !next.isNull()) {
        const int rows = std::min(image_.height(), next.height());
        const int bytes = std::min(image_.width(), next.width()) * 4;
        for (int y = 0; y < rows; ++y)
            std::copy_n(image_.constScanLine(y), bytes, next.scanLine(y));
    }
    image_ = std::move(next);
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int b = borderPx();
    if (b > 0) {
        // A sunken two-pixel frame, as the toolkit's single fixed border looks.
        painter.setPen(QColor(160, 160, 160));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.drawLine(0, 0, 0, height() - 1);
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
        painter.setPen(QColor(105, 105, 105));
        painter.drawLine(1, 1, width() - 2, 1);
        painter.drawLine(1, 1, 1, height() - 2);
        painter.setPen(QColor(227, 227, 227));
        painter.drawLine(1, height() - 2, width() - 2, height() - 2);
        painter.drawLine(width() - 2, 1, width() - 2, height() - 2);
    }
    painter.drawImage(b, b, image_);
}

void PictureBox::plot(int x, int y, uint32_t bgrx, bool on) {
    if (!on || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    auto* p = reinterpret_cast<uint32_t*>(image_.scanLine(y)) + x;
    *p = drawMode_ == vbInvert ? (*p ^ 0x00FFFFFFu) : bgrx;
}

void PictureBox::LineBox(double x1, double y1, double x2, double y2) {
    const auto toPx = [this](double v, bool horizontal) {
        const double px = horizontal ? ScaleX(v, scaleMode_, ScaleMode::Pixels) : ScaleY(v, scaleMode_, ScaleMode::Pixels);
        return static_cast<int>(std::nearbyint(px));
    };
    const int left = std::min(toPx(x1, true), toPx(x2, true));
    const int right = std::max(toPx(x1, true), toPx(x2, true));
    const int top = std::min(toPx(y1, false), toPx(y2, false));
    const int bottom = std::max(toPx(y1, false), toPx(y2, false));
    const uint32_t pen = bgrxOf(foreColor_);
    // Walk the outline once, clockwise from the top-left corner; a dotted style draws
    // every other pixel of the walk.
    long step = 0;
    auto next = [&](int x, int y) { plot(x, y, pen, drawStyle_ != vbDot || (step++ % 2) == 0); };
    for (int x = left; x <= right; ++x)
        next(x, top);
    for (int y = top + 1; y <= bottom; ++y)
        next(right, y);
    if (bottom > top)
        for (int x = right - 1; x >= left; --x)
            next(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y)
            next(left, y);
    update();
}

void PictureBox::emitMouse(void (PictureBox::*signal)(int, int, double, double), QMouseEvent* event,
                           bool heldButtons) {
    const QPointF clientPx = event->position() - QPointF(borderPx(), borderPx());
    const int button = heldButtons ? buttonBits(event->buttons()) : buttonBits(event->button());
    (this->*signal)(button, shiftBits(event->modifiers()), ScaleX(clientPx.x(), ScaleMode::Pixels, scaleMode_),
                    ScaleY(clientPx.y(), ScaleMode::Pixels, scaleMode_));
}

void PictureBox::mousePressEvent(QMouseEvent* event) { emitMouse(&PictureBox::MouseDown, event, false); }
void PictureBox::mouseMoveEvent(QMouseEvent* event) { emitMouse(&PictureBox::MouseMove, event, true); }
void PictureBox::mouseReleaseEvent(QMouseEvent* event) { emitMouse(&PictureBox::MouseUp, event, false); }

} // namespace controls
