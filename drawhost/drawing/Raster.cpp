/*
 * Allocates a picture's pixel memory and paints white over a whole view or over the part around a
 * rectangle. The fills step from row to row by the stride but write only the view's width, so
 * memory beyond the width stays untouched.
 */
#include "Raster.h"

#include "drawhost/interface/DrawingErrors.h"

#include <algorithm>
#include <new>
#include <string>

namespace drawhost {

Raster::Raster(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw DrawingError(errc::BadSize, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                              " pixels has no area");
    try {
        // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000 bytes, more than an
        // int32_t holds.
        pixels_ = engine::PixelBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, false,
                                      engine::PixelBuffer::Use::Scratch);
    } catch (const std::bad_alloc&) {
        throw DrawingError(errc::OutOfMemory, "not enough memory for a picture of " + std::to_string(width) + " x " +
                                                  std::to_string(height) + " pixels");
    }
}

void fillWhiteOutside(RasterView target, int32_t left, int32_t top, int32_t width, int32_t height) {
    // The second edge is clamped from the first upward, so x0 <= x1 holds and a rectangle outside
    // the view leaves it all white. In a view 100 wide, left -10 and width 50 give x0 = 0 and x1 =
    // 40.
    const int32_t x0 = std::clamp(left, 0, target.width), x1 = std::clamp(left + width, x0, target.width);
    const int32_t y0 = std::clamp(top, 0, target.height), y1 = std::clamp(top + height, y0, target.height);
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* row = target.pixels + static_cast<size_t>(y) * target.stride;
        if (y < y0 || y >= y1) {
            std::fill(row, row + target.width, kWhiteBgrx);
        } else {
            std::fill(row, row + x0, kWhiteBgrx);
            std::fill(row + x1, row + target.width, kWhiteBgrx);
        }
    }
}

void fillWhite(RasterView target) {
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* row = target.pixels + static_cast<size_t>(y) * target.stride;
        std::fill(row, row + target.width, kWhiteBgrx);
    }
}

} // namespace drawhost
