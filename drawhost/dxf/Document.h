#pragma once

// What the reader keeps of a DXF file: header values, tables, blocks, layouts and the
// entities, in file order. Text is UTF-8; names are looked up without regard to case.

#include "drawhost/dxf/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace drawhost::dxf {

constexpr int16_t kColorByBlock = 0;
constexpr int16_t kColorByLayer = 256;
constexpr int32_t kLinetypeByLayer = -1;
constexpr int32_t kLinetypeByBlock = -2;
constexpr int32_t kLinetypeContinuous = -3;
constexpr int16_t kLineweightByLayer = -1;
constexpr int16_t kLineweightByBlock = -2;
constexpr int16_t kLineweightDefault = -3;

struct Layer {
    std::string name;
    int16_t color = 7;
    int32_t trueColor = -1; // 0xRRGGBB or -1
    bool off = false;
    bool frozen = false;
    bool plot = true; // kept for completeness: non-plotting layers are still drawn
    int32_t linetype = kLinetypeContinuous;
    int16_t lineweight = kLineweightDefault;
};

struct Linetype {
    std::string name;
    std::vector<double> dashes; // drawing units: > 0 dash, < 0 gap, 0 dot
};

struct TextStyle {
    std::string name;
    double widthFactor = 1;
    double obliqueDeg = 0;
};

// Properties every entity has.
struct EntityCommon {
    uint32_t line = 0; // line of its "0 TYPE" group
    int32_t layer = 0; // index into Document::layers
    int16_t color = kColorByLayer;
    int32_t trueColor = -1;
    int32_t linetype = kLinetypeByLayer;
    double linetypeScale = 1;
    int16_t lineweight = kLineweightByLayer;
    bool paperSpace = false; // group 67
    bool invisible = false;  // group 60
    Vec3 extrusion{0, 0, 1};
    std::string owner; // group 330 (the block record of the space it belongs to)
};

struct LineE { Vec2 p1, p2; };
struct XLineE { Vec2 base, dir; bool ray = false; };
struct PointE { Vec2 p; };
struct CircleE { Vec2 c; double r = 0; };
struct ArcE { Vec2 c; double r = 0, startDeg = 0, endDeg = 360; };
struct EllipseE { Vec2 c, major; double ratio = 1, t0 = 0, t1 = 2 * kPi; };

struct Vertex {
    Vec2 p;
    double bulge = 0, startWidth = -1, endWidth = -1; // -1: the polyline's width
};
struct PolylineE {
    std::vector<Vertex> v;
    bool closed = false;
    double width = 0;     // constant width (LWPOLYLINE 43, POLYLINE 40/41 default)
    double elevation = 0; // kept for OCS, unused in the top view
    bool world = false;   // 3D polyline: vertices are in world coordinates
    // Polyface and polygon meshes, drawn as their edges (vertex indices, from 0).
    std::vector<std::pair<int32_t, int32_t>> edges;
};

struct SplineE {
    int degree = 3;
    bool closed = false, periodic = false, rational = false;
    std::vector<double> knots, weights;
    std::vector<Vec2> control, fit;
};

// SOLID and TRACE (filled), 3DFACE (edges, some may be hidden).
struct QuadE {
    Vec2 p[4];
    bool filled = true;
    int hiddenEdges = 0; // 3DFACE group 70 bits
};

struct TextE {
    std::string text;
    Vec2 p1, p2;
    double height = 1, rotationDeg = 0, widthFactor = 1, obliqueDeg = 0;
    int hAlign = 0, vAlign = 0, mirror = 0;
    bool hasP2 = false;
    bool attribute = false; // ATTRIB: drawn unless invisible
};

struct MTextE {
    std::string text;
    Vec2 p;
    double height = 1, width = 0, rotationDeg = 0, lineSpacing = 1;
    Vec2 xDir{1, 0};
    bool hasXDir = false;
    int attachment = 1;
};

struct Entity;

struct InsertE {
    std::string block;
    Vec2 p;
    double sx = 1, sy = 1, rotationDeg = 0;
    int32_t cols = 1, rows = 1;
    double colSpacing = 0, rowSpacing = 0;
    std::vector<Entity> attribs;
};

struct DimensionE { std::string block; };

struct LeaderE {
    std::vector<Vec2> v;
    bool arrow = true;
};

struct HatchEdge {
    enum Kind { Line, Arc, Ellipse, Spline } kind = Line;
    Vec2 a, b;              // line ends; arc/ellipse centre in a, major axis in b
    double r = 0, ratio = 1, start = 0, end = 0; // degrees for arcs and ellipses
    bool ccw = true;
    SplineE spline;
};
struct HatchPath {
    bool polyline = false;
    std::vector<Vertex> v; // polyline paths (bulges)
    bool closed = true;
    std::vector<HatchEdge> edges;
};
struct HatchLine {
    double angleDeg = 0;
    Vec2 base, offset;
    std::vector<double> dashes;
};
struct HatchE {
    bool solid = false;
    std::vector<HatchPath> paths;
    std::vector<HatchLine> pattern; // already scaled and rotated, as the file stores them
};

struct ViewportE {
    Vec2 centre; // paper space
    double width = 0, height = 0;
    Vec2 viewCentre; // model space
    double viewHeight = 0, twistDeg = 0;
    int32_t id = 0, status = 1;
};

struct WipeoutE { std::vector<Vec2> outline; };

struct UnknownE {};

using EntityData = std::variant<UnknownE, LineE, XLineE, PointE, CircleE, ArcE, EllipseE, PolylineE, SplineE,
                                QuadE, TextE, MTextE, InsertE, DimensionE, LeaderE, HatchE, ViewportE, WipeoutE>;

struct Entity {
    EntityCommon common;
    EntityData data;
};

struct Block {
    std::string name;
    Vec2 base;
    uint32_t line = 0;
    std::string recordHandle; // its BLOCK_RECORD, through group 330
    std::vector<Entity> entities;
};

struct Layout {
    std::string name;
    int32_t tabOrder = 0;
    std::string blockRecord; // handle of the block record that holds its entities
    int paperUnits = 1;      // 0 inches, 1 millimetres, 2 pixels
};

struct Header {
    std::string acadVersion;
    std::string codepage;
    int insUnits = 0;
    int tileMode = 1;
    double ltScale = 1;
    int pdMode = 0;
    double pdSize = 0;
    double dimScale = 1, dimArrowSize = 0.18;
    bool hasLimits = false;
    Vec2 limMin, limMax;
    bool hasPaperLimits = false; // $PLIMMIN / $PLIMMAX: the paper of an R12 paper space
    Vec2 pLimMin, pLimMax;
};

struct Document {
    Header header;
    std::vector<Layer> layers;               // index 0 is layer "0"
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> styles;
    std::map<std::string, std::string> blockRecords; // handle -> block name (upper case)
    std::vector<Block> blocks;
    std::map<std::string, size_t> blockIndex; // upper-case name -> index
    std::vector<Layout> layouts;
    std::vector<Entity> entities; // the ENTITIES section
    size_t unknownEntities = 0;
    std::map<std::string, size_t> unknownByType;
};

std::string upperName(std::string_view s);

} // namespace drawhost::dxf
