#pragma once

// HATCH boundaries as closed rings, and pattern hatches as the dashes of their pattern
// lines kept inside the boundary by the even-odd rule (islands stay empty).

#include "drawhost/dxf/Document.h"

#include <utility>
#include <vector>

namespace drawhost::dxf {

// Boundary paths in hatch (OCS) coordinates, curves flattened.
std::vector<std::vector<Vec2>> hatchRings(const HatchE& h);

// The pattern dashes inside `rings`. Sets `tooDense` (and returns nothing) when the
// pattern would need more than `maxSegments` dashes.
std::vector<std::pair<Vec2, Vec2>> hatchPatternSegments(const HatchE& h, const std::vector<std::vector<Vec2>>& rings,
                                                        size_t maxSegments, bool* tooDense = nullptr);

} // namespace drawhost::dxf
