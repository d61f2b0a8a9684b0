/*
 * Turns the binary command list held as hex text in an entity's 310 groups into plain 2D entities.
 * proxyGraphicsBytes makes bytes of the text, and decodeProxyGraphics walks them command by
 * command, handing each payload to ProxyDecoder. Commands either change the shared State (matrix
 * stack, colour, layer, lineweight, fill) or draw with it, so they must run in file order.
 * Coordinates pass through State::project, which drops z. Circles, arcs, polylines, meshes and
 * shells then end in addPolyline, while construction lines are appended directly.
 */
#include "drawhost/dxf/ProxyGraphics.h"

#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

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
    // The range [p, e) is borrowed from the caller's buffer, which must outlive this reader.
    const uint8_t* p = nullptr;
    const uint8_t* e = nullptr;
    // Nothing sets this back to true, so a handler can read several fields in a row and test it
    // once at the end.
    bool ok = true;
    uint32_t u32() {
        if (e - p < 4) {
            ok = false;
            return 0;
        }
        // Each byte is widened before the shift, so a top byte of 0x80 or more does not reach the
        // sign bit of an int. The bytes 01 02 00 00 give 513.
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    double f64() {
        if (e - p < 8) {
            ok = false;
            return 0;
        }
        // Going from the last byte to the first builds the same value on a host of either byte
        // order; memcpy then reinterprets the bits as a double.
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | p[i];
        p += 8;
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        // Infinity and NaN count as a failed read, although p has already moved past them.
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

    // The third row, which would give z, and the fourth are not used: the view is straight down,
    // with no perspective division. The translation sits in m[3] and m[7].
    Vec2 project(V3 p) const {
        if (matrices.empty())
            return {p.x, p.y};
        const auto& m = matrices.back();
        // The file's matrix is column-major for column vectors: x' = m0 x + m1 y + m2 z + m3.
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]};
    }
};

// Braces evaluate their elements from left to right, so x, y and z are read in file order.
// Parentheses would not guarantee that.
V3 vertex(Bytes& b) {
    return {b.f64(), b.f64(), b.f64()};
}

// The points have already been through project(). No points add nothing, one becomes a point
// entity, and three or more under fill become a solid hatch, for which `closed` is not used. Two
// points stay a line even under fill.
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
    // The comparisons are negated so that NaN is refused along with zero and negative values.
    if (!(r > 0) || !(n > 0) || !(s > 0) || !std::isfinite(sweep))
        return;
    normal = normal * (1 / n);
    // u and v span the circle's plane, both of length r when startDir is perpendicular to the
    // normal. With normal (0,0,1), startDir (2,0,0) and r = 5 they are (5,0,0) and (0,5,0), so a
    // positive sweep runs counter-clockwise seen from the normal's tip.
    V3 u = startDir * (r / s);
    V3 v = cross3(normal, u);
    // A sweep of 1 radian is 57.3 degrees, giving 58 steps and 59 points. Short arcs still get 8
    // steps.
    int steps = std::clamp(int(std::fabs(sweep) / (kPi / 180)) + 1, 8, 720);
    std::vector<Vec2> pts;
    for (int k = 0; k <= steps; ++k) {
        double t = sweep * k / steps;
        // Points are computed in space and projected one by one, so a tilted circle comes out as
        // an ellipse.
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
    // nn is the squared length of the cross product, so coincident points are refused here as well
    // as collinear ones. It is the divisor below.
    if (!(nn > 1e-24))
        return false;
    double ab2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z, ac2 = ac.x * ac.x + ac.y * ac.y + ac.z * ac.z;
    // The centre lies at a + (ac²(n × ab) + ab²(ac × n)) / 2n². For (1,0,0), (0,1,0), (-1,0,0): n
    // = (0,0,2), the sum is (-8,0,0), divided by 8 it is (-1,0,0), so the centre is the origin and
    // r = 1.
    V3 t = cross3(n, ab) * ac2;
    V3 q = cross3(ac, n) * ab2;
    V3 off{(t.x + q.x) / (2 * nn), (t.y + q.y) / (2 * nn), (t.z + q.z) / (2 * nn)};
    centre = {a.x + off.x, a.y + off.y, a.z + off.z};
    r = len3(off);
    // Left at its own length; addArc and angleAbout scale it themselves. It points to the side
    // from which a, b, c run counter-clockwise.
    normal = n;
    return true;
}

