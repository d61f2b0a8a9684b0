#pragma once

#include <cstdint>

namespace drawhost {

// Where a sheet lands in the raster, in raster pixels from the top-left.
struct FitRect {
    double leftPx = 0;
    double topPx = 0;
    double widthPx = 0;
    double heightPx = 0;
    double scale = 0; // raster pixels per sheet unit
};

// Fits a sheet of sheetWidth x sheetHeight units into a raster of rasterWidth x
// rasterHeight pixels with its aspect kept and centred:
//   scale = min(rasterWidth / sheetWidth, rasterHeight / sheetHeight),
//   left = (rasterWidth - sheetWidth * scale) / 2, top likewise.
// A sheet with no area gives scale 0 (nothing to draw).
inline FitRect fitCentred(double sheetWidth, double sheetHeight, int32_t rasterWidth, int32_t rasterHeight) {
    FitRect r;
    if (!(sheetWidth > 0) || !(sheetHeight > 0) || rasterWidth <= 0 || rasterHeight <= 0)
        return r;
    const double sx = rasterWidth / sheetWidth;
    const double sy = rasterHeight / sheetHeight;
    r.scale = sx < sy ? sx : sy;
    r.widthPx = sheetWidth * r.scale;
    r.heightPx = sheetHeight * r.scale;
    r.leftPx = (rasterWidth - r.widthPx) / 2;
    r.topPx = (rasterHeight - r.heightPx) / 2;
    return r;
}

} // namespace drawhost
