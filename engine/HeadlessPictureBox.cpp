/*
 * Keeps a picture box's state in a memory device context and one bitmap, with sizes held in pixels
 * and converted to twips at the interface. The constructor and both size setters go through
 * resize, which replaces the bitmap when the drawable area changes and keeps what was drawn.
 * Drawing through hDC lands in that bitmap, as does setPicture. While the drawable area is empty,
 * there is no bitmap and the context holds its initial one.
 */
#include "HeadlessPictureBox.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/Variant.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

constexpr uint32_t kBackColor = 0xFFFFFFFFu; // white, BGRX

// Twips in one unit of a scale mode; pixels depend on the screen.
double twipsPerUnit(int16_t scale, double twipsPerPixel) {
    switch (scale) {
    case picture::PictureBox::ScaleTwips:
        return 1.0;
    case picture::PictureBox::ScalePoints:
        return 20.0;
    case picture::PictureBox::ScalePixels:
        return twipsPerPixel;
    case 4:
        return 120.0; // characters: 12 points across
    case picture::PictureBox::ScaleInches:
        return 1440.0;
    case picture::PictureBox::ScaleMillimeters:
        // An inch is 1440 twips and 25.4 millimetres, so one millimetre is about 56.7 twips.
        return 1440.0 / 25.4;
    case picture::PictureBox::ScaleCentimeters:
        return 1440.0 / 2.54;
    case 8:
        return 1440.0 / 2540.0; // HIMETRIC
    default:
        throw AutomationError(err::InvalidCall,
                              "Invalid procedure call: scale mode " + std::to_string(scale) + " is not one of 1 to 8");
    }
}

// Rounds to the nearest pixel and turns negative sizes into 0: 1500 twips at 15 per pixel are 100
// pixels.
int32_t pixelsOf(double twips, double twipsPerPixel) {
    return std::max(0, automation::roundToInt32(twips / twipsPerPixel));
}

} // namespace

HeadlessPictureBox::HeadlessPictureBox(int32_t widthPx, int32_t heightPx, double twipsPerPixel, int32_t borderPixels)
    : twipsPerPixel_(twipsPerPixel), borderPx_(std::max(0, borderPixels)), dc_(gdi::CreateCompatibleDC(0)),
      picture_(std::make_shared<picture::Picture>()) {
    resize(widthPx, heightPx);
}

HeadlessPictureBox::~HeadlessPictureBox() {
    // The context goes first, so that the bitmap is no longer selected when it is deleted.
    gdi::DeleteDC(dc_);
    gdi::DeleteObject(image_);
}

// Converts by way of twips: 2 inches to pixels at 15 twips per pixel is 2 * 1440 / 15 = 192.
double HeadlessPictureBox::ScaleX(double width, int16_t fromScale, int16_t toScale) const {
    return width * twipsPerUnit(fromScale, twipsPerPixel_) / twipsPerUnit(toScale, twipsPerPixel_);
}

// Both axes share one twips-per-pixel value, so the horizontal conversion serves here too.
double HeadlessPictureBox::ScaleY(double height, int16_t fromScale, int16_t toScale) const {
    return ScaleX(height, fromScale, toScale);
}

void HeadlessPictureBox::setWidth(double twips) {
    resize(pixelsOf(twips, twipsPerPixel_), outerHeightPx_);
}

void HeadlessPictureBox::setHeight(double twips) {
    resize(outerWidthPx_, pixelsOf(twips, twipsPerPixel_));
}

void HeadlessPictureBox::resize(int32_t outerWidthPx, int32_t outerHeightPx) {
    outerWidthPx = std::max(0, outerWidthPx);
    outerHeightPx = std::max(0, outerHeightPx);
    // The border takes its width on both sides: 100 outer pixels with a border of 2 leave 96 to
    // draw on.
    const int32_t innerW = std::max(0, outerWidthPx - 2 * borderPx_);
    const int32_t innerH = std::max(0, outerHeightPx - 2 * borderPx_);
    outerWidthPx_ = outerWidthPx;
    outerHeightPx_ = outerHeightPx;
    if (innerW == innerWidthPx_ && innerH == innerHeightPx_ && (image_ != 0 || innerW == 0 || innerH == 0))
        return; // a box that already has the size keeps its picture untouched

    gdi::HBITMAP next = 0;
    if (innerW > 0 && innerH > 0) {
        next = gdi::CreateCompatibleBitmap(dc_, innerW, innerH);
        if (next == 0)
            throw AutomationError(err::OutOfMemory, "Out of memory for a picture box of " + std::to_string(innerW) +
                                                        " x " + std::to_string(innerH) + " pixels");
        // The persistent picture grows in the back colour; what was drawn stays.
        gdi::CopyTopLeft(gdi::BitmapPixels(next), gdi::BitmapPixels(image_), kBackColor);
    }
    // Order matters from here: the old bitmap must leave the context before it is deleted, and
    // image_ changes only after that.
    const gdi::HBITMAP previous = image_;
    if (next != 0) {
        const gdi::HGDIOBJ displaced = gdi::SelectObject(dc_, next);
        // Only the first bitmap displaced is the context's own; later ones are this box's earlier
        // pictures, which must not be recorded as stock_.
        if (stock_ == 0)
            stock_ = displaced;
    } else if (previous != 0) {
        gdi::SelectObject(dc_, stock_); // frees the old picture for deletion
    }
    gdi::DeleteObject(previous);
    image_ = next;
    innerWidthPx_ = innerW;
    innerHeightPx_ = innerH;
}

// Not const: it paints the box's picture, which the box holds by handle.
// NOLINTNEXTLINE(readability-make-member-function-const)
void HeadlessPictureBox::clear() {
    gdi::PixelView view = gdi::BitmapPixels(image_);
    for (int32_t y = 0; y < view.height; ++y)
        std::fill(view.row(y), view.row(y) + view.width, kBackColor);
}

// Makes a new Picture around the current bitmap on each call, whereas Picture() returns the object
// last set.
std::shared_ptr<picture::Picture> HeadlessPictureBox::Image() const {
    return std::make_shared<picture::Picture>(image_, false);
}

void HeadlessPictureBox::setPicture(std::shared_ptr<picture::Picture> picture) {
    // A null picture becomes an empty one, so Picture() doesn't return null.
    picture_ = picture ? std::move(picture) : std::make_shared<picture::Picture>();
    // Whitens the whole area first, because a smaller picture covers just part of it. A larger one
    // is cropped to the box; the box keeps its size.
    clear();
    gdi::PixelView from = gdi::BitmapPixels(picture_->Handle());
    gdi::PixelView to = gdi::BitmapPixels(image_);
    const int32_t w = std::min(from.width, to.width);
    const int32_t h = std::min(from.height, to.height);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(to.row(y), from.row(y), static_cast<size_t>(w) * 4);
}

} // namespace engine
