#pragma once

#include "drawhost/interface/Drawing.h"
#include "engine/PixelBuffer.h"

#include <cstdint>

namespace drawhost {

// An owning BGRX raster (top row first, no row padding) and its view. The pixels are
// left as the memory came, since every renderer paints all of them: a picture of
// 4500 x 3375 is 60 MB, and filling it twice costs as much as drawing a sheet.
class Raster {
public:
    // Throws DrawingError when the memory can't be had or the size has no area.
    Raster(int32_t width, int32_t height);

    RasterView view() { return {pixels(), width_, height_, width_}; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const uint32_t* row(int32_t yFromTop) const {
        return reinterpret_cast<const uint32_t*>(pixels_.data()) + static_cast<size_t>(yFromTop) * width_;
    }

private:
    uint32_t* pixels() { return reinterpret_cast<uint32_t*>(pixels_.data()); }

    int32_t width_;
    int32_t height_;
    engine::PixelBuffer pixels_;
};

inline constexpr uint32_t kWhiteBgrx = 0xFFFFFFFFu;

// Fills the whole view with white.
void fillWhite(RasterView target);
// Fills everything of the view outside the rectangle (raster pixels from the top-left,
// clipped to the view) with white.
void fillWhiteOutside(RasterView target, int32_t left, int32_t top, int32_t width, int32_t height);

} // namespace drawhost
