#include "drawhost/dxf/ProxyGraphics.h"

#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace drawhost::dxf {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Little-endian reads that never pass the end; `ok` turns false at the first that would.
struct Bytes {
    const uint8_t* p;
    const uint8_t* e;
    bool ok = true;
    uint32_t u32() {
        if (e - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    double f64() {
        if (e - p < 8) {
            ok = false;
            return 0;
        }
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | p[i];
        p += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? v : (ok = false, 0.0);
    }
};

struct V3 {
    double x = 0, y = 0, z = 0;
    V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double k) const { return {x * k, y * k, z * k}; }
};
V3 cross3(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double len3(V3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// The current model transform (row vectors, as the file stores it) and drawing state.
struct State {
    std::vector<std::array<double, 16>> matrices;
    EntityCommon common;
    bool fill = false;

    Vec2 project(V3 p) const {
        if (matrices.empty())
            return {p.x, p.y};
        const auto& m = matrices.back();
        // The file's matrix is column-major for column vectors: x' = m0 x + m1 y + m2 z + m3.
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]};
    }
};

V3 vertex(Bytes& b) {
    return {b.f64(), b.f64(), b.f64()};
}

void addPolyline(std::vector<Entity>& out, const State& st, const std::vector<Vec2>& pts, bool closed) {
    if (pts.empty())
        return;
    Entity e;
    e.common = st.common;
    if (pts.size() == 1) {
        e.data = PointE{pts[0]};
    } else if (st.fill && pts.size() > 2) {
        HatchE h;
        h.solid = true;
        HatchPath path;
        path.polyline = true;
        for (Vec2 p : pts)
            path.v.push_back(Vertex{p});
        h.paths.push_back(std::move(path));
        e.data = std::move(h);
    } else {
        PolylineE pl;
        pl.world = true;
        pl.closed = closed;
        for (Vec2 p : pts)
            pl.v.push_back(Vertex{p});
        e.data = std::move(pl);
    }
    out.push_back(std::move(e));
}

// A circle or arc of any plane, seen from the top: flattened, a point a degree.
void addArc(std::vector<Entity>& out, const State& st, V3 c, double r, V3 normal, V3 startDir, double sweep) {
    double n = len3(normal), s = len3(startDir);
    if (!(r > 0) || !(n > 0) || !(s > 0) || !std::isfinite(sweep))
        return;
    normal = normal * (1 / n);
    V3 u = startDir * (r / s);
    V3 v = cross3(normal, u);
    int steps = std::clamp(int(std::fabs(sweep) / (kPi / 180)) + 1, 8, 720);
    std::vector<Vec2> pts;
    for (int k = 0; k <= steps; ++k) {
        double t = sweep * k / steps;
        pts.push_back(
            st.project({c.x + u.x * std::cos(t) + v.x * std::sin(t), c.y + u.y * std::cos(t) + v.y * std::sin(t),
                        c.z + u.z * std::cos(t) + v.z * std::sin(t)}));
    }
    addPolyline(out, st, pts, false);
}

// The circle through three points, as centre, radius and normal; false when they are in a line.
bool circleThrough(V3 a, V3 b, V3 c, V3& centre, double& r, V3& normal) {
    V3 ab = b - a, ac = c - a;
    V3 n = cross3(ab, ac);
    double nn = n.x * n.x + n.y * n.y + n.z * n.z;
    if (!(nn > 1e-24))
        return false;
    double ab2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z, ac2 = ac.x * ac.x + ac.y * ac.y + ac.z * ac.z;
    V3 t = cross3(n, ab) * ac2;
    V3 q = cross3(ac, n) * ab2;
    V3 off{(t.x + q.x) / (2 * nn), (t.y + q.y) / (2 * nn), (t.z + q.z) / (2 * nn)};
    centre = {a.x + off.x, a.y + off.y, a.z + off.z};
    r = len3(off);
    normal = n;
    return true;
}

double angleAbout(V3 from, V3 to, V3 normal) {
    double n = len3(normal);
    V3 k = normal * (1 / n);
    V3 c = cross3(from, to);
    double sinA = c.x * k.x + c.y * k.y + c.z * k.z;
    double cosA = from.x * to.x + from.y * to.y + from.z * to.z;
    double a = std::atan2(sinA, cosA);
    return a < 0 ? a + 2 * kPi : a;
}

enum Command : uint32_t {
    kCircle = 2,
    kCircle3P = 3,
    kArc = 4,
    kArc3P = 5,
    kPolyline = 6,
    kPolygon = 7,
    kMesh = 8,
    kShell = 9,
    kXLine = 12,
    kRay = 13,
    kColor = 14,
    kLayer = 16,
    kFill = 20,
    kTrueColor = 22,
    kLineweight = 23,
    kPushMatrix = 29,
    kPushMatrix2 = 30,
    kPopMatrix = 31,
    kPolylineWithNormal = 32,
};

void decodeOne(uint32_t type, Bytes b, State& st, std::vector<Entity>& out, size_t layerCount) {
    switch (type) {
    case kCircle: {
        V3 c = vertex(b);
        double r = b.f64();
        V3 n = vertex(b);
        V3 any = std::fabs(n.x) < 0.9 ? cross3(n, V3{1, 0, 0}) : cross3(n, V3{0, 1, 0});
        if (b.ok)
            addArc(out, st, c, r, n, any, 2 * kPi);
        break;
    }
    case kCircle3P:
    case kArc3P: {
        V3 p1 = vertex(b), p2 = vertex(b), p3 = vertex(b);
        V3 c, n;
        double r;
        if (!b.ok || !circleThrough(p1, p2, p3, c, r, n))
            break;
        double sweep = type == kCircle3P ? 2 * kPi : angleAbout(p1 - c, p3 - c, n);
        addArc(out, st, c, r, n, p1 - c, sweep);
        break;
    }
    case kArc: {
        V3 c = vertex(b);
        double r = b.f64();
        V3 n = vertex(b), start = vertex(b);
        double sweep = b.f64();
        if (b.ok)
            addArc(out, st, c, r, n, start, sweep);
        break;
    }
    case kPolyline:
    case kPolygon:
    case kPolylineWithNormal: {
        uint32_t count = b.u32();
        if (!b.ok || count > kMaxPolylineVertices || uint64_t(count) * 24 > uint64_t(b.e - b.p))
            break;
        std::vector<Vec2> pts;
        for (uint32_t i = 0; i < count; ++i)
            pts.push_back(st.project(vertex(b)));
        addPolyline(out, st, pts, type == kPolygon);
        break;
    }
    case kMesh: {
        uint32_t rows = b.u32(), cols = b.u32();
        if (!b.ok || rows == 0 || cols == 0 || uint64_t(rows) * cols * 24 > uint64_t(b.e - b.p))
            break;
        std::vector<Vec2> pts;
        for (uint64_t i = 0; i < uint64_t(rows) * cols; ++i)
            pts.push_back(st.project(vertex(b)));
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c) {
                Vec2 p = pts[size_t(r) * cols + c];
                if (c + 1 < cols)
                    addPolyline(out, st, {p, pts[size_t(r) * cols + c + 1]}, false);
                if (r + 1 < rows)
                    addPolyline(out, st, {p, pts[size_t(r + 1) * cols + c]}, false);
            }
        break;
    }
    case kShell: {
        uint32_t count = b.u32();
        if (!b.ok || uint64_t(count) * 24 > uint64_t(b.e - b.p))
            break;
        std::vector<Vec2> pts;
        for (uint32_t i = 0; i < count; ++i)
            pts.push_back(st.project(vertex(b)));
        uint32_t entries = b.u32();
        bool fill = st.fill;
        st.fill = false; // faces are drawn as their edges, seen from the top
        for (uint32_t read = 0; b.ok && read < entries;) {
            int32_t n = int32_t(b.u32());
            uint32_t edges = uint32_t(n < 0 ? -int64_t(n) : n);
            read += 1 + edges;
            if (edges > count || uint64_t(edges) * 4 > uint64_t(b.e - b.p))
                break;
            std::vector<Vec2> face;
            for (uint32_t k = 0; k < edges; ++k) {
                uint32_t index = b.u32();
                if (index < count)
                    face.push_back(pts[index]);
            }
            if (n > 0) // a negative count is a hole, which the outline already shows
                addPolyline(out, st, face, true);
        }
        st.fill = fill;
        break;
    }
    case kXLine:
    case kRay: {
        V3 a = vertex(b), c = vertex(b);
        if (!b.ok)
            break;
        Entity e;
        e.common = st.common;
        Vec2 pa = st.project(a), pc = st.project(c);
        e.data = XLineE{pa, pc - pa, type == kRay};
        out.push_back(std::move(e));
        break;
    }
    case kColor: {
        uint32_t aci = b.u32();
        if (b.ok) {
            st.common.trueColor = -1;
            st.common.color = aci <= 256 ? int16_t(aci) : kColorByLayer;
        }
        break;
    }
    case kTrueColor: {
        uint32_t raw = b.u32();
        if (!b.ok)
            break;
        st.common.trueColor = -1;
        switch (raw >> 24) {
        case 0xC2:
            st.common.trueColor = int32_t(raw & 0xFFFFFF);
            break;
        case 0xC3:
            st.common.color = int16_t(raw & 0xFF);
            break;
        case 0xC1:
            st.common.color = kColorByBlock;
            break;
        default:
            st.common.color = kColorByLayer;
            break;
        }
        break;
    }
    case kLayer: {
        uint32_t index = b.u32();
        if (b.ok && index < layerCount)
            st.common.layer = int32_t(index);
        break;
    }
    case kFill:
        st.fill = b.u32() != 0;
        break;
    case kLineweight: {
        int32_t lw = int32_t(b.u32());
        if (b.ok)
            st.common.lineweight = int16_t(std::clamp(lw, -3, 211));
        break;
    }
    case kPushMatrix:
    case kPushMatrix2: {
        std::array<double, 16> m{};
        for (double& v : m)
            v = b.f64();
        if (b.ok && st.matrices.size() < 64) {
            if (!st.matrices.empty()) { // nested: outer after inner
                const auto& o = st.matrices.back();
                std::array<double, 16> r{};
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        for (int k = 0; k < 4; ++k)
                            r[size_t(i * 4 + j)] += o[size_t(i * 4 + k)] * m[size_t(k * 4 + j)];
                m = r;
            }
            st.matrices.push_back(m);
        }
        break;
    }
    case kPopMatrix:
        if (!st.matrices.empty())
            st.matrices.pop_back();
        break;
    default:
        break; // text, markers, clipping and the rest: not drawn
    }
}

} // namespace

