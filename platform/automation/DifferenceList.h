#pragma once

#include "SafeArray.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace automation {

class Variant;

// One differing pixel: column x (1 = leftmost) and row y counted from the top (1 = top).
struct DifferenceEntry {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(DifferenceEntry) == 4);

// The list of added or removed pixels, stored as two 16-bit values an entry. Its
// automation view is the designed one: bounds (1..n, 0..2), or (0..0, 0..2) when
// empty; element (k, 0) empty, (k, 1) = x and (k, 2) = y as 16-bit integers.
// Immutable once built, so the same storage can be shared by every holder.
class DifferenceList final : public SafeArray2D {
public:
    DifferenceList() = default;
    explicit DifferenceList(std::vector<DifferenceEntry> entries) : entries_(std::move(entries)) {}

    int32_t lowerBound(int dimension) const override;
    int32_t upperBound(int dimension) const override;
    Variant element(int32_t i, int32_t j) const override;

    const std::vector<DifferenceEntry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }

private:
    std::vector<DifferenceEntry> entries_;
};

// The variant that holds the empty list (0..0, 0..2).
Variant emptyDifferenceList();
Variant makeDifferenceList(std::vector<DifferenceEntry> entries);

} // namespace automation
