/*
 * Makes rasters that start out white, refusing sizes without area, and whitens views in place,
 * whether whole pictures or bands of one.
 */
#include "Raster.h"

#include "DrawingErrors.h"

#include <algorithm>
#include <new>
#include <string>

namespace drawhost {

Raster::Raster(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw DrawingError(errc::BadSize, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                              " pixels has no area");
    try {
        // Widened before multiplying, since 50000 x 50000 is 2,500,000,000 pixels, more than an
        // int32_t holds.
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kWhiteBgrx);
    } catch (const std::bad_alloc&) {
        throw DrawingError(errc::OutOfMemory, "not enough memory for a picture of " + std::to_string(width) + " x " +
                                                  std::to_string(height) + " pixels");
    }
}

void fillWhite(RasterView target) {
    for (int32_t y = 0; y < target.height; ++y) {
        // Rows start stride pixels apart; whatever lies between width and stride stays untouched.
        uint32_t* row = target.pixels + static_cast<size_t>(y) * target.stride;
        std::fill(row, row + target.width, kWhiteBgrx);
    }
}

} // namespace drawhost
