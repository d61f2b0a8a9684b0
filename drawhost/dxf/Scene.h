#pragma once

// What one sheet draws, with blocks expanded and every coordinate in the sheet's own
// units: strokes, fills, text runs, construction lines, points and viewports, in the
// order the file gives them. Curves stay exact (elliptic arcs) until they are drawn,
// so a sheet renders crisply at any pixel size.

#include "drawhost/dxf/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drawhost::dxf {

struct Seg {
    enum Kind : uint8_t { Move, Line, Arc };
    Kind kind = Move;
    Vec2 p;          // Move and Line: the point
    Vec2 c, u, v;    // Arc: c + u cos t + v sin t for t from t0 to t1 (either direction)
    double t0 = 0, t1 = 0;
};

struct TextRun {
    std::string utf8;
    Affine glyphToSheet; // glyph space: em units, x right, y down, baseline at y = 0
};

struct Item {
    enum Kind : uint8_t { Stroke, Fill, Text, XLine, Ray, Point, Viewport };
    Kind kind = Stroke;
    uint32_t rgb = 0;
    float lineweightMm = -1;  // < 0: the default (thin)
    float widthUnits = 0;     // polyline width in sheet units; 0: use the lineweight
    int32_t linetype = -1;    // index into SceneSet::dashes, -1: continuous
    float dashScale = 1;      // sheet units per pattern unit
    uint32_t first = 0, count = 0; // Stroke/Fill/XLine/Ray/Point: segs; Text: texts; Viewport: viewports
    uint32_t line = 0;             // the line of the entity's "0 TYPE" group, for errors
};

struct ViewportRef {
    Vec2 centre;
    double width = 0, height = 0; // paper units
    Affine modelToPaper;
};

struct Scene {
    std::vector<Item> items;
    std::vector<Seg> segs;
    std::vector<TextRun> texts;
    std::vector<ViewportRef> viewports;
    Bounds bounds; // what is drawn, in sheet units
    double mmPerUnit = 1;
};

} // namespace drawhost::dxf
