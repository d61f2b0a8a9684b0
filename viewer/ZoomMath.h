#pragma once

// The arithmetic of zooming to a rubber band, without any toolkit. Coordinates:
// the band in pane pixels (x right, y down from the pane's top-left); the box in pane
// pixels with y counted up from the pane's bottom edge, like the view's ULY; the view
// in bitmap pixels from the bitmap's bottom-left corner.
//
// Failures raise automation::AutomationError (6 overflow, 11 division by zero); the
// window's release handler ends silently on any of them.

#include "ViewMath.h"

#include <cstdint>
#include <optional>

namespace viewer {

// The anchor (x1, y1) where the left button went down and the last reported corner.
struct ZoomBand {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The box of a band in pane pixels, bottom and top counted up from the pane's bottom.
struct ZoomBox {
    int32_t left = 0, right = 0, bottom = 0, top = 0;
    bool operator==(const ZoomBox&) const = default;
};

inline constexpr int16_t kLeftButton = 1;

// A release zooms only with exactly the left button, in zoom-to-area mode, and a band
// of more than 10 pixels in both directions.
bool BandZooms(int16_t button, bool zoomAreaMode, const ZoomBand& band);

// The band as a box, y turned upside down.
ZoomBox BandToBox(const ZoomBand& band, double paneHeightPx);

// Grows the box to the pane's aspect, equally on both sides of the direction that is
// too short, and shifts that direction back into the pane.
ZoomBox GrowBoxToPaneAspect(ZoomBox box, double paneWidthPx, double paneHeightPx);

// The new view from the grown box, the old zoom factor (pane pixels per bitmap pixel)
// and the old view's lower-left corner.
ViewRect ViewFromBox(const ZoomBox& box, double zoomFactor, int32_t oldUlx, int32_t oldUly);

// Keeps a view inside a bitmap of the given size: extents at least 1 and at most the
// bitmap's, the corner moved so the rectangle lies inside. A rectangle that covers no
// pixel of the bitmap gives nothing: such a box does not zoom.
std::optional<ViewRect> ConfineToBitmap(const ViewRect& view, int32_t bitmapWidth, int32_t bitmapHeight);

// ---- zooming by steps, around a point, and panning
//
// The design zooms only to a band and back to the fit; these add the steps of an image
// viewer. The view they give is drawn at the zoom factor they were asked for (the
// pane's drawing routine with the zoom kept), so a step never refits.

// One step of + / - or of a wheel notch multiplies or divides the zoom factor by this.
inline constexpr double kZoomStep = 1.25;
// The most a step zooms in: 32 pane pixels for one bitmap pixel.
inline constexpr double kMaxZoom = 32;

// The zoom factor at which the whole bitmap fits the pane with its aspect kept, as a
// zoom to fit shows it.
double FitZoom(double paneWidthPx, double paneHeightPx, int32_t bitmapWidth, int32_t bitmapHeight);

// The zoom factor one step in (steps > 0) or out (steps < 0) from `zoomFactor`, never
// beyond kMaxZoom. Zooming out stops at `fitZoom`; what comes out at or below it means
// "show the whole bitmap".
double StepZoom(double zoomFactor, int steps, double fitZoom);

// A point of the bitmap, unrounded: x columns from the left edge, y rows down from the
// top edge (the pane's direction, so that a pane point maps without turning y over).
struct BitmapPointF {
    double x = 0;
    double yFromTop = 0;
};
// The bitmap point under pane point (x, y) of a pane showing `view` at `zoomFactor`.
BitmapPointF PaneToBitmap(const ViewRect& view, double zoomFactor, int32_t bitmapHeight, double paneX, double paneY);

// The view at `newZoom` for a pane of the given size that keeps the bitmap point under
// pane point (anchorX, anchorY) where it is: as large as the pane holds and at most the
// bitmap, moved to lie inside the bitmap.
ViewRect ZoomAround(const ViewRect& view, double zoomFactor, double newZoom, double paneWidthPx, double paneHeightPx,
                    double anchorX, double anchorY, int32_t bitmapWidth, int32_t bitmapHeight);

// Scroll-bar values (horizontal = ULX, vertical = rows down from the top edge).
struct ScrollValues {
    int32_t h = 0;
    int32_t v = 0;
    bool operator==(const ScrollValues&) const = default;
};
// The bar values that make a drag of (dx, dy) pane pixels since the press move the
// picture with the pointer, from the values at the press; the bars clamp them.
ScrollValues PanScroll(const ScrollValues& atPress, double dxPx, double dyPx, double zoomFactor);

} // namespace viewer
