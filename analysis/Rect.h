#pragma once

#include <cstdint>

namespace analysis {

// A rectangle in bitmap pixels, 0-based from the top-left, half-open: columns
// x0 <= x < x1 and rows y0 <= y < y1. x0 == x1 or y0 == y1 is empty.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace analysis
