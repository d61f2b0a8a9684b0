#pragma once

#include "Drawing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace drawhost {

// A raster picture (PNG, JPEG, BMP, GIF, TIFF, whatever Qt's image readers take) as a
// drawing of one sheet "Sheet1", its size in pixels. Transparent pixels lie on white.
// Fitting shrinks by AND-combining every source pixel that falls on one raster pixel,
// so dark lines on white survive, and enlarges by pixel replication.
std::unique_ptr<Drawing> openRasterDrawing(const std::string& path);

// The fit-and-scale step on its own: draws a BGRX picture of srcWidth x srcHeight
// (top row first, `srcStride` pixels a row) fitted and centred into `target`, white
// around it. Public for the tests' reference comparison.
void drawFittedAnd(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, RasterView target);

} // namespace drawhost
