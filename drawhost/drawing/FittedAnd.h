#pragma once

#include "drawhost/interface/Drawing.h"

#include <cstdint>

namespace drawhost {

// The fit-and-scale step on its own: draws a BGRX picture of srcWidth x srcHeight
// (top row first, `srcStride` pixels a row) fitted and centred into `target`, white
// around it. Raster pictures and supersampled SVG sheets shrink through it.
void drawFittedAnd(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, RasterView target);

} // namespace drawhost
