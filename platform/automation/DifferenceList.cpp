/*
 * Presents a vector of pixel positions as a read-only two-dimensional array with rows counted from
 * 1, and wraps it in a Variant.
 */
#include "DifferenceList.h"

#include "AutomationError.h"
#include "Variant.h"

#include <string>

namespace automation {

int32_t DifferenceList::lowerBound(int dimension) const {
    if (dimension == 2)
        return 0;
    return entries_.empty() ? 0 : 1;
}

int32_t DifferenceList::upperBound(int dimension) const {
    if (dimension == 2)
        return 2;
    return static_cast<int32_t>(entries_.size());
}

Variant DifferenceList::element(int32_t i, int32_t j) const {
    if (i < lowerBound(1) || i > upperBound(1) || j < 0 || j > 2)
        throw AutomationError(err::SubscriptOutOfRange, "Subscript out of range: element (" + std::to_string(i) + ", " +
                                                            std::to_string(j) + ") is outside the difference list");
    // An empty list still has the valid row 0, so it must return before the subtraction below,
    // where 0 - 1 would wrap to a huge index.
    if (j == 0 || entries_.empty())
        return {};
    const DifferenceEntry& e = entries_[static_cast<size_t>(i) - 1];
    return Variant::fromInt16(j == 1 ? e.x : e.y);
}

Variant emptyDifferenceList() {
    // The list is immutable, so a single shared instance can serve every empty result.
    static const auto empty = std::make_shared<const DifferenceList>();
    return Variant::fromArray(empty);
}

Variant makeDifferenceList(std::vector<DifferenceEntry> entries) {
    if (entries.empty())
        return emptyDifferenceList();
    return Variant::fromArray(std::make_shared<const DifferenceList>(std::move(entries)));
}

} // namespace automation
