#pragma once

// What the reader keeps of a DXF file: header values, tables, blocks, layouts and the
// entities, in file order. Text is UTF-8; names are looked up without regard to case.

#include "drawhost/dxf/FontChoice.h"
#include "drawhost/dxf/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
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
    std::string handle; // upper case, as every handle kept here
    int16_t color = 7;
    int32_t trueColor = -1; // 0xRRGGBB or -1
    bool off = false;
    bool frozen = false;
    bool plot = true; // kept for completeness: non-plotting layers are still drawn
    int32_t linetype = kLinetypeContinuous;
    int16_t lineweight = kLineweightDefault;
};

// A text or shape drawn at a dash of a complex linetype (group 74 of LTYPE).
struct LinetypeMark {
    size_t afterDash = 0; // index of the dash it is drawn at
    std::string text;     // the text, or empty for a shape
    int32_t shape = 0;    // group 75 for a shape
    int32_t style = -1;   // index into Document::styles
    double scale = 1, rotationDeg = 0;
    bool absoluteRotation = false;
    Vec2 offset;
};

struct Linetype {
    std::string name;
    std::vector<double> dashes; // drawing units: > 0 dash, < 0 gap, 0 dot
    std::vector<LinetypeMark> marks;
};

struct TextStyle {
    std::string name;
    std::string handle;
    double widthFactor = 1;
    double obliqueDeg = 0;
    std::string fontFile; // group 3: "txt", "isocp.shx", "arial.ttf"
    std::string family;   // the TrueType family its "ACAD" extended data names, if any
    bool bold = false, italic = false;
    bool shapes = false; // a shape file (70 bit 1): no text of its own
    FaceChoice face;     // what draws it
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
    std::string owner;  // group 330 (the block record of the space it belongs to)
    std::string handle; // group 5
};

struct LineE {
    Vec2 p1, p2;
};
struct XLineE {
    Vec2 base, dir;
    bool ray = false;
};
struct PointE {
    Vec2 p;
};
struct CircleE {
    Vec2 c;
    double r = 0;
};
struct ArcE {
    Vec2 c;
    double r = 0, startDeg = 0, endDeg = 360;
};
struct EllipseE {
    Vec2 c, major;
    double ratio = 1, t0 = 0, t1 = 2 * kPi;
};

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
    int32_t style = -1;     // index into Document::styles
};

// MTEXT columns: static ones break at \N only, dynamic ones also where a column is full.
struct MTextColumns {
    enum Type : uint8_t { None = 0, Static = 1, Dynamic = 2 };
    Type type = None;
    int32_t count = 0;
    double width = 0, gutter = 0;
    bool autoHeight = true;
    std::vector<double> heights; // dynamic columns of their own heights
};

