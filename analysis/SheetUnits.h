#pragma once

#include "Rect.h"
#include "Regions.h"

#include <array>
#include <cstdint>

namespace analysis {

// Where a sheet of sheetWidth x sheetHeight units (the size `tavrello sheets` reports)
// lands in a picture of pixelWidth x pixelHeight pixels, as the renderers fit it: its
// aspect kept, centred, white around it.
//   scale = min(pixelWidth / sheetWidth, pixelHeight / sheetHeight)  (pixels a unit)
//   leftPx = (pixelWidth - sheetWidth * scale) / 2, topPx likewise.
// The same formula as the drawing host's fit (drawhost/FitRect.h), kept here so that
// this library needs no rendering code; a test holds the two together. PDF pages land
// within half a pixel of it (Poppler rounds the page's pixel size) and DXF sheets,
// which put the outermost pixel centres on the extents, within one.
struct SheetFit {
    double leftPx = 0, topPx = 0, scale = 0;
};

// Error 5 for a sheet or a picture without area, or a size that is not finite.
SheetFit sheetFit(double sheetWidth, double sheetHeight, int32_t pixelWidth, int32_t pixelHeight);

// A region's box in the sheet's own units, origin at the sheet's top-left, y down:
// {x0, y0, x1, y1} with x0 <= x1, y0 <= y1, the outer edges of its pixels, clamped to
// the sheet (a box in the white margin beside the sheet ends at the sheet's edge).
std::array<double, 4> unitBox(const Region& region, double sheetWidth, double sheetHeight, int32_t pixelWidth,
                              int32_t pixelHeight);

// The inverse, for ignore rectangles given in sheet units: the pixels that the box
// {x0, y0, x1, y1} touches, clipped to the picture. An edge within a millionth of a
// pixel of a pixel edge counts as on it, so unitBox and pixelRect give back the same
// pixels. Error 5 when x1 < x0 or y1 < y0, or a value is not finite.
Rect pixelRect(const std::array<double, 4>& unitBox, double sheetWidth, double sheetHeight, int32_t pixelWidth,
               int32_t pixelHeight);

} // namespace analysis
