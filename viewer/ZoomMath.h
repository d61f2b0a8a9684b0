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
ZoomBox GrowBoxToPaneAspect(const ZoomBox& box, double paneWidthPx, double paneHeightPx);

// The new view from the grown box, the old zoom factor (pane pixels per bitmap pixel)
// and the old view's lower-left corner.
ViewRect ViewFromBox(const ZoomBox& box, double zoomFactor, int32_t oldUlx, int32_t oldUly);

// Keeps a view inside a bitmap of the given size: extents at least 1 and at most the
// bitmap's, the corner moved so the rectangle lies inside. A rectangle that covers no
// pixel of the bitmap gives nothing: such a box does not zoom.
std::optional<ViewRect> ConfineToBitmap(const ViewRect& view, int32_t bitmapWidth, int32_t bitmapHeight);

} // namespace viewer
