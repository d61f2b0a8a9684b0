#pragma once

// Points along a SPLINE: NURBS from control points and knots, or a curve through fit
// points when the file gives only those.

#include "drawhost/dxf/Document.h"

#include <vector>

namespace drawhost::dxf {

// Returns a polyline along the spline (empty when the spline data is unusable).
// `segmentsPerSpan` sets how finely each knot span is sampled.
std::vector<Vec2> flattenSpline(const SplineE& s, int segmentsPerSpan = 16);

} // namespace drawhost::dxf