// The angle from `from` to `to`, counter-clockwise about `normal`, from 0 up to a full turn. The
// normal must not be zero. The vectors need not be unit length, since sine and cosine carry the
// same factor. From (1,0,0) to (0,-1,0) about z, atan2 gives -π/2, returned as 3π/2.
double angleAbout(V3 from, V3 to, V3 normal) {
    double n = len3(normal);
    V3 k = normal * (1 / n);
    V3 c = cross3(from, to);
    double sinA = c.x * k.x + c.y * k.y + c.z * k.z;
    double cosA = from.x * to.x + from.y * to.y + from.z * to.z;
    double a = std::atan2(sinA, cosA);
    return a < 0 ? a + 2 * kPi : a;
}

// These values are compared with the type word read from the file, so they must not be renumbered.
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

// Turns the commands of one entity's proxy graphics into entities, in the state the
// commands before them left.
class ProxyDecoder {
public:
    // Keeps references to the state and the output list, so both must outlive the decoder.
    ProxyDecoder(State& state, std::vector<Entity>& out, size_t layerCount)
        : state_(state), out_(out), layerCount_(layerCount) {}

    // `b` is a copy limited to this command's payload; whatever a handler leaves unread, such as
    // the data after the points of kPolylineWithNormal, is ignored.
    void decode(uint32_t type, Bytes b) {
        switch (type) {
        case kCircle:
            return circle(b);
        case kCircle3P:
        case kArc3P:
            return arcThrough(b, type == kCircle3P);
        case kArc:
            return arc(b);
        case kPolyline:
        case kPolygon:
        case kPolylineWithNormal:
            return polyline(b, type == kPolygon);
        case kMesh:
            return mesh(b);
        case kShell:
            return shell(b);
        case kXLine:
        case kRay:
            return constructionLine(b, type == kRay);
        case kColor:
            return color(b);
        case kTrueColor:
            return trueColor(b);
        case kLayer:
            return layer(b);
        case kFill:
            state_.fill = b.u32() != 0;
            return;
        case kLineweight:
            return lineweight(b);
        case kPushMatrix:
        case kPushMatrix2:
            return pushMatrix(b);
        case kPopMatrix:
            if (!state_.matrices.empty())
                state_.matrices.pop_back();
            return;
        default:
            return; // text, markers, clipping and the rest: not drawn
        }
    }

private:
    void circle(Bytes& b) {
        V3 c = vertex(b);
        double r = b.f64();
        V3 n = vertex(b);
        // Any direction in the circle's plane can serve as the start. For a normal of (1,0,0) the
        // x axis would give a zero vector, which addArc refuses, so the y axis is used there.
        V3 any = std::fabs(n.x) < 0.9 ? cross3(n, V3{1, 0, 0}) : cross3(n, V3{0, 1, 0});
        if (b.ok)
            addArc(out_, state_, c, r, n, any, 2 * kPi);
    }
    void arcThrough(Bytes& b, bool whole) {
        V3 p1 = vertex(b), p2 = vertex(b), p3 = vertex(b);
        V3 c, n;
        double r = 0;
        if (!b.ok || !circleThrough(p1, p2, p3, c, r, n))
            return;
        // The normal from circleThrough makes p1, p2, p3 run counter-clockwise, so the angle from
        // p1 to p3 about it always passes p2.
        double sweep = whole ? 2 * kPi : angleAbout(p1 - c, p3 - c, n);
        addArc(out_, state_, c, r, n, p1 - c, sweep);
    }
    void arc(Bytes& b) {
        V3 c = vertex(b);
        double r = b.f64();
        V3 n = vertex(b), start = vertex(b);
        double sweep = b.f64();
        if (b.ok)
            addArc(out_, state_, c, r, n, start, sweep);
    }
    // `count` points of 24 bytes, when the data holds them.
    std::optional<std::vector<Vec2>> points(Bytes& b, uint64_t count) {
        if (!b.ok || count * 24 > uint64_t(b.e - b.p))
            return std::nullopt;
        std::vector<Vec2> pts;
        for (uint64_t i = 0; i < count; ++i)
            pts.push_back(state_.project(vertex(b)));
        return pts;
    }
    void polyline(Bytes& b, bool closed) {
        uint32_t count = b.u32();
        if (count > kMaxPolylineVertices)
            return;
        if (auto pts = points(b, count))
            addPolyline(out_, state_, *pts, closed);
    }
    void mesh(Bytes& b) {
        uint32_t rows = b.u32(), cols = b.u32();
        if (rows == 0 || cols == 0)
            return;
        auto pts = points(b, uint64_t(rows) * cols);
        if (!pts)
            return;
        // Each point is joined only to its right and lower neighbours, so no edge is drawn twice:
        // 2 rows of 3 points give 4 + 3 = 7 lines.
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c) {
                Vec2 p = (*pts)[size_t(r) * cols + c];
                if (c + 1 < cols)
                    addPolyline(out_, state_, {p, (*pts)[size_t(r) * cols + c + 1]}, false);
                if (r + 1 < rows)
                    addPolyline(out_, state_, {p, (*pts)[size_t(r + 1) * cols + c]}, false);
            }
    }
    void shell(Bytes& b) {
        uint32_t count = b.u32();
        auto pts = points(b, count);
        if (!pts)
            return;
        // Counts the words of the face list, not the faces: a single square is 5 entries, 4 0 1 2
        // 3.
        uint32_t entries = b.u32();
        bool fill = state_.fill;
        state_.fill = false; // faces are drawn as their edges, seen from the top
        for (uint32_t read = 0; b.ok && read < entries;) {
            auto n = int32_t(b.u32());
            // Widened before negation, because the lowest int32_t has no positive counterpart.
            auto edges = uint32_t(n < 0 ? -int64_t(n) : n);
            read += 1 + edges;
            // A count that cannot fit ends the shell, but the faces already added stay.
            if (edges > count || uint64_t(edges) * 4 > uint64_t(b.e - b.p))
                break;
            std::vector<Vec2> face;
            for (uint32_t k = 0; k < edges; ++k) {
                uint32_t index = b.u32();
                if (index < count)
                    face.push_back((*pts)[index]);
            }
            if (n > 0) // a negative count is a hole, which the outline already shows
                addPolyline(out_, state_, face, true);
        }
        // Restored for the caller, which decides when fill ends.
        state_.fill = fill;
    }
    void constructionLine(Bytes& b, bool ray) {
        V3 a = vertex(b), c = vertex(b);
        if (!b.ok)
            return;
        Entity e;
        e.common = state_.common;
        Vec2 pa = state_.project(a), pc = state_.project(c);
        // The second point only gives the direction: (1,2) and (4,6) store base (1,2) and
        // direction (3,4).
        e.data = XLineE{pa, pc - pa, ray};
        out_.push_back(std::move(e));
    }
    void color(Bytes& b) {
        uint32_t aci = b.u32();
        if (b.ok) {
            // Clears an earlier true colour, so that the index set next is the one that counts.
            state_.common.trueColor = -1;
            state_.common.color = aci <= 256 ? int16_t(aci) : kColorByLayer;
        }
    }
    void trueColor(Bytes& b) {
        uint32_t raw = b.u32();
        if (!b.ok)
            return;
        state_.common.trueColor = -1;
        // The top byte selects how the rest is read: 0xC2FF8000 stores true colour 0xFF8000 and
        // leaves the index alone, 0xC3000005 stores index 5.
        switch (raw >> 24) {
        case 0xC2:
            state_.common.trueColor = int32_t(raw & 0xFFFFFF);
            break;
        case 0xC3:
            state_.common.color = int16_t(raw & 0xFF);
            break;
        case 0xC1:
            state_.common.color = kColorByBlock;
            break;
        default:
            state_.common.color = kColorByLayer;
            break;
        }
    }
    void layer(Bytes& b) {
        uint32_t index = b.u32();
        // An index outside the layer table leaves the previous layer in force.
        if (b.ok && index < layerCount_)
            state_.common.layer = int32_t(index);
    }
    void lineweight(Bytes& b) {
        auto lw = int32_t(b.u32());
        if (b.ok)
            state_.common.lineweight = int16_t(std::clamp(lw, -3, 211));
    }
    void pushMatrix(Bytes& b) {
        std::array<double, 16> m{};
        for (double& v : m)
            v = b.f64();
        if (!b.ok || state_.matrices.size() >= 64)
            return;
        if (!state_.matrices.empty()) { // nested: outer after inner
            const auto& o = state_.matrices.back();
            // r = o × m applies the new matrix first. If o moves x by 10 and m doubles it, r[0] =
            // 2 and r[3] = 10, so x = 3 becomes 16.
            std::array<double, 16> r{};
            for (size_t i = 0; i < 4; ++i)
                for (size_t j = 0; j < 4; ++j)
                    for (size_t k = 0; k < 4; ++k)
                        r[i * 4 + j] += o[i * 4 + k] * m[k * 4 + j];
            m = r;
        }
        // The top of the stack holds the whole product, which is why project() looks only at
        // back() and a pop brings back the enclosing transform.
        state_.matrices.push_back(m);
    }

    State& state_;
    std::vector<Entity>& out_;
    size_t layerCount_;
};

} // namespace

