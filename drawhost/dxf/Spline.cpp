/*
 * Turns a SPLINE entity into a polyline, trying one source of points after another. The control
 * points are evaluated as a NURBS first; if that yields nothing, a natural cubic is drawn through
 * the fit points, and failing that the control polygon itself is returned. An empty vector is the
 * signal that passes work from one stage to the next, so a stage that can't handle its data must
 * return no points rather than a partial curve.
 */
#include "drawhost/dxf/Spline.h"

#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <cmath>

namespace drawhost::dxf {

namespace {

// de Boor's algorithm in homogeneous coordinates.
Vec2 deBoor(int p, const std::vector<double>& U, const std::vector<Vec2>& P, const std::vector<double>& W, double t,
            size_t span) {
    // The fixed arrays rely on nurbs having refused a degree above kMaxSplineDegree; index p is
    // the last one used.
    double dx[kMaxSplineDegree + 1], dy[kMaxSplineDegree + 1], dw[kMaxSplineDegree + 1];
    for (int j = 0; j <= p; ++j) {
        size_t i = span - size_t(p) + size_t(j);
        double w = W.empty() ? 1.0 : W[i];
        dx[j] = P[i].x * w;
        dy[j] = P[i].y * w;
        dw[j] = w;
    }
    // j runs downwards because the arrays are updated in place: entry j - 1 must still hold the
    // previous round's value.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            size_t i = span - size_t(p) + size_t(j);
            double den = U[i + size_t(p) + 1 - size_t(r)] - U[i];
            // Repeated knots can make the denominator zero; a = 0 then takes the left neighbour
            // instead of dividing.
            double a = den == 0 ? 0 : (t - U[i]) / den;
            dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
            dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
            dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
        }
    double w = dw[p] == 0 ? 1 : dw[p];
    return {dx[p] / w, dy[p] / w};
}

// The spline's knots, or, when they are missing or do not fit the control points, a clamped
// uniform knot vector.
std::vector<double> knotsOf(const SplineE& s, size_t n, int p) {
    // With 5 control points and degree 3, 9 knots fit. Any other number gives 0 0 0 0 1 2 2 2 2,
    // which is again 9.
    if (s.knots.size() == n + size_t(p) + 1)
        return s.knots;
    std::vector<double> U;
    for (int i = 0; i <= p; ++i)
        U.push_back(0);
    for (size_t i = 1; i + size_t(p) < n; ++i)
        U.push_back(double(i));
    for (int i = 0; i <= p; ++i)
        U.push_back(double(n - size_t(p)));
    return U;
}

// The negated comparison also rejects a NaN knot, which a plain "less than" test would let
// through.
bool nonDecreasing(const std::vector<double>& U) {
    for (size_t i = 1; i < U.size(); ++i)
        if (!(U[i] >= U[i - 1]))
            return false;
    return true;
}

// The weights when there is one for each control point (a weight that is not positive
// counts as 1), else none: a non-rational spline.
std::vector<double> weightsOf(const SplineE& s, size_t n) {
    std::vector<double> W;
    if (s.weights.size() == n) {
        W = s.weights;
        for (double& w : W)
            if (!(w > 0))
                w = 1;
    }
    return W;
}

std::vector<Vec2> nurbs(const SplineE& s, int perSpan) {
    int p = s.degree;
    const auto& P = s.control;
    size_t n = P.size();
    // Having at least p + 1 control points also keeps the unsigned n - p in knotsOf from wrapping.
    if (p < 1 || p > kMaxSplineDegree || n < size_t(p) + 1)
        return {};
    const std::vector<double> U = knotsOf(s, n, p);
    if (!nonDecreasing(U))
        return {};
    const std::vector<double> W = weightsOf(s, n);
    std::vector<Vec2> out;
    // The curve is defined from U[p] to U[n] only; each span there has the p + 1 control points
    // that deBoor reads.
    for (auto span = size_t(p); span < n; ++span) {
        double a = U[span], b = U[span + 1];
        if (!(b > a))
            continue;
        int steps = perSpan;
        // A later span skips k = 0, since that point is the end of the span before. Two spans of
        // 16 steps give 17 + 16 = 33 points.
        for (int k = out.empty() ? 0 : 1; k <= steps; ++k) {
            double t = a + (b - a) * k / steps;
            out.push_back(deBoor(p, U, P, W, std::min(t, b), span));
        }
    }
    return out;
}

// A curve through the fit points: a cubic with chord-length parameters and the
// natural end conditions, coordinate by coordinate.
std::vector<Vec2> throughFitPoints(const std::vector<Vec2>& F, int perSpan) {
    size_t n = F.size();
    if (n < 2)
        return {};
    if (n == 2)
        return F;
    std::vector<double> t(n, 0);
    // The minimum step keeps the parameters of coincident fit points apart, as solve and the
    // sampling loop divide by these differences.
    for (size_t i = 1; i < n; ++i)
        t[i] = t[i - 1] + std::max((F[i] - F[i - 1]).length(), 1e-12);
    // One forward sweep and one back substitution. The first and last entries of m stay 0, which
    // is the natural end condition.
    auto solve = [&](auto get) {
        // Second derivatives of a natural cubic spline (tridiagonal system).
        std::vector<double> m(n, 0), c(n, 0), d(n, 0);
        for (size_t i = 1; i + 1 < n; ++i) {
            double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
            double rhs = 6 * ((get(i + 1) - get(i)) / h1 - (get(i) - get(i - 1)) / h0);
            double diag = 2 * (h0 + h1) - h0 * c[i - 1];
            c[i] = h1 / diag;
            d[i] = (rhs - h0 * d[i - 1]) / diag;
        }
        for (size_t i = n - 2; i >= 1; --i) {
            m[i] = d[i] - c[i] * m[i + 1];
            if (i == 1)
                break;
        }
        return m;
    };
    auto mx = solve([&](size_t i) { return F[i].x; });
    auto my = solve([&](size_t i) { return F[i].y; });
    std::vector<Vec2> out{F[0]};
    for (size_t i = 0; i + 1 < n; ++i) {
        double h = t[i + 1] - t[i];
        for (int k = 1; k <= perSpan; ++k) {
            // u and a are the distances from the two ends of the interval. At k = perSpan a is 0
            // and the m1 terms cancel, leaving y1, so the curve passes through the fit point.
            double u = h * k / perSpan, a = h - u;
            auto val = [&](double y0, double y1, double m0, double m1) {
                return (m0 * a * a * a + m1 * u * u * u) / (6 * h) + (y0 / h - m0 * h / 6) * a +
                       (y1 / h - m1 * h / 6) * u;
            };
            out.push_back({val(F[i].x, F[i + 1].x, mx[i], mx[i + 1]), val(F[i].y, F[i + 1].y, my[i], my[i + 1])});
        }
    }
    return out;
}

} // namespace

std::vector<Vec2> flattenSpline(const SplineE& s, int segmentsPerSpan) {
    std::vector<Vec2> out;
    // Either list being too long rejects the whole spline, which bounds the size of the output.
    if (s.control.size() > kMaxSplineControlPoints || s.fit.size() > kMaxSplineControlPoints)
        return out;
    if (!s.control.empty())
        out = nurbs(s, segmentsPerSpan);
    if (out.empty() && !s.fit.empty())
        out = throughFitPoints(s.fit, segmentsPerSpan);
    if (out.empty() && s.control.size() >= 2)
        out = s.control; // unusable knots: the control polygon at least shows where it is
    return out;
}

} // namespace drawhost::dxf
