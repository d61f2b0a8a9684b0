/*
 * Turns a dragged band, a zoom step or a pan into a new view of a bitmap, with plain functions
 * that share no state. For a band the results feed each other: BandZooms decides, BandToBox turns
 * y over, GrowBoxToPaneAspect gives the box the pane's shape, ViewFromBox scales it to bitmap
 * pixels and ConfineToBitmap keeps it inside the bitmap. For a step, StepZoom picks the factor
 * with FitZoom's value as its lower stop, and ZoomAround places the view.
 */
#include "ZoomMath.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace viewer {

using automation::AutomationError;
using automation::floorToInt32;
// Positions round as the toolkit's conversions do: to the nearest, halves to even.
using automation::roundToInt32;
namespace err = automation::err;

namespace {

// The box's sides are 16-bit in the zoom arithmetic.
int16_t side16(int64_t v, const char* what) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        throw AutomationError(err::Overflow, std::string("Overflow: the zoom box's ") + what + " does not fit 16 bits");
    return static_cast<int16_t>(v);
}

} // namespace

// Both sides must exceed 10: a drag of exactly 10 pixels does nothing, 11 by 11 zooms. The
// differences are taken in 64 bits because two int32 corners can lie further apart than an int32
// holds.
bool BandZooms(int16_t button, bool zoomAreaMode, const ZoomBand& band) {
    const int64_t dx = std::llabs(int64_t(band.x1) - band.x2);
    const int64_t dy = std::llabs(int64_t(band.y1) - band.y2);
    return button == kLeftButton && zoomAreaMode && dx > 10 && dy > 10;
}

ZoomBox BandToBox(const ZoomBand& band, double paneHeightPx) {
    ZoomBox box;
    box.left = std::min(band.x1, band.x2);
    box.right = std::max(band.x1, band.x2);
    // The larger y is lower on the screen, so it gives the bottom: in a pane 300 high, y 40 and
    // 120 become top 260 and bottom 180.
    box.bottom = roundToInt32(paneHeightPx - std::max(band.y1, band.y2));
    box.top = roundToInt32(paneHeightPx - std::min(band.y1, band.y2));
    return box;
}