std::vector<uint8_t> proxyGraphicsBytes(const Group* b, const Group* e) {
    const Group* g = b;
    while (g < e && g->code != 92 && g->code != 160)
        ++g;
    std::vector<uint8_t> out;
    for (++g; g < e && g->code == 310; ++g) {
        // Tested before the group is decoded, so `out` never grows past the limit.
        if (out.size() + g->text.size() / 2 > kMaxProxyGraphicsBytes)
            return {};
        if (g->text.size() % 2)
            return {};
        // Two digits make a byte, high half first: "4F" becomes 4 << 4 | 15 = 79. One bad digit
        // discards the whole result, not just this group.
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
    // Only the line is taken from the owner. Colour and lineweight stay by-block until a command
    // changes them; no command here changes the linetype.
    st.common.line = owner.line;
    st.common.layer = 0; // layer "0": the owner's layer
    st.common.color = kColorByBlock;
    st.common.linetype = kLinetypeByBlock;
    st.common.lineweight = kLineweightByBlock;
    ProxyDecoder decoder(st, out, layerCount);
    Bytes all{bytes.data(), bytes.data() + bytes.size()};
    // Both header words are read only to step over them; the loop is bounded by the real buffer.
    // Fewer than 8 bytes clear `ok`, and the result is empty.
    all.u32(); // the whole size
    all.u32(); // the number of commands
    while (all.ok && all.e - all.p >= 8 && out.size() < kMaxPolylineVertices) {
        const uint8_t* start = all.p;
        uint32_t size = all.u32(), type = all.u32();
        // The size includes the 8 header bytes. A size of 0 would put all.p back at `start` and
        // repeat the same command forever.
        if (size < 8 || size > uint64_t(all.e - start))
            break;
        // State commands add no entity, so fill, colour, polygon still gives a filled polygon.
        size_t before = out.size();
        decoder.decode(type, Bytes{start + 8, start + size});
        if (out.size() != before)
            st.fill = false; // fill holds for the next primitive only
        // Advances by the declared size, not by what the handler read, so an unknown or broken
        // command does not misalign the next one.
        all.p = start + size;
    }
    return out;
}

} // namespace drawhost::dxf
