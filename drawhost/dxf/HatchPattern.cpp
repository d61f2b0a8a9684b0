/*
 * Flattens the boundary paths of a hatch into rings of points, then cuts each pattern line and its
 * parallels to those rings. The rings come first, because the clipping works on their straight
 * edges alone; a ring's last point joins its first without being repeated for it. For each
 * parallel the clipper collects the sorted crossings with all rings, takes them in pairs as inside
 * spans, and lays the dashes over each span. Work and output add up over all pattern lines of the
 * hatch, so the limits hold for the whole pattern.
 */
#include "drawhost/dxf/HatchPattern.h"

#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/Spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawhost::dxf {

namespace {

constexpr double kDegToRad = kPi / 180;
constexpr double kSegmentsPerTurn = 256;

// Samples c + u cos t + v sin t with both ends included, so perpendicular u and v of equal length
// give a circle and unequal ones an ellipse. A half turn takes 128 segments, hence 129 points;
// even a tiny arc gets 2.
void appendArc(std::vector<Vec2>& out, Vec2 c, Vec2 u, Vec2 v, double t0, double t1) {
    int n = std::clamp(int(std::ceil(std::fabs(t1 - t0) / (2 * kPi) * kSegmentsPerTurn)), 2, 4096);
    for (int k = 0; k <= n; ++k) {
        double t = t0 + (t1 - t0) * k / n;
        out.push_back(c + u * std::cos(t) + v * std::sin(t));
    }
}

struct ArcParams {
    double t0 = 0, t1 = 0;
};

// Start and end parameters of a boundary arc; clockwise arcs store mirrored angles.
ArcParams edgeParams(const HatchEdge& e) {
    double t0 = 0, t1 = 0;
    if (e.ccw) {
        t0 = e.start * kDegToRad;
        t1 = e.end * kDegToRad;
        // An end at or before the start is moved on by whole turns: 350 to 10 degrees becomes 350
        // to 370, and equal angles become a full circle.
        while (t1 <= t0)
            t1 += 2 * kPi;
        // More than one turn is cut to one; the tolerance keeps rounding from touching an exact
        // full turn.
        if (t1 - t0 > 2 * kPi + 1e-9)
            t1 = t0 + 2 * kPi;
    } else {
        // Negated angles make the parameter run downwards: 30 to 90 degrees becomes -30 to -90.
        t0 = -e.start * kDegToRad;
        t1 = -e.end * kDegToRad;
        while (t1 >= t0)
            t1 -= 2 * kPi;
        if (t0 - t1 > 2 * kPi + 1e-9)
            t1 = t0 - 2 * kPi;
    }
    return {t0, t1};
}

// A polyline boundary, its bulged segments as arcs.
void appendPolylinePath(std::vector<Vec2>& ring, const HatchPath& path) {
    size_t n = path.v.size();
    for (size_t i = 0; i < n; ++i) {
        const Vertex& a = path.v[i];
        const Vertex& b = path.v[(i + 1) % n];
        ring.push_back(a.p);
        // The last vertex of an open path starts no segment, so its bulge is not used.
        if (i + 1 == n && !path.closed)
            break;
        double bulge = a.bulge;
        Vec2 d = b.p - a.p;
        double chord = d.length();
        // A bulge near zero or a zero chord would divide by zero below; such a segment stays
        // straight.
        if (std::fabs(bulge) > 1e-9 && chord > 0 && std::isfinite(bulge)) {
            // The bulge is the tangent of a quarter of the arc's angle. From (0,0) to (2,0) with
            // bulge 1, theta is pi, r is 1 and the centre is (1,0); the arc runs from pi to 2 pi
            // through (1,-1).
            double theta = 4 * std::atan(bulge);
            double r = chord / (2 * std::sin(std::fabs(theta) / 2));
            Vec2 mid = (a.p + b.p) * 0.5, nrm{-d.y / chord, d.x / chord};
            // The signed distance from the chord's middle puts the centre on the correct side: it
            // changes sign with the bulge, and again once the bulge passes 1 and the arc exceeds a
            // half turn.
            Vec2 c = mid + nrm * (chord * (1 - bulge * bulge) / (4 * bulge));
            double t0 = std::atan2(a.p.y - c.y, a.p.x - c.x);
            appendArc(ring, c, {r, 0}, {0, r}, t0, t0 + theta);
            ring.pop_back(); // b comes with the next vertex
        }
    }
}

void appendEdge(std::vector<Vec2>& ring, const HatchEdge& e) {
    switch (e.kind) {
    case HatchEdge::Line:
        ring.push_back(e.a);
        ring.push_back(e.b);
        break;
    case HatchEdge::Arc: {
        const ArcParams t = edgeParams(e);
        appendArc(ring, e.a, {e.r, 0}, {0, e.r}, t.t0, t.t1);
        break;
    }
    case HatchEdge::Ellipse: {
        const ArcParams t = edgeParams(e);
        // The minor axis is the major axis e.b turned a quarter turn counterclockwise and scaled
        // by the ratio.
        Vec2 minor{-e.b.y * e.ratio, e.b.x * e.ratio};
        appendArc(ring, e.a, e.b, minor, t.t0, t.t1);
        break;
    }
    case HatchEdge::Spline: {
        std::vector<Vec2> pts = flattenSpline(e.spline);
        ring.insert(ring.end(), pts.begin(), pts.end());
        break;
    }
    }
}

} // namespace

