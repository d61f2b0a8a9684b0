#include "drawhost/dxf/HatchPattern.h"

#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/Spline.h"

#include <algorithm>
#include <cmath>

namespace drawhost::dxf {

namespace {

constexpr double kDegToRad = kPi / 180;
constexpr double kSegmentsPerTurn = 256;

void appendArc(std::vector<Vec2>& out, Vec2 c, Vec2 u, Vec2 v, double t0, double t1) {
    int n = std::clamp(int(std::ceil(std::fabs(t1 - t0) / (2 * kPi) * kSegmentsPerTurn)), 2, 4096);
    for (int k = 0; k <= n; ++k) {
        double t = t0 + (t1 - t0) * k / n;
        out.push_back(c + u * std::cos(t) + v * std::sin(t));
    }
}

// Start and end parameters of a boundary arc; clockwise arcs store mirrored angles.
void edgeParams(const HatchEdge& e, double& t0, double& t1) {
    if (e.ccw) {
        t0 = e.start * kDegToRad;
        t1 = e.end * kDegToRad;
        while (t1 <= t0)
            t1 += 2 * kPi;
        if (t1 - t0 > 2 * kPi + 1e-9)
            t1 = t0 + 2 * kPi;
    } else {
        t0 = -e.start * kDegToRad;
        t1 = -e.end * kDegToRad;
        while (t1 >= t0)
            t1 -= 2 * kPi;
        if (t0 - t1 > 2 * kPi + 1e-9)
            t1 = t0 - 2 * kPi;
    }
}

} // namespace

std::vector<std::vector<Vec2>> hatchRings(const HatchE& h) {
    std::vector<std::vector<Vec2>> rings;
    for (const HatchPath& path : h.paths) {
        std::vector<Vec2> ring;
        if (path.polyline) {
            size_t n = path.v.size();
            for (size_t i = 0; i < n; ++i) {
                const Vertex& a = path.v[i];
                const Vertex& b = path.v[(i + 1) % n];
                ring.push_back(a.p);
                if (i + 1 == n && !path.closed)
                    break;
                double bulge = a.bulge;
                Vec2 d = b.p - a.p;
                double chord = d.length();
                if (std::fabs(bulge) > 1e-9 && chord > 0 && std::isfinite(bulge)) {
                    double theta = 4 * std::atan(bulge);
                    double r = chord / (2 * std::sin(std::fabs(theta) / 2));
                    Vec2 mid = (a.p + b.p) * 0.5, nrm{-d.y / chord, d.x / chord};
                    Vec2 c = mid + nrm * (chord * (1 - bulge * bulge) / (4 * bulge));
                    double t0 = std::atan2(a.p.y - c.y, a.p.x - c.x);
                    appendArc(ring, c, {r, 0}, {0, r}, t0, t0 + theta);
                    ring.pop_back(); // b comes with the next vertex
                }
            }
        } else {
            for (const HatchEdge& e : path.edges) {
                switch (e.kind) {
                case HatchEdge::Line:
                    ring.push_back(e.a);
                    ring.push_back(e.b);
                    break;
                case HatchEdge::Arc: {
                    double t0, t1;
                    edgeParams(e, t0, t1);
                    appendArc(ring, e.a, {e.r, 0}, {0, e.r}, t0, t1);
                    break;
                }
                case HatchEdge::Ellipse: {
                    double t0, t1;
                    edgeParams(e, t0, t1);
                    Vec2 minor{-e.b.y * e.ratio, e.b.x * e.ratio};
                    appendArc(ring, e.a, e.b, minor, t0, t1);
                    break;
                }
                case HatchEdge::Spline: {
                    std::vector<Vec2> pts = flattenSpline(e.spline);
                    ring.insert(ring.end(), pts.begin(), pts.end());
                    break;
                }
                }
            }
        }
        ring.erase(
            std::remove_if(ring.begin(), ring.end(), [](Vec2 p) { return !std::isfinite(p.x) || !std::isfinite(p.y); }),
            ring.end());
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
    return rings;
}

std::vector<std::pair<Vec2, Vec2>> hatchPatternSegments(const HatchE& h, const std::vector<std::vector<Vec2>>& rings,
                                                        size_t maxSegments, bool* tooDense) {
    std::vector<std::pair<Vec2, Vec2>> out;
    if (tooDense)
        *tooDense = false;
    std::vector<double> ts;
    size_t edges = 0;
    for (const auto& ring : rings)
        edges += ring.size();
    double work = 0; // intersections tried and dashes stepped; bounded so that no hatch hangs
    for (const HatchLine& line : h.pattern) {
        double a = line.angleDeg * kDegToRad;
        Vec2 d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
        double spacing = dot(line.offset, n);
        double shift = dot(line.offset, d);
        if (!(std::fabs(spacing) > 1e-12) || !std::isfinite(spacing))
            continue;
        double smin = INFINITY, smax = -INFINITY;
        for (const auto& ring : rings)
            for (Vec2 p : ring) {
                double s = dot(p - line.base, n);
                smin = std::min(smin, s);
                smax = std::max(smax, s);
            }
        double k0 = std::floor(std::min(smin / spacing, smax / spacing));
        double k1 = std::ceil(std::max(smin / spacing, smax / spacing));
        work += (k1 - k0 + 1) * double(edges);
        if (k1 - k0 > double(maxSegments) || work > kMaxHatchPatternWork) {
            if (tooDense)
                *tooDense = true;
            return {};
        }
        double period = 0;
        for (double v : line.dashes)
            period += std::fabs(v);
        for (double k = k0; k <= k1; ++k) {
            Vec2 q = line.base + line.offset * k;
            ts.clear();
            for (const auto& ring : rings) {
                size_t m = ring.size();
                for (size_t i = 0; i < m; ++i) {
                    Vec2 p0 = ring[i], p1 = ring[(i + 1) % m];
                    double s0 = dot(p0 - q, n), s1 = dot(p1 - q, n);
                    if ((s0 > 0) == (s1 > 0))
                        continue;
                    double f = s0 / (s0 - s1);
                    ts.push_back(dot(p0 + (p1 - p0) * f - q, d));
                }
            }
            std::sort(ts.begin(), ts.end());
            for (size_t i = 0; i + 1 < ts.size(); i += 2) {
                double ta = ts[i], tb = ts[i + 1];
                if (line.dashes.empty() || !(period > 0)) {
                    out.push_back({q + d * ta, q + d * tb});
                } else {
                    // Dashes run from the line's origin, shifted along by k offsets.
                    double origin = k * shift;
                    double t = origin + std::floor((ta - origin) / period) * period;
                    while (t < tb) {
                        if ((work += double(line.dashes.size())) > kMaxHatchPatternWork) {
                            if (tooDense)
                                *tooDense = true;
                            return {};
                        }
                        for (double dash : line.dashes) {
                            double len = std::fabs(dash);
                            if (dash >= 0) {
                                double s = std::max(t, ta), e = std::min(t + len, tb);
                                if (e >= s && t + len >= ta && t <= tb)
                                    out.push_back({q + d * s, q + d * e});
                            }
                            t += len;
                        }
                    }
                }
                if (out.size() > maxSegments) {
                    if (tooDense)
                        *tooDense = true;
                    return {};
                }
            }
        }
    }
    return out;
}

} // namespace drawhost::dxf