std::vector<uint8_t> proxyGraphicsBytes(const Group* b, const Group* e) {
    const Group* g = b;
    while (g < e && g->code != 92 && g->code != 160)
        ++g;
    std::vector<uint8_t> out;
    for (++g; g < e && g->code == 310; ++g) {
        if (out.size() + g->text.size() / 2 > kMaxProxyGraphicsBytes)
            return {};
        if (g->text.size() % 2)
            return {};
        for (size_t i = 0; i + 1 < g->text.size(); i += 2) {
            int hi = hexDigit(g->text[i]), lo = hexDigit(g->text[i + 1]);
            if (hi < 0 || lo < 0)
                return {};
            out.push_back(uint8_t(hi << 4 | lo));
        }
    }
    return out;
}

std::vector<Entity> decodeProxyGraphics(const std::vector<uint8_t>& bytes, const EntityCommon& owner,
                                        size_t layerCount) {
    std::vector<Entity> out;
    State st;
    st.common.line = owner.line;
    st.common.layer = 0; // layer "0": the owner's layer
    st.common.color = kColorByBlock;
    st.common.linetype = kLinetypeByBlock;
    st.common.lineweight = kLineweightByBlock;
    Bytes all{bytes.data(), bytes.data() + bytes.size()};
    all.u32(); // the whole size
    all.u32(); // the number of commands
    while (all.ok && all.e - all.p >= 8 && out.size() < kMaxPolylineVertices) {
        const uint8_t* start = all.p;
        uint32_t size = all.u32(), type = all.u32();
        if (size < 8 || size > uint64_t(all.e - start))
            break;
        size_t before = out.size();
        decodeOne(type, Bytes{start + 8, start + size}, st, out, layerCount);
        if (out.size() != before)
            st.fill = false; // fill holds for the next primitive only
        all.p = start + size;
    }
    return out;
}

} // namespace drawhost::dxf
