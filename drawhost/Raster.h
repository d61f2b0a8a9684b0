#pragma once

#include "Drawing.h"

#include <cstdint>
#include <vector>

namespace drawhost {

// An owning BGRX raster (top row first, no row padding) and its view.
class Raster {
public:
    // Throws DrawingError when the memory can't be had.
    Raster(int32_t width, int32_t height);

    RasterView view() { return {pixels_.data(), width_, height_, width_}; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const uint32_t* row(int32_t yFromTop) const { return pixels_.data() + static_cast<size_t>(yFromTop) * width_; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
};

inline constexpr uint32_t kWhiteBgrx = 0xFFFFFFFFu;

// Fills the whole view with white.
void fillWhite(RasterView target);

} // namespace drawhost
