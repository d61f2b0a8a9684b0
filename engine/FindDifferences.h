#pragma once

#include "platform/automation/DifferenceList.h"

#include <cstdint>
#include <vector>

namespace engine {

class clsBitmap;

// The additions and removals of one comparison, in scan order.
struct Differences {
    std::vector<automation::DifferenceEntry> additions;
    std::vector<automation::DifferenceEntry> removals;
};

// What `Compare` finds when its receiver is a copy of `newImage` (the new image's width
// and height, rows aligned at the top, the baseline white outside its size), with the
// same errors, but with no receiver: no pixel of either image is changed, and no
// third copy is needed. For tools that want only the lists, such as diff-bitmaps.
Differences FindDifferences(const clsBitmap& newImage, const clsBitmap& baseline, uint32_t background = 0xFFFFFF);

} // namespace engine
