#pragma once

#include "platform/automation/DifferenceList.h"

#include <array>
#include <cstdint>
#include <vector>

namespace analysis {

// A change region: a cluster of additions and removals. The box is in bitmap pixels,
// 0-based from the top-left: columns x .. x + width - 1, rows y .. y + height - 1.
struct Region {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int64_t additions = 0, removals = 0;
    bool operator==(const Region&) const = default;
};

// The gap that joins differences into one region for a picture `width` pixels wide:
// 1 % of the width, rounded down, at least 4 pixels (45 at 4500, 10 at 1000).
int32_t regionGap(int32_t width);

// Clusters the differences of one comparison (lists as Compare or `differences` give
// them: x and y from 1, x column, y row from the top) into regions. Two differences,
// of either class, belong to one region when max(|x1 - x2|, |y1 - y2|) <= gap, and
// so does everything joined through a chain of such steps.
//
// Reading order: regions by the top row of their box (y), then by its left column
// (x); boxes with the same top-left corner by their bottom, then their right edge, then
// their counts.
//
// One pass over the rows (the lists in Compare's order cost no sorting; other orders
// are sorted first): each row's differences become runs with gaps of at most `gap`,
// and a run joins the runs of the `gap` rows above it that come within `gap` columns.
// The memory is two arrays of `width` and one entry a run.
//
// Errors: 5 for gap < 0 or a negative size; 9 for an entry outside 1..width, 1..height.
std::vector<Region> findRegions(const std::vector<automation::DifferenceEntry>& additions,
                                const std::vector<automation::DifferenceEntry>& removals, int32_t width, int32_t height,
                                int32_t gap);

} // namespace analysis
