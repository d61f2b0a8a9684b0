#pragma once

// What one sheet draws, with blocks expanded and every coordinate in the sheet's own
// units: strokes, fills, text runs, construction lines, points, pictures and viewports,
// in the order the file gives them. Curves stay exact (elliptic arcs) until they are
// drawn, so a sheet renders crisply at any pixel size.

#include "drawhost/dxf/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drawhost::dxf {

struct Seg {
    enum Kind : uint8_t { Move, Line, Arc };
    Kind kind = Move;
    Vec2 p;       // Move and Line: the point
    Vec2 c, u, v; // Arc: c + u cos t + v sin t for t from t0 to t1 (either direction)
    double t0 = 0, t1 = 0;
};

struct TextRun {
    std::string utf8;
    Affine glyphToSheet; // glyph space: em units, x right, y down, baseline at y = 0
    uint8_t face = 0;    // FaceId
};

struct Item {
    enum Kind : uint8_t { Stroke, Fill, Text, XLine, Ray, Point, Viewport, Image };
    Kind kind = Stroke;
    uint32_t rgb = 0;
    float lineweightMm = -1;       // < 0: the default (thin)
    float widthUnits = 0;          // polyline width in sheet units; 0: use the lineweight
    int32_t linetype = -1;         // index into SceneSet::dashes, -1: continuous
    float dashScale = 1;           // sheet units per pattern unit
    uint32_t first = 0, count = 0; // Stroke/Fill/XLine/Ray/Point: segs; Text: texts; Viewport: viewports; Image: images
    uint32_t line = 0;             // the line of the entity's "0 TYPE" group, for errors
    // For layers frozen in one viewport: the entity's layer, and the layers of the
    // inserts it lies in (an index into Scene::chains, 0 for none).
    int32_t layer = 0;
    int32_t chain = 0;
};

// One step of a chain of inserts: the insert's layer, and the chain it lies in.
struct LayerChain {
    int32_t parent = 0;
    int32_t layer = -1;
};

struct ViewportRef {
    Vec2 centre;
    double width = 0, height = 0; // paper units
    Affine modelToPaper;
    double scale = 1;                    // paper units per model unit
    std::vector<std::vector<Vec2>> clip; // paper units; empty: the frame
    std::vector<int32_t> frozenLayers;   // drawn without these layers
};

// A picture placed on the sheet: `pixelToSheet` maps its pixels (x right, y down, the
// top-left corner at 0, 0) to sheet units; drawn inside `outline`.
struct ImageRef {
    int32_t picture = -1; // index into the drawing's pictures; -1: missing, the frame only
    Affine pixelToSheet;
    std::vector<Vec2> outline;
    bool frame = true;
};

struct Scene {
    std::vector<Item> items;
    std::vector<Seg> segs;
    std::vector<TextRun> texts;
    std::vector<ViewportRef> viewports;
    std::vector<ImageRef> images;
    std::vector<LayerChain> chains{LayerChain{}};
    Bounds bounds; // what is drawn, in sheet units
    double mmPerUnit = 1;
    // Entities on the sheet that are not drawn (or drawn as a stand-in), by DXF name.
    std::map<std::string, int64_t> skipped;
};

} // namespace drawhost::dxf
