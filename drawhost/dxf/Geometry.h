#pragma once

// Plane geometry shared by the DXF reader and renderer: points, affine maps and the
// object coordinate system (OCS) that 2D entities are written in.

#include <cmath>

namespace drawhost::dxf {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x = 0, y = 0;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(double k) const { return {x * k, y * k}; }
    double length() const { return std::hypot(x, y); }
};

inline double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (cairo's layout).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // How much lengths grow on average; used for dash patterns and widths.
    double meanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
    bool mirrored() const { return a * d - b * c < 0; }

    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotate(double radians) {
        double c = std::cos(radians), s = std::sin(radians);
        return {c, s, -s, c, 0, 0};
    }
};

// this ∘ o: apply o first, then this.
inline Affine operator*(const Affine& m, const Affine& o) {
    return {m.a * o.a + m.c * o.b, m.b * o.a + m.d * o.b,       m.a * o.c + m.c * o.d,
            m.b * o.c + m.d * o.d, m.a * o.e + m.c * o.f + m.e, m.b * o.e + m.d * o.f + m.f};
}

// The OCS of an extrusion direction by the arbitrary axis rule, projected onto the
// world XY plane (the drawing is seen from the top). The identity for (0, 0, 1).
inline Affine ocsToWorld(Vec3 n) {
    double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 1e-12) || (n.x == 0 && n.y == 0 && n.z > 0))
        return {};
    n = {n.x / len, n.y / len, n.z / len};
    Vec3 ax;
    if (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64)
        ax = {n.z, 0, -n.x}; // world Y × N
    else
        ax = {-n.y, n.x, 0}; // world Z × N
    double al = std::sqrt(ax.x * ax.x + ax.y * ax.y + ax.z * ax.z);
    ax = {ax.x / al, ax.y / al, ax.z / al};
    Vec3 ay{n.y * ax.z - n.z * ax.y, n.z * ax.x - n.x * ax.z, n.x * ax.y - n.y * ax.x};
    return {ax.x, ax.y, ay.x, ay.y, 0, 0};
}

// Axis-aligned bounds that start empty.
struct Bounds {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    bool empty() const { return !(minX <= maxX && minY <= maxY); }
    // Points this far out are corrupt data; counting them would make the extents
    // overflow to infinity.
    static constexpr double kFarAway = 1e100;
    void add(Vec2 p) {
        if (!(std::fabs(p.x) <= kFarAway) || !(std::fabs(p.y) <= kFarAway))
            return;
        minX = std::fmin(minX, p.x);
        minY = std::fmin(minY, p.y);
        maxX = std::fmax(maxX, p.x);
        maxY = std::fmax(maxY, p.y);
    }
    void add(const Bounds& o) {
        if (!o.empty()) {
            add(Vec2{o.minX, o.minY});
            add(Vec2{o.maxX, o.maxY});
        }
    }
};

} // namespace drawhost::dxf
