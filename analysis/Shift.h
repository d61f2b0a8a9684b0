#pragma once

#include <cstdint>

namespace analysis {

// A whole-sheet translation of drawing 2 against drawing 1 in bitmap pixels. Positive:
// drawing 2 lies right (dx) and down (dy) of drawing 1, so what drawing 1 has at
// (x, y) drawing 2 has at (x + dx, y + dy).
struct Shift {
    int32_t dx = 0, dy = 0;
    bool operator==(const Shift&) const = default;
};

} // namespace analysis
