/*
 * Converts between picture pixels and the units of a sheet fitted, centred, into that picture.
 * Both directions get scale and margins from the same fit, which also rejects unusable sizes
 * before anything divides by them. Pixels to units subtracts the margin and divides by the scale;
 * units to pixels multiplies, adds the margin, then rounds outwards to whole pixels.
 */
#include "SheetUnits.h"

#include "AnalysisError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace analysis {

namespace {

constexpr double kEdgeSlack = 1e-6; // pixels

std::string sizesText(double sheetWidth, double sheetHeight, int32_t pixelWidth, int32_t pixelHeight) {
    return "a sheet of " + std::to_string(sheetWidth) + " x " + std::to_string(sheetHeight) + " units in " +
           std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight) + " pixels";
}

// Clamps while still a double, because casting a value outside the int32_t range is undefined.
int32_t clampToPixels(double v, int32_t size) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(size)));
}

} // namespace

SheetFit sheetFit(double sheetWidth, double sheetHeight, int32_t pixelWidth, int32_t pixelHeight) {
    // Written as !(x > 0) so that NaN, which fails every comparison, is rejected too.
    if (!(sheetWidth > 0) || !(sheetHeight > 0) || !std::isfinite(sheetWidth) || !std::isfinite(sheetHeight) ||
        pixelWidth <= 0 || pixelHeight <= 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: no fit for " +
                                                  sizesText(sheetWidth, sheetHeight, pixelWidth, pixelHeight));
    SheetFit f;
    // A 200 x 100 sheet in 1000 x 600 pixels gets min(5, 6) = 5, so leftPx is 0 and topPx is (600
    // - 500) / 2 = 50.
    f.scale = std::min(pixelWidth / sheetWidth, pixelHeight / sheetHeight);
    f.leftPx = (pixelWidth - sheetWidth * f.scale) / 2;
    f.topPx = (pixelHeight - sheetHeight * f.scale) / 2;
    return f;
}

std::array<double, 4> unitBox(const Region& region, double sheetWidth, double sheetHeight, int32_t pixelWidth,
                              int32_t pixelHeight) {
    const SheetFit f = sheetFit(sheetWidth, sheetHeight, pixelWidth, pixelHeight);
    auto ux = [&](double px) { return std::clamp((px - f.leftPx) / f.scale, 0.0, sheetWidth); };
    auto uy = [&](double px) { return std::clamp((px - f.topPx) / f.scale, 0.0, sheetHeight); };
    // Widened to double before adding, so that x + width cannot overflow int32_t.
    return {ux(region.x), uy(region.y), ux(static_cast<double>(region.x) + region.width),
            uy(static_cast<double>(region.y) + region.height)};
}

Rect pixelRect(const std::array<double, 4>& box, double sheetWidth, double sheetHeight, int32_t pixelWidth,
               int32_t pixelHeight) {
    const SheetFit f = sheetFit(sheetWidth, sheetHeight, pixelWidth, pixelHeight);
    // Must precede the order check, which NaN would pass.
    for (double v : box)
        if (!std::isfinite(v))
            throw AnalysisError(err::InvalidCall, "Invalid procedure call: a box in sheet units has a value that "
                                                  "is not a number");
    if (box[2] < box[0] || box[3] < box[1])
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: the box (" + std::to_string(box[0]) + ", " +
                                                  std::to_string(box[1]) + ", " + std::to_string(box[2]) + ", " +
                                                  std::to_string(box[3]) + ") in sheet units ends before it starts");
    // The slack absorbs rounding from the unit conversion: a start at 11.9999999 gives 12, not 11,
    // and an end at 12.0000001 gives 12, not 13.
    auto first = [&](double px, int32_t size) { return clampToPixels(std::floor(px + kEdgeSlack), size); };
    auto end = [&](double px, int32_t size) { return clampToPixels(std::ceil(px - kEdgeSlack), size); };
    Rect r;
    r.x0 = first(f.leftPx + box[0] * f.scale, pixelWidth);
    r.y0 = first(f.topPx + box[1] * f.scale, pixelHeight);
    // A box without width is empty on a pixel edge, but at 10.5 it still covers column 10.
    r.x1 = std::max(r.x0, end(f.leftPx + box[2] * f.scale, pixelWidth));
    r.y1 = std::max(r.y0, end(f.topPx + box[3] * f.scale, pixelHeight));
    return r;
}

} // namespace analysis
