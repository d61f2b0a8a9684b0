#pragma once

// The arithmetic of stepping through the change regions and of the ignore areas drawn
// over a pane: which view shows a region, where its outline lies in a pane, and how a
// box in bitmap pixels is kept as a share of the sheet. No toolkit in it.

#include "ViewMath.h"

#include "analysis/Rect.h"
#include "analysis/Regions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace viewer {

// The smallest margin around a region, bitmap pixels, and the narrowest view a step
// zooms to, so that a one-pixel change is shown with some of the drawing around it.
inline constexpr int32_t kRegionMarginPx = 16;
inline constexpr int32_t kRegionMinViewPx = 120;

// The view that shows `region` (bitmap pixels from the top-left) with a margin of a
// quarter of its larger side, at least kRegionMarginPx, grown to the pane's aspect
// around the region's centre, at least kRegionMinViewPx wide, and kept inside the
// bitmap. The view is in the panes' own terms: its lower edge counted up from the
// bottom row.
ViewRect RegionView(const analysis::Region& region, int32_t bitmapWidth, int32_t bitmapHeight, double paneWidthPx,
                    double paneHeightPx);

// Where a region lies in a pane that shows `view` at `zoomFactor`: pane pixels from the
// pane's top-left, the right and bottom edges exclusive. It may reach outside the pane.
struct PaneBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PaneBox&) const = default;
};
PaneBox RegionInPane(const analysis::Region& region, const ViewRect& view, double zoomFactor, int32_t bitmapHeight);

// The next (forward) or previous region of `count` from `current`: from none the first
// or the last, past either end round to the other. None when there are no regions.
std::optional<size_t> StepRegion(std::optional<size_t> current, size_t count, bool forward);

// The sheet a picture shows, in its own units; a picture whose sheet is not known
// stands for its own sheet, one unit a pixel.
struct SheetSize {
    double width = 0;
    double height = 0;
};

// A box of bitmap pixels as per cent of the sheet's width and height, {x0, y0, x1, y1}
// from the sheet's top-left, as `--ignore x0,y0,x1,y1%` takes it; clamped to the sheet.
std::array<double, 4> BitmapBoxToSheetPercent(const analysis::Rect& box, int32_t bitmapWidth, int32_t bitmapHeight,
                                              const SheetSize& sheet);
// The pixels such a box covers in a picture of the given size (analysis::pixelRect).
analysis::Rect SheetPercentToBitmapBox(const std::array<double, 4>& percent, int32_t bitmapWidth, int32_t bitmapHeight,
                                       const SheetSize& sheet);

// The bitmap pixels under a band dragged over a pane that shows `view` at
// `zoomFactor`, corners in pane pixels; nothing when it covers no pixel of the bitmap.
std::optional<analysis::Rect> BandToBitmapBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ViewRect& view,
                                              double zoomFactor, int32_t bitmapWidth, int32_t bitmapHeight);

} // namespace viewer