struct MTextE {
    std::string text;
    Vec2 p;
    double height = 1, width = 0, rotationDeg = 0, lineSpacing = 1;
    double definedHeight = 0; // group 46: the columns' height
    Vec2 xDir{1, 0};
    bool hasXDir = false;
    int attachment = 1;
    int32_t style = -1;
    MTextColumns columns;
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

struct DimensionE {
    std::string block;
};

struct LeaderE {
    std::vector<Vec2> v;
    bool arrow = true;
};

struct HatchEdge {
    enum Kind { Line, Arc, Ellipse, Spline } kind = Line;
    Vec2 a, b;                                   // line ends; arc/ellipse centre in a, major axis in b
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
    Vec2 viewCentre; // display coordinates: the model's view target, turned by the twist
    Vec2 target;     // model space
    double viewHeight = 0, twistDeg = 0;
    int32_t id = 0, status = 1;
    int32_t flags = 0;                 // group 90
    std::string clipBoundary;          // group 340: handle of the entity that clips it
    std::vector<int32_t> frozenLayers; // indices into Document::layers
    bool topView = true;               // the view direction is +Z (or not given)
};

// IMAGE and WIPEOUT: a raster of `pixels` placed by its corner and pixel vectors.
struct RasterPlacement {
    Vec2 insert;  // the outer corner of the bottom-left pixel
    Vec2 u{1, 0}; // one pixel to the right
    Vec2 v{0, 1}; // one pixel up
    Vec2 pixels{1, 1};
    std::vector<Vec2> clip; // pixel coordinates, y down, pixel centres on whole numbers
    bool clipped = false;   // group 280
    // The shown outline in the entity's coordinates: the clip boundary when clipping,
    // else the picture's rectangle.
    std::vector<Vec2> outline() const;
    Vec2 toLocal(Vec2 pixel) const; // pixel coordinates (as `clip`) to the entity's
};

struct WipeoutE {
    std::vector<Vec2> outline;
};

struct ImageE {
    RasterPlacement place;
    std::string imageDef; // handle of its IMAGEDEF
    int32_t display = 1;  // group 70: 1 shown
};

// MLINE: element lines parallel to the vertices, from its MLINESTYLE.
struct MLineVertex {
    Vec2 p, dir, miter;
    std::vector<std::vector<double>> params; // per element: offset along the miter, then break lengths
};
struct MLineE {
    std::string style; // handle of the MLINESTYLE (group 340), or its name (group 2) when no handle
    std::string styleName;
    double scale = 1;
    int justification = 0; // 0 top, 1 zero, 2 bottom
    int flags = 0;         // 2 closed, 4 no start caps, 8 no end caps
    std::vector<MLineVertex> v;
};

// MULTILEADER / MLEADER, from its context data and the overrides that follow it.
struct MLeaderLine {
    std::vector<Vec2> v;
    int32_t index = 0;
    int32_t rawColor = 0; // 0: the leader's colour
};
struct MLeaderBranch {
    Vec2 last; // where the leader lines end at the content
    Vec2 doglegDir{1, 0};
    double doglegLength = 0;
    bool horizontal = true; // group 271 0: attached left or right (with a dogleg)
    std::vector<MLeaderLine> lines;
};
struct MLeaderE {
    double scale = 1;
    double arrowSize = 0;
    double landingGap = 0;
    bool hasText = false;
    MTextE text;           // position, direction, height, width, attachment, spacing
    std::string textStyle; // handle
    int32_t textColor = 0; // raw colour value, 0: by block
    bool textFrame = false;
    bool hasBlock = false;
    std::string block; // handle of the block record
    Vec2 blockPos, blockScale{1, 1};
    double blockRotation = 0; // radians
    int32_t blockColor = 0;
    std::vector<MLeaderBranch> branches;
    int leaderType = 1; // 0 none, 1 straight, 2 spline
    int32_t leaderColor = 0;
    std::string leaderLinetype; // handle
    int16_t leaderLineweight = kLineweightByBlock;
    bool dogleg = true;
    std::string arrowBlock; // handle of the block record of the arrowhead; empty: closed filled
    std::vector<std::pair<int32_t, std::string>> arrowByLine; // leader line index -> block record
};

// ACAD_TABLE: its anonymous block where there is one, else a grid of its cells.
struct TableE {
    std::string block;
    Vec2 p, dir{1, 0};
    std::vector<double> rowHeights, columnWidths;
    std::vector<std::string> cells; // row by row
    double textHeight = 0;
};

// SHAPE: a shape of an SHX file, which is not read; drawn as its stand-in.
struct ShapeE {
    Vec2 p;
    double size = 1, rotationDeg = 0, widthFactor = 1;
    std::string name;
};

// An entity drawn through its proxy graphics (ACIS bodies and others that carry them).
struct ProxyE {
    std::string type;
    std::vector<Entity> parts;
};

struct UnknownE {
    std::string type; // upper case
};

// Entity data that is large and rarer than lines, arcs and texts, kept apart so that the
// variant of every entity stays as small as the common ones. Read-only once made, so
// copies share it.
template <typename T> class Boxed {
public:
    Boxed() : p_(std::make_shared<const T>()) {}
    Boxed(T value) : p_(std::make_shared<const T>(std::move(value))) {} // converts like T
    const T& get() const { return *p_; }

private:
    std::shared_ptr<const T> p_;
};

using EntityData = std::variant<UnknownE, LineE, XLineE, PointE, CircleE, ArcE, EllipseE, PolylineE, SplineE, QuadE,
                                TextE, Boxed<MTextE>, InsertE, DimensionE, LeaderE, HatchE, Boxed<ViewportE>, WipeoutE,
                                Boxed<ImageE>, MLineE, Boxed<MLeaderE>, Boxed<TableE>, ShapeE, ProxyE>;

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

struct ImageDef {
    std::string fileName; // as the drawing gives it
    Vec2 pixels;
};

struct MLineStyle {
    std::string name;
    int flags = 0; // 1 filled, 16/256 square caps, 64/1024 round caps at the start/end
    int16_t fillColor = kColorByLayer;
    struct Element {
        double offset = 0;
        int16_t color = kColorByLayer;
        int32_t trueColor = -1;
        int32_t linetype = kLinetypeByLayer;
    };
    std::vector<Element> elements;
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
    bool psLtScale = true; // $PSLTSCALE: dashes in viewports keep their paper length
};

struct Document {
    Header header;
    std::vector<Layer> layers; // index 0 is layer "0"
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> styles;
    std::map<std::string, int32_t> layerByHandle, linetypeByHandle, styleByHandle;
    std::map<std::string, int32_t> styleByName;      // upper case
    std::map<std::string, std::string> blockRecords; // handle -> block name (upper case)
    std::vector<Block> blocks;
    std::map<std::string, size_t> blockIndex; // upper-case name -> index
    std::vector<Layout> layouts;
    std::vector<Entity> entities;              // the ENTITIES section
    std::map<std::string, ImageDef> imageDefs; // by handle
    std::vector<MLineStyle> mlineStyles;
    std::map<std::string, size_t> mlineStyleByHandle, mlineStyleByName; // upper-case names
    int imageFrame = 1; // RASTERVARIABLES 70: 0 no frames, 1 frames shown, 2 shown, not plotted

    int32_t styleNamed(std::string_view name) const; // -1 when there is none
};

std::string upperName(std::string_view s);

} // namespace drawhost::dxf
