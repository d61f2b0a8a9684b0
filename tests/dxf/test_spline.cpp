// SPLINE curves: clamped NURBS end on their end control points, fit curves pass
// through their fit points, and weights pull a rational curve.

#include "drawhost/dxf/Spline.h"

#include <gtest/gtest.h>

using namespace drawhost::dxf;

namespace {

double distanceToPolyline(Vec2 p, const std::vector<Vec2>& pts) {
    double best = 1e300;
    for (Vec2 q : pts)
        best = std::min(best, (p - q).length());
    return best;
}

TEST(Spline, ClampedNurbsEndsOnItsEndControlPoints) {
    SplineE s;
    s.degree = 3;
    s.control = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    auto pts = flattenSpline(s);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_NEAR(pts.front().x, 0, 1e-9);
    EXPECT_NEAR(pts.back().x, 4, 1e-9);
    // The cubic Bezier's midpoint: (0 + 3*1 + 3*3 + 4)/8, (0 + 6 + 6 + 0)/8.
    EXPECT_LT(distanceToPolyline({2, 1.5}, pts), 0.05);
}

TEST(Spline, WeightsPullTheCurveTowardTheirControlPoint) {
    SplineE s;
    s.degree = 2;
    s.control = {{0, 0}, {1, 1}, {2, 0}};
    s.knots = {0, 0, 0, 1, 1, 1};
    double plainTop = 0, heavyTop = 0;
    for (Vec2 p : flattenSpline(s))
        plainTop = std::max(plainTop, p.y);
    s.weights = {1, 5, 1};
    for (Vec2 p : flattenSpline(s))
        heavyTop = std::max(heavyTop, p.y);
    EXPECT_NEAR(plainTop, 0.5, 1e-3);
    EXPECT_GT(heavyTop, 0.8);
}

TEST(Spline, FitPointsAreOnTheCurve) {
    SplineE s;
    s.fit = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    auto pts = flattenSpline(s);
    for (Vec2 f : s.fit)
        EXPECT_LT(distanceToPolyline(f, pts), 1e-9);
}

TEST(Spline, BadDataGivesNothingInsteadOfGarbage) {
    SplineE s;
    s.degree = 40; // above the limit, and more than the control points allow
    s.control = {{0, 0}, {1, 1}};
    auto pts = flattenSpline(s);
    EXPECT_TRUE(pts.size() == 2 || pts.empty()); // at most the control polygon
    SplineE decreasing;
    decreasing.degree = 1;
    decreasing.control = {{0, 0}, {1, 1}};
    decreasing.knots = {0, 1, 0.5, 1};
    EXPECT_LE(flattenSpline(decreasing).size(), 2u);
}

} // namespace
