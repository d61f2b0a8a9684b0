/*
 * Gives controls a drawing surface that keeps what was drawn. One pixel buffer is reached in two
 * ways: through bitmap_ selected into dc_, and through image_, a QImage view over the same memory
 * that plot, setPicture and paintEvent use. fitImageToClient swaps both together when the client
 * size changes; with autoRedraw_ off there is no buffer, and painting shows the back colour
 * instead. Mouse and wheel events leave as signals with positions converted from client pixels to
 * scaleMode_ units, and keys as signals with modifier bits.
 */
#include "PictureBox.h"

#include "Form.h"

#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace controls {

namespace {

// Swaps the red and blue bytes and sets the top byte: 0x00FF8040 becomes 0xFF4080FF.
uint32_t bgrxOf(uint32_t colorref) {
    return 0xFF000000u | (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

// The bits add up, so left and middle held together give 1 + 4 = 5.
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
    if (modifiers & Qt::KeypadModifier)
        bits |= 8;
    return bits;
}

// Twips in one unit of a scale mode of the engine's numbering.
double twipsPerUnit(int16_t scale, bool horizontal) {
    switch (scale) {
    case picture::PictureBox::ScaleTwips:
        return 1.0;
    case picture::PictureBox::ScalePoints:
        return 20.0;
    case picture::PictureBox::ScalePixels:
        return horizontal ? TwipsPerPixelX() : TwipsPerPixelY();
    case picture::PictureBox::ScaleInches:
        return 1440.0;
    case picture::PictureBox::ScaleMillimeters:
        return 1440.0 / 25.4;
    case picture::PictureBox::ScaleCentimeters:
        return 1440.0 / 2.54;
    default:
        throw automation::AutomationError(automation::err::InvalidCall, "Invalid procedure call: scale mode " +
                                                                            std::to_string(scale) + " is not known");
    }
}

} // namespace

PictureBox::PictureBox(QWidget* parent, const QString& designName, Border border, controls::ScaleMode scaleMode,
                       bool autoRedraw)
    : QWidget(parent), Control(this, designName), border_(border), scaleMode_(scaleMode), autoRedraw_(autoRedraw),
      client_(new QWidget(this)), dc_(gdi::CreateCompatibleDC(0)), picture_(std::make_shared<picture::Picture>()) {
    client_->setObjectName(designName + QStringLiteral("_client"));
    // Qt does not erase an opaque widget first, so paintEvent must cover the whole box itself: the
    // border, then the image or a fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held are events too; the client area passes its mouse
    // events on to the box.
    setMouseTracking(true);
    client_->setMouseTracking(true);
    fitImageToClient();
}

PictureBox::~PictureBox() {
    // Puts the context's own bitmap back, so that bitmap_ is no longer selected when it is
    // deleted. stock_ is 0 if no bitmap was ever selected.
    if (stock_ != 0)
        gdi::SelectObject(dc_, stock_);
    gdi::DeleteDC(dc_);
    gdi::DeleteObject(bitmap_);
}

// Converts through twips: 1 inch to millimetres is 1 * 1440 / (1440 / 25.4) = 25.4. An unknown
// mode on either side throws.
double PictureBox::ScaleX(double width, int16_t fromScale, int16_t toScale) const {
    return width * twipsPerUnit(fromScale, true) / twipsPerUnit(toScale, true);
}

double PictureBox::ScaleY(double height, int16_t fromScale, int16_t toScale) const {
    return height * twipsPerUnit(fromScale, false) / twipsPerUnit(toScale, false);
}

double PictureBox::ScaleWidth() const {
    return controls::ScaleX(client_->width(), ScaleMode::Pixels, scaleMode_);
}
double PictureBox::ScaleHeight() const {
    return controls::ScaleY(client_->height(), ScaleMode::Pixels, scaleMode_);
}

// Cls fills the whole image, so a colour change wipes what was drawn.
void PictureBox::SetBackColor(uint32_t colorref) {
    backColor_ = colorref;
    Cls();
}

void PictureBox::fillBack() {
    const uint32_t back = bgrxOf(backColor_);
    for (int y = 0; y < image_.height(); ++y) {
        // image_ must not be shared with another QImage: scanLine would then detach to a private
        // copy and the writes would miss bitmap_.
        auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        std::fill(row, row + image_.width(), back);
    }
}

void PictureBox::Cls() {
    fillBack();
    update();
}

void PictureBox::Refresh() {
    // repaint draws before returning, where update waits for the event loop.
    repaint();
}

std::shared_ptr<picture::Picture> PictureBox::Image() const {
    return std::make_shared<picture::Picture>(bitmap_, false);
}

void PictureBox::setPicture(std::shared_ptr<picture::Picture> picture) {
    picture_ = picture ? std::move(picture) : std::make_shared<picture::Picture>();
    fillBack();
    const gdi::PixelView from = gdi::BitmapPixels(picture_->Handle());
    // The picture is cropped at the right and bottom, not scaled: 100 x 80 pixels in a 60 x 90
    // client area copy 60 x 80, and the rest keeps the back colour.
    const int w = std::min(from.width, int32_t(image_.width()));
    const int h = std::min(from.height, int32_t(image_.height()));
    for (int y = 0; y < h; ++y)
        std::memcpy(image_.scanLine(y), from.row(y), static_cast<size_t>(w) * 4);
    update();
}

// Unlike in resizeEvent, an out-of-memory error reaches the caller from here.
void PictureBox::geometryApplied() {
    fitImageToClient();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    try {
        fitImageToClient();
    } catch (...) {
        // No memory for the new size: the box keeps its old picture rather than
        // letting the error unwind through Qt.
    }
}

// The persistent image follows the client size; what was drawn stays at the top-left
// and new parts take the back colour. The device context stays the same handle.
void PictureBox::fitImageToClient() {
    const int b = borderPx();
    // With a 2 pixel border a 204 pixel wide box has 200 client pixels; a box smaller than its
    // border gets 0.
    const int w = std::max(0, width() - 2 * b);
    const int h = std::max(0, height() - 2 * b);
    client_->setGeometry(b, b, w, h);
    if (!autoRedraw_) {
        update();
        return;
    }
    // The drawing is left alone at an unchanged size. An empty client area needs no bitmap, so a
    // bitmap_ of 0 counts as done there.
    if (image_.width() == w && image_.height() == h && (bitmap_ != 0 || w == 0 || h == 0))
        return;
    gdi::HBITMAP next = 0;
    QImage nextImage;
    if (w > 0 && h > 0) {
        // The new bitmap is made before the old one is touched, so on failure bitmap_, image_ and
        // the context's selection still match.
        next = gdi::CreateCompatibleBitmap(dc_, w, h);
        if (next == 0)
            throw automation::AutomationError(automation::err::OutOfMemory,
                                              "Out of memory for picture box '" + objectName().toStdString() + "' of " +
                                                  std::to_string(w) + " x " + std::to_string(h) + " pixels");
        const gdi::PixelView view = gdi::BitmapPixels(next);
        // Wraps the bitmap's memory without copying; the stride counts pixels, hence the factor 4
        // for bytes.
        nextImage = QImage(reinterpret_cast<uchar*>(view.pixels), view.width, view.height, qsizetype{view.stride} * 4,
                           QImage::Format_RGB32);
        gdi::CopyTopLeft(view, gdi::BitmapPixels(bitmap_), bgrxOf(backColor_));
    }
    const gdi::HBITMAP previous = bitmap_;
    if (next != 0) {
        const gdi::HGDIOBJ displaced = gdi::SelectObject(dc_, next);
        // The first bitmap displaced is the context's own, kept for the destructor and for an
        // empty client area; those displaced later are earlier values of bitmap_.
        if (stock_ == 0)
            stock_ = displaced;
    } else if (previous != 0) {
        gdi::SelectObject(dc_, stock_);
    }
    image_ = nextImage; // drop the view of the old pixels before they go
    gdi::DeleteObject(previous);
    bitmap_ = next;
    update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int b = borderPx();
    if (b > 0) {
        // A sunken two-pixel frame, as the toolkit's single fixed border looks.
        const int r = width() - 1, btm = height() - 1;
        painter.setPen(QColor(160, 160, 160));
        painter.drawLine(0, 0, r, 0);
        painter.drawLine(0, 0, 0, btm);
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(0, btm, r, btm);
        painter.drawLine(r, 0, r, btm);
        painter.setPen(QColor(105, 105, 105));
        painter.drawLine(1, 1, r - 1, 1);
        painter.drawLine(1, 1, 1, btm - 1);
        painter.setPen(QColor(227, 227, 227));
        painter.drawLine(1, btm - 1, r - 1, btm - 1);
        painter.drawLine(r - 1, 1, r - 1, btm - 1);
    }
    if (!image_.isNull())
        painter.drawImage(b, b, image_);
    else
        painter.fillRect(b, b, width() - 2 * b, height() - 2 * b, ColorFromColorref(backColor_));
    if (focusFrame_ && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 so that the 2 pixel wide pen stays inside the client area.
        painter.drawRect(QRectF(b + 1, b + 1, width() - 2 * b - 2, height() - 2 * b - 2));
    }
}

void PictureBox::SetFocusFrame(bool on) {
    focusFrame_ = on;
    update();
}

// Points outside the image are dropped, which covers a box without an image too. Inverting flips
// the colour bits and ignores bgrx, so plotting a pixel twice restores it.
void PictureBox::plot(int x, int y, uint32_t bgrx, bool on) {
    if (!on || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    auto* p = reinterpret_cast<uint32_t*>(image_.scanLine(y)) + x;
    *p = drawMode_ == vbInvert ? (*p ^ 0x00FFFFFFu) : bgrx;
}

void PictureBox::LineBox(double x1, double y1, double x2, double y2) {
    const auto px = [this](double v, bool horizontal) {
        const double p = horizontal ? controls::ScaleX(v, scaleMode_, ScaleMode::Pixels)
                                    : controls::ScaleY(v, scaleMode_, ScaleMode::Pixels);
        // In the default rounding mode halves go to the even pixel: 2.5 gives 2 and 3.5 gives 4.
        return static_cast<int>(std::nearbyint(p));
    };
    const int left = std::min(px(x1, true), px(x2, true));
    const int right = std::max(px(x1, true), px(x2, true));
    const int top = std::min(px(y1, false), px(y2, false));
    const int bottom = std::max(px(y1, false), px(y2, false));
    const uint32_t pen = bgrxOf(foreColor_);
    // Walk the outline once, clockwise from the top-left corner; the dotted style
    // draws every other pixel of the walk.
    long step = 0;
    // step counts clipped pixels too, so the dots do not shift when part of the box lies outside.
    // From pixel (0, 0) to (3, 2) the walk has 4 + 2 + 3 + 1 = 10 pixels, of which the dotted
    // style draws 5.
    const auto next = [&](int x, int y) { plot(x, y, pen, drawStyle_ != vbDot || (step++ % 2) == 0); };
    for (int x = left; x <= right; ++x)
        next(x, top);
    for (int y = top + 1; y <= bottom; ++y)
        next(right, y);
    // A box one pixel high has no separate bottom row; walking it again would undo an inverted
    // line.
    if (bottom > top)
        for (int x = right - 1; x >= left; --x)
            next(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y)
            next(left, y);
    update();
}

void PictureBox::emitMouse(void (PictureBox::*signal)(int, int, double, double), QMouseEvent* event, bool heldButtons) {
    // Positions are relative to the client area, so they are negative over the left or top border.
    const QPointF clientPx = event->position() - QPointF(borderPx(), borderPx());
    // A press or release names the one button that changed; a move has none, so it reports the set
    // held down.
    const int button = heldButtons ? buttonBits(event->buttons()) : buttonBits(event->button());
    (this->*signal)(button, shiftBits(event->modifiers()),
                    controls::ScaleX(clientPx.x(), ScaleMode::Pixels, scaleMode_),
                    controls::ScaleY(clientPx.y(), ScaleMode::Pixels, scaleMode_));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    emitMouse(&PictureBox::MouseDown, event, false);
}
void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    emitMouse(&PictureBox::MouseMove, event, true);
}
void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    emitMouse(&PictureBox::MouseUp, event, false);
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    const QPointF clientPx = event->position() - QPointF(borderPx(), borderPx());
    const QPoint angle = event->angleDelta();
    emit MouseWheel(angle.x(), angle.y(), shiftBits(event->modifiers()),
                    controls::ScaleX(clientPx.x(), ScaleMode::Pixels, scaleMode_),
                    controls::ScaleY(clientPx.y(), ScaleMode::Pixels, scaleMode_));
    // Accepted, so the wheel does not also act on a parent.
    event->accept();
}

// Keys go on to the box's parents as well (ignored), so that a key nobody here wants
// still reaches the form.
void PictureBox::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key(), shiftBits(event->modifiers()), event->isAutoRepeat());
    QWidget::keyPressEvent(event);
}

void PictureBox::keyReleaseEvent(QKeyEvent* event) {
    emit KeyUp(event->key(), shiftBits(event->modifiers()), event->isAutoRepeat());
    QWidget::keyReleaseEvent(event);
}

void PictureBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // paintEvent draws the frame while the box has focus, so gaining focus, like losing it below,
    // needs a new paint.
    if (focusFrame_)
        update();
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (focusFrame_)
        update();
}

} // namespace controls
