#pragma once

#include <cstdint>

namespace engine {

// The fit of a whole image into a destination, keeping its proportions, anchored at
// the top-left corner (destination pixels). With a = imageW / imageH and
// d = destW / destH (floating point):
//   a > d:  w = destW,            h = floor(destW / a)
//   else:   w = floor(a * destH), h = destH
//   zoomFactor = w / imageW (destination pixels per image pixel).
struct FitResult {
    int32_t widthPx;
    int32_t heightPx;
    double zoomFactor;
};

// Error 11 when imageH or destH is 0; error 6 when a size does not fit 32 bits.
FitResult FitImage(int32_t imageW, int32_t imageH, int32_t destW, int32_t destH);

} // namespace engine
