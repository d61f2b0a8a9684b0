/*
 * Converts between bitmap pixels counted from the top-left, views whose lower edge is counted up
 * from the bottom row, pane pixels and shares of the sheet. RegionView turns a region into a view,
 * RegionInPane uses a view to place an outline, and BandToBitmapBox goes the opposite way, from
 * pane to bitmap. The functions keep no state, so the caller must pass a view, zoom and bitmap
 * size that belong together.
 */
#include "ChangeNavigation.h"

#include "analysis/SheetUnits.h"

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// An extent of `want` pixels centred on `centre`, kept inside 0..limit.
std::pair<int32_t, int32_t> placeExtent(double centre, int32_t want, int32_t limit) {
    // The inner max keeps the bounds of std::clamp in order when limit is 0; reversed bounds are
    // undefined behaviour.
    const int32_t extent = std::clamp(want, 1, std::max(1, limit));
    const auto start = static_cast<int32_t>(std::lround(centre - extent / 2.0));
    // Near an edge the extent is shifted, not cut: centre 10 with extent 120 in 1000 starts at -50
    // and moves to 0.
    return {std::clamp(start, 0, std::max(0, limit - extent)), extent};
}

} // namespace

ViewRect RegionView(const analysis::Region& region, int32_t bitmapWidth, int32_t bitmapHeight, double paneWidthPx,
                    double paneHeightPx) {
    const int32_t margin = std::max(kRegionMarginPx, std::max(region.width, region.height) / 4);
    double w = region.width + 2.0 * margin;
    double h = region.height + 2.0 * margin;
    const double aspect = paneWidthPx > 0 && paneHeightPx > 0 ? paneWidthPx / paneHeightPx : 4.0 / 3.0;
    // Only the side that is too short grows: 300 x 140 at aspect 4:3 becomes 300 x 225.
    if (w / h < aspect)
        w = h * aspect;
    else
        h = w / aspect;
    if (w < kRegionMinViewPx) {
        w = kRegionMinViewPx;
        h = w / aspect;
    }
    const auto [left, width] =
        placeExtent(region.x + region.width / 2.0, static_cast<int32_t>(std::ceil(w)), bitmapWidth);
    const auto [top, height] =
        placeExtent(region.y + region.height / 2.0, static_cast<int32_t>(std::ceil(h)), bitmapHeight);
    // In a bitmap 1000 high, top 100 and height 225 give 675; RegionInPane gets the top back as
    // 1000 - 675 - 225 = 100.
    return {left, bitmapHeight - top - height, width, height};
}

PaneBox RegionInPane(const analysis::Region& region, const ViewRect& view, double zoomFactor, int32_t bitmapHeight) {
    const int32_t topRow = bitmapHeight - view.uly - view.srcHeight;
    // floor, not a plain cast, so that positions left of or above the pane round the same way as
    // those inside: -0.5 goes to -1, not 0.
    const auto at = [zoomFactor](double v) { return static_cast<int32_t>(std::floor(v * zoomFactor)); };
    return {at(region.x - view.ulx), at(region.y - topRow), at(region.x + region.width - view.ulx),
            at(region.y + region.height - topRow)};
}

std::optional<size_t> StepRegion(std::optional<size_t> current, size_t count, bool forward) {
    if (count == 0)
        return std::nullopt;
    // An index left over from a longer list counts as no current region.
    if (!current || *current >= count)
        return forward ? 0 : count - 1;
    // Adding count first keeps the unsigned subtraction from wrapping: from 0 of 5, (0 + 5 - 1) %
    // 5 is 4.
    return forward ? (*current + 1) % count : (*current + count - 1) % count;
}

std::array<double, 4> BitmapBoxToSheetPercent(const analysis::Rect& box, int32_t bitmapWidth, int32_t bitmapHeight,
                                              const SheetSize& sheet) {
    const analysis::SheetFit fit = analysis::sheetFit(sheet.width, sheet.height, bitmapWidth, bitmapHeight);
    const auto percentX = [&](int32_t px) {
        // Takes off the sheet's offset in the bitmap and the scale before forming the share, so
        // pixels outside the sheet clamp to 0 or 100.
        return std::clamp((px - fit.leftPx) / fit.scale / sheet.width * 100, 0.0, 100.0);
    };
    const auto percentY = [&](int32_t px) {
        return std::clamp((px - fit.topPx) / fit.scale / sheet.height * 100, 0.0, 100.0);
    };
    return {percentX(box.x0), percentY(box.y0), percentX(box.x1), percentY(box.y1)};
}

analysis::Rect SheetPercentToBitmapBox(const std::array<double, 4>& percent, int32_t bitmapWidth, int32_t bitmapHeight,
                                       const SheetSize& sheet) {
    const std::array<double, 4> units{percent[0] * sheet.width / 100, percent[1] * sheet.height / 100,
                                      percent[2] * sheet.width / 100, percent[3] * sheet.height / 100};
    return analysis::pixelRect(units, sheet.width, sheet.height, bitmapWidth, bitmapHeight);
}

std::optional<analysis::Rect> BandToBitmapBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ViewRect& view,
                                              double zoomFactor, int32_t bitmapWidth, int32_t bitmapHeight) {
    if (zoomFactor <= 0)
        return std::nullopt;
    const int32_t topRow = bitmapHeight - view.uly - view.srcHeight;
    const auto column = [&](int32_t px) { return view.ulx + std::floor(px / zoomFactor); };
    const auto row = [&](int32_t py) { return topRow + std::floor(py / zoomFactor); };
    const double left = std::max(0.0, column(std::min(x1, x2)));
    // The + 1 makes the edge exclusive and keeps the pixel under the far corner: at zoom 2 with
    // ulx 0, pane x 10 to 13 covers columns 5 and 6, so right is 7.
    const double right = std::min<double>(bitmapWidth, column(std::max(x1, x2)) + 1);
    const double top = std::max(0.0, row(std::min(y1, y2)));
    const double bottom = std::min<double>(bitmapHeight, row(std::max(y1, y2)) + 1);
    if (right <= left || bottom <= top)
        return std::nullopt;
    // The casts come after the clipping, while the values are known to lie within the bitmap.
    return analysis::Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                          static_cast<int32_t>(bottom)};
}

} // namespace viewer
