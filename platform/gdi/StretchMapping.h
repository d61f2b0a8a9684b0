#pragma once

#include <cstdint>

namespace gdi {

// The one mapping of a stretch, used by StretchDIBits and by everything that must
// agree with what it draws (the viewer's zoom, rubber bands):
//
//   along each axis, destination pixel i of d covers the source pixels
//   [floor(i * s / d), floor((i + 1) * s / d)) of s, and at least one, so an
//   enlargement shows source pixel floor(i * s / d).
//
// Vertically both indexes count from the bottom (DIB scan lines): destination row 0
// is the bottom row of the destination rectangle, source row 0 the bottom scan line
// of the source rectangle.
struct StretchSpan {
    int64_t begin; // first source pixel, relative to the source rectangle
    int64_t end;   // one past the last; end > begin
};

// Requires s > 0, d > 0 and 0 <= i < d.
constexpr StretchSpan stretchSpan(int64_t i, int64_t s, int64_t d) {
    const int64_t begin = i * s / d;
    const int64_t end = (i + 1) * s / d;
    return {begin, end > begin ? end : begin + 1};
}

} // namespace gdi