std::vector<std::vector<Vec2>> hatchRings(const HatchE& h) {
    std::vector<std::vector<Vec2>> rings;
    for (const HatchPath& path : h.paths) {
        std::vector<Vec2> ring;
        if (path.polyline)
            appendPolylinePath(ring, path);
        else
            for (const HatchEdge& e : path.edges)
                appendEdge(ring, e);
        // A NaN among the crossings would break the ordering that std::sort relies on, so such
        // points go before any clipping.
        ring.erase(
            std::remove_if(ring.begin(), ring.end(), [](Vec2 p) { return !std::isfinite(p.x) || !std::isfinite(p.y); }),
            ring.end());
        // Fewer than three points enclose no area, so there can be fewer rings than paths.
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
    return rings;
}

namespace {

// Cuts the pattern lines to the rings, one line of the pattern at a time, with a bound
// on the work (intersections tried and dashes stepped) so that no hatch hangs.
class PatternClipper {
public:
    // Only a reference to the rings is kept, so they must outlive the clipper. Each ring has as
    // many edges as points.
    PatternClipper(const std::vector<std::vector<Vec2>>& rings, size_t maxSegments)
        : rings_(rings), maxSegments_(maxSegments) {
        for (const auto& ring : rings)
            edges_ += ring.size();
    }

    // The dashes of `line` and its parallels inside the rings; false when they are too many.
    bool addLine(const HatchLine& line) {
        double angle = line.angleDeg * kDegToRad;
        Vec2 along{std::cos(angle), std::sin(angle)}, across{-along.y, along.x};
        // The distance between neighbouring parallels, negative when the offset points against
        // `across`.
        double spacing = dot(line.offset, across);
        double shift = dot(line.offset, along);
        // Without a usable spacing there is no way to count parallels; the line adds nothing and
        // the pattern goes on. The negated test also catches NaN.
        if (!(std::fabs(spacing) > 1e-12) || !std::isfinite(spacing))
            return true;
        auto [first, last] = parallelsOver(line.base, across, spacing);
        const double steps = last - first;
        // The crossing tests are charged before any is made: 5 steps over 100 edges cost 600.
        work_ += (steps + 1) * double(edges_);
        if (steps > double(maxSegments_) || work_ > kMaxHatchPatternWork)
            return false;
        if (!(steps >= 0))
            return true; // no ring to reach over
        double period = 0;
        for (double v : line.dashes)
            period += std::fabs(v);
        // Counted in whole steps: beyond 2^53 adding 1 to a double leaves it unchanged.
        for (size_t step = 0; step <= size_t(steps); ++step) {
            const double k = first + double(step);
            Vec2 origin = line.base + line.offset * k;
            crossings(origin, along, across);
            // Even-odd rule: sorted crossings 0, 3, 7, 10 give the spans 0 to 3 and 7 to 10,
            // leaving the island between 3 and 7 empty.
            for (size_t i = 0; i + 1 < crossings_.size(); i += 2) {
                if (!addSpan(line, origin, along, k * shift, period, crossings_[i], crossings_[i + 1]) ||
                    out_.size() > maxSegments_)
                    return false;
            }
        }
        return true;
    }

    std::vector<std::pair<Vec2, Vec2>> take() { return std::move(out_); }

private:
    // Which parallels (the line moved by whole offsets) reach over the rings.
    std::pair<double, double> parallelsOver(Vec2 base, Vec2 across, double spacing) const {
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        for (const auto& ring : rings_)
            for (Vec2 p : ring) {
                double distance = dot(p - base, across);
                lowest = std::min(lowest, distance);
                highest = std::max(highest, distance);
            }
        // A negative spacing swaps the two quotients, hence the min and max. Rounding goes
        // outwards: distances 3 to 22 at spacing 5 give parallels 0 to 5, and an outer one that
        // misses the rings just has no crossings.
        return {std::floor(std::min(lowest / spacing, highest / spacing)),
                std::ceil(std::max(lowest / spacing, highest / spacing))};
    }

    // Where the line through `origin` crosses the ring edges, along it, in order.
    void crossings(Vec2 origin, Vec2 along, Vec2 across) {
        crossings_.clear();
        for (const auto& ring : rings_) {
            size_t m = ring.size();
            for (size_t i = 0; i < m; ++i) {
                Vec2 p0 = ring[i], p1 = ring[(i + 1) % m];
                double s0 = dot(p0 - origin, across), s1 = dot(p1 - origin, across);
                // A point exactly on the line counts as below it. A line passing through a vertex
                // is thus counted once, a touched corner twice or not at all, and the count stays
                // even for each ring. It also keeps s0 - s1 from being zero.
                if ((s0 > 0) == (s1 > 0))
                    continue;
                double f = s0 / (s0 - s1);
                crossings_.push_back(dot(p0 + (p1 - p0) * f - origin, along));
            }
        }
        std::sort(crossings_.begin(), crossings_.end());
    }

    // The dashes between `from` and `to` along the line, which start at `dashOrigin`;
    // false when the work runs out.
    bool addSpan(const HatchLine& line, Vec2 origin, Vec2 along, double dashOrigin, double period, double from,
                 double to) {
        // A line without dashes, or with dashes that are all zero, is solid over the span.
        if (line.dashes.empty() || !(period > 0)) {
            out_.emplace_back(origin + along * from, origin + along * to);
            return true;
        }
        // Start at the last period beginning at or before `from`: with origin 0, period 4 and
        // `from` 9, t is 8.
        double t = dashOrigin + std::floor((from - dashOrigin) / period) * period;
        while (t < to) {
            // Charging every period also ends the loop when t is so large that adding a dash no
            // longer changes it.
            if ((work_ += double(line.dashes.size())) > kMaxHatchPatternWork)
                return false;
            for (double dash : line.dashes) {
                double len = std::fabs(dash);
                // Negative lengths are gaps and zero is a dot, kept as a segment of no length.
                // Dashes 3, -1 over 9 to 13, starting at t = 8, give 9 to 11 and 12 to 13.
                if (dash >= 0) {
                    double start = std::max(t, from), end = std::min(t + len, to);
                    if (end >= start && t + len >= from && t <= to)
                        out_.emplace_back(origin + along * start, origin + along * end);
                }
                t += len;
            }
        }
        return true;
    }

    const std::vector<std::vector<Vec2>>& rings_;
    const size_t maxSegments_;
    size_t edges_ = 0;
    double work_ = 0;
    std::vector<double> crossings_;
    std::vector<std::pair<Vec2, Vec2>> out_;
};

} // namespace

std::vector<std::pair<Vec2, Vec2>> hatchPatternSegments(const HatchE& h, const std::vector<std::vector<Vec2>>& rings,
                                                        size_t maxSegments, bool* tooDense) {
    if (tooDense)
        *tooDense = false;
    PatternClipper clipper(rings, maxSegments);
    for (const HatchLine& line : h.pattern) {
        // One refused line discards the dashes of the lines before it too, so a caller never gets
        // part of a pattern.
        if (!clipper.addLine(line)) {
            if (tooDense)
                *tooDense = true;
            return {};
        }
    }
    return clipper.take();
}

} // namespace drawhost::dxf