ZoomBox GrowBoxToPaneAspect(ZoomBox box, double paneWidthPx, double paneHeightPx) {
    const int16_t w = side16(int64_t(box.right) - box.left, "width");
    const int16_t h = side16(int64_t(box.top) - box.bottom, "height");
    if (h == 0 || paneHeightPx == 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: the zoom box or the pane has no height");
    const double boxAspect = double(w) / double(h);
    const double paneAspect = paneWidthPx / paneHeightPx;
    // Example: a box from left 10 to right 110, 100 high, in a 400 by 200 pane has aspect 1
    // against 2. It grows by t = 50 to -40..160, then shifts right to 0..200.
    if (boxAspect < paneAspect) {
        // Relatively taller than the pane: widen it.
        const int32_t t = floorToInt32((h * paneAspect - w) / 2);
        box.left -= t;
        box.right += t;
        if (box.left < 0) {
            box.right -= box.left;
            box.left = 0;
        }
        if (paneWidthPx < box.right) {
            // The left edge goes first because it needs the right edge from before the shift.
            box.left = roundToInt32(paneWidthPx - box.right + box.left);
            box.right = roundToInt32(paneWidthPx);
        }
    } else {
        const int32_t t = floorToInt32((w / paneAspect - h) / 2);
        box.bottom -= t;
        box.top += t;
        if (box.bottom < 0) {
            box.top -= box.bottom;
            box.bottom = 0;
        }
        if (paneHeightPx < box.top) {
            box.bottom = roundToInt32(paneHeightPx - box.top + box.bottom);
            box.top = roundToInt32(paneHeightPx);
        }
    }
    return box;
}

ViewRect ViewFromBox(const ZoomBox& box, double zoomFactor, int32_t oldUlx, int32_t oldUly) {
    if (zoomFactor == 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: the view has no zoom factor");
    ViewRect v;
    // Corner and extents are floored separately, so the far edge can fall short: at zoom 2, left 1
    // and right 4 give ulx 0 and width 1.
    v.ulx = floorToInt32(box.left / zoomFactor + oldUlx);
    v.uly = floorToInt32(box.bottom / zoomFactor + oldUly);
    v.srcWidth = floorToInt32((box.right - box.left) / zoomFactor);
    v.srcHeight = floorToInt32((box.top - box.bottom) / zoomFactor);
    return v;
}

std::optional<ViewRect> ConfineToBitmap(const ViewRect& view, int32_t bitmapWidth, int32_t bitmapHeight) {
    if (bitmapWidth < 1 || bitmapHeight < 1)
        return std::nullopt;
    ViewRect v = view;
    // Extents floored to 0 are raised before the coverage test, so a tiny box on the bitmap still
    // counts as one pixel.
    v.srcWidth = std::max(v.srcWidth, 1);
    v.srcHeight = std::max(v.srcHeight, 1);
    const bool coversAPixel = int64_t(v.ulx) < bitmapWidth && int64_t(v.ulx) + v.srcWidth > 0 &&
                              int64_t(v.uly) < bitmapHeight && int64_t(v.uly) + v.srcHeight > 0;
    if (!coversAPixel)
        return std::nullopt;
    v.srcWidth = std::min(v.srcWidth, bitmapWidth);
    v.srcHeight = std::min(v.srcHeight, bitmapHeight);
    // The extents are already cut to the bitmap, so the upper bound is never negative, as
    // std::clamp requires. In a bitmap 100 wide, ulx 90 with width 30 moves to 70.
    v.ulx = std::clamp(v.ulx, 0, bitmapWidth - v.srcWidth);
    v.uly = std::clamp(v.uly, 0, bitmapHeight - v.srcHeight);
    return v;
}

double FitZoom(double paneWidthPx, double paneHeightPx, int32_t bitmapWidth, int32_t bitmapHeight) {
    if (bitmapWidth < 1 || bitmapHeight < 1)
        throw AutomationError(err::DivisionByZero, "Division by zero: the bitmap has no pixels");
    return std::min(paneWidthPx / bitmapWidth, paneHeightPx / bitmapHeight);
}

double StepZoom(double zoomFactor, int steps, double fitZoom) {
    const double z = zoomFactor * std::pow(kZoomStep, steps);
    // Stepping out from below the fit lands on the fit. Stepping in from 30 gives 32, not 37.5,
    // while a factor already above kMaxZoom stays as it is.
    if (steps < 0)
        return std::max(z, fitZoom);
    return std::min(z, std::max(kMaxZoom, zoomFactor));
}

BitmapPointF PaneToBitmap(const ViewRect& view, double zoomFactor, int32_t bitmapHeight, double paneX, double paneY) {
    if (zoomFactor <= 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: the view has no zoom factor");
    // uly counts from the bottom, so with 1000 rows, uly 200 and srcHeight 300 the pane's top
    // shows row 500.
    const double topRow = double(bitmapHeight) - view.uly - view.srcHeight;
    return {view.ulx + paneX / zoomFactor, topRow + paneY / zoomFactor};
}

ViewRect ZoomAround(const ViewRect& view, double zoomFactor, double newZoom, double paneWidthPx, double paneHeightPx,
                    double anchorX, double anchorY, int32_t bitmapWidth, int32_t bitmapHeight) {
    if (newZoom <= 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: zoom factor 0 asked for");
    const BitmapPointF anchor = PaneToBitmap(view, zoomFactor, bitmapHeight, anchorX, anchorY);
    ViewRect v;
    v.srcWidth = std::clamp(floorToInt32(paneWidthPx / newZoom), 1, std::max(bitmapWidth, 1));
    v.srcHeight = std::clamp(floorToInt32(paneHeightPx / newZoom), 1, std::max(bitmapHeight, 1));
    // Going from zoom 1 to 2 with ulx 0 and the anchor at pane x 100, bitmap column 100 stays put
    // when ulx becomes 100 - 50 = 50. Near an edge the clamp wins and the anchor moves.
    v.ulx = std::clamp(roundToInt32(anchor.x - anchorX / newZoom), 0, std::max(bitmapWidth - v.srcWidth, 0));
    const int32_t topRow =
        std::clamp(roundToInt32(anchor.yFromTop - anchorY / newZoom), 0, std::max(bitmapHeight - v.srcHeight, 0));
    v.uly = bitmapHeight - topRow - v.srcHeight;
    return v;
}

// Working from the values at the press keeps rounding from adding up over a drag. At zoom 2,
// dragging 30 pixels right takes h from 100 to 85.
ScrollValues PanScroll(const ScrollValues& atPress, double dxPx, double dyPx, double zoomFactor) {
    if (zoomFactor <= 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: the view has no zoom factor");
    // Dragging the picture right shows what lies to its left: the bars go the other way.
    return {roundToInt32(atPress.h - dxPx / zoomFactor), roundToInt32(atPress.v - dyPx / zoomFactor)};
}

} // namespace viewer
