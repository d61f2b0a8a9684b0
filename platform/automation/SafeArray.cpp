/*
 * Keeps a two-dimensional array of variants in one flat vector, with inclusive bounds that may
 * start at any number. Reads and writes of elements both go through indexOf, which checks the
 * subscripts and turns them into an offset.
 */
#include "SafeArray.h"

#include "AutomationError.h"
#include "Variant.h"

#include <string>

namespace automation {

VariantArray2D::VariantArray2D(int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2)
    : lower_{lower1, lower2}, upper_{upper1, upper2} {
    if (upper1 < lower1 || upper2 < lower2)
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: an array dimension has its upper bound below its lower bound");
    // Both bounds count, so 0 to 1 by 1 to 3 gives 2 * 3 = 6 elements. The widening comes before
    // the subtraction because the difference of two int32 bounds may not fit int32.
    int64_t n = (int64_t(upper1) - lower1 + 1) * (int64_t(upper2) - lower2 + 1);
    elements_.resize(static_cast<size_t>(n));
}

VariantArray2D::~VariantArray2D() = default;

int32_t VariantArray2D::lowerBound(int dimension) const {
    return lower_[dimension == 2 ? 1 : 0];
}
int32_t VariantArray2D::upperBound(int dimension) const {
    return upper_[dimension == 2 ? 1 : 0];
}

size_t VariantArray2D::indexOf(int32_t i, int32_t j) const {
    if (i < lower_[0] || i > upper_[0] || j < lower_[1] || j > upper_[1])
        throw AutomationError(err::SubscriptOutOfRange, "Subscript out of range: element (" + std::to_string(i) + ", " +
                                                            std::to_string(j) + ") is outside the array");
    int64_t rows = int64_t(upper_[0]) - lower_[0] + 1;
    // The first subscript varies fastest: with bounds 0 to 1 and 1 to 3, element (1, 2) is at (2 -
    // 1) * 2 + (1 - 0) = 3.
    return static_cast<size_t>((int64_t(j) - lower_[1]) * rows + (int64_t(i) - lower_[0]));
}

Variant VariantArray2D::element(int32_t i, int32_t j) const {
    return elements_[indexOf(i, j)];
}

void VariantArray2D::setElement(int32_t i, int32_t j, const Variant& value) {
    elements_[indexOf(i, j)] = value;
}

} // namespace automation
