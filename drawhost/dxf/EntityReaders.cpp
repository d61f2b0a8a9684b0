/*
 * Turns the groups of single DXF entities and objects into plain structs: raster placements,
 * images, multilines, tables, shapes, MTEXT columns, image definitions and multiline styles. Most
 * readers pass once over their span with forEachOwnGroup, and a field whose group is absent keeps
 * the struct's default. Several codes mean something only after an earlier one, so readers carry a
 * current vertex, cell, element or subclass along and depend on file order. MTEXT columns are
 * found by walking the raw span instead, as they lie in an embedded object or in extended data.
 * Too many MLINE vertices or table rows and columns throw with the line number; the other caps
 * just stop storing.
 */
#include "drawhost/dxf/EntityReaders.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <cmath>

namespace drawhost::dxf {

namespace {

// Only the file's side is upper-cased, so `word` must be given in capitals.
bool isXData(const Group& g, std::string_view word) {
    return g.code == 1000 && upperName(g.text) == word;
}

} // namespace

// Whole numbers are pixel centres and y counts down from the top row, while `insert` is the lower
// left corner. With 4 x 2 pixels, pixel (0, 0) lands at insert + 0.5 u + 1.5 v, and (-0.5, 1.5)
// exactly on insert.
Vec2 RasterPlacement::toLocal(Vec2 pixel) const {
    return insert + u * (pixel.x + 0.5) + v * (pixels.y - 0.5 - pixel.y);
}

std::vector<Vec2> RasterPlacement::outline() const {
    std::vector<Vec2> pts;
    // A clip flag with fewer than two points falls through to the full image edge.
    if (clipped && clip.size() >= 2) {
        pts = clip;
        // Corners (1, 2) and (5, 6) give (1, 2), (5, 2), (5, 6), (1, 6), in order round the
        // rectangle.
        if (pts.size() == 2) // a rectangle by two corners
            pts = {clip[0], {clip[1].x, clip[0].y}, clip[1], {clip[0].x, clip[1].y}};
    } else {
        // Half a pixel beyond the outermost centres, so that the outline runs along the image's
        // edge and not through its border pixels.
        pts = {{-0.5, -0.5}, {pixels.x - 0.5, -0.5}, {pixels.x - 0.5, pixels.y - 0.5}, {-0.5, pixels.y - 0.5}};
    }
    for (Vec2& p : pts)
        p = toLocal(p);
    return pts;
}

RasterPlacement readRasterPlacement(GroupSpan entity) {
    RasterPlacement place;
    forEachOwnGroup(entity, [&](const Group& g) {
        if (setPoint(g, 10, place.insert) || setPoint(g, 11, place.u) || setPoint(g, 12, place.v) ||
            setPoint(g, 13, place.pixels))
            return;
        if (g.code == 280) {
            place.clipped = g.number != 0;
        } else if (g.code == 14) {
            // Group 14 opens a clip point with y still 0; the group 24 after it fills in the y.
            if (place.clip.size() < kMaxPolylineVertices)
                place.clip.push_back({g.number, 0});
        } else if (g.code == 24 && !place.clip.empty()) {
            place.clip.back().y = g.number;
        }
    });
    // Written as negated tests so that NaN fails too, as does a size that was never given if it
    // defaults to zero. toLocal and outline both compute with this size.
    if (!(place.pixels.x > 0) || !(place.pixels.y > 0) || place.pixels.x > 1e9 || place.pixels.y > 1e9)
        place.pixels = {1, 1};
    return place;
}

ImageE readImage(GroupSpan entity) {
    ImageE image;
    image.place = readRasterPlacement(entity);
    forEachOwnGroup(entity, [&](const Group& g) {
        // The first handle that isn't empty counts. DxfDrawing.cpp looks it up in doc.imageDefs
        // just as it is stored here.
        if (g.code == 340 && image.imageDef.empty())
            image.imageDef = upperName(g.text);
        else
            setInt(g, 70, image.display);
    });
    return image;
}

MLineE readMLine(GroupSpan entity, const DecodeText& text, const std::string& fileName) {
    MLineE mline;
    MLineVertex* vertex = nullptr;         // the last vertex read
    std::vector<double>* params = nullptr; // its last element's parameters
    forEachOwnGroup(entity, [&](const Group& g) {
        if (setNumber(g, 40, mline.scale) || setInt(g, 70, mline.justification) || setInt(g, 71, mline.flags))
            return;
        if (g.code == 2) {
            mline.styleName = upperName(text(g.text));
        } else if (g.code == 340) {
            mline.style = upperName(g.text);
        } else if (g.code == 11) {
            // Checked before the vertex is added, so exactly kMaxPolylineVertices are still
            // accepted.
            if (mline.v.size() >= kMaxPolylineVertices)
                throw dxfError(kErrLimit, fileName + ": line " + std::to_string(g.line) + ": MLINE has more than " +
                                              std::to_string(kMaxPolylineVertices) + " vertices");
            // emplace_back may move the vertices, so `vertex` is taken anew and `params`, which
            // pointed into the previous one, is cleared with it. Group 41 values are then ignored
            // until a group 74 opens a list in this vertex.
            vertex = &mline.v.emplace_back();
            params = nullptr;
            vertex->p.x = g.number;
        } else if (vertex && (g.code == 21 || setPoint(g, 12, vertex->dir) || setPoint(g, 13, vertex->miter))) {
            // The x came from group 11 above, which also opens the vertex, so its y is stored by
            // hand instead of through setPoint.
            if (g.code == 21)
                vertex->p.y = g.number;
        } else if (g.code == 74) {
            if (vertex && vertex->params.size() < 64)
                params = &vertex->params.emplace_back();
        } else if (g.code == 41 && params && params->size() < 64) {
            params->push_back(g.number);
        }
    });
    return mline;
}

namespace {

// A group of the AcDbTable part of an ACAD_TABLE: the direction, the grid and the cells.
void readTableGroup(const Group& g, TableE& table, std::string*& cell, const DecodeText& text,
                    const std::string& fileName) {
    if (setPoint(g, 11, table.dir))
        return;
    switch (g.code) {
    case 141:
    case 142: {
        // The limit holds for rows and columns separately, each size being appended in file order.
        auto& sizes = g.code == 141 ? table.rowHeights : table.columnWidths;
        if (sizes.size() >= 10000)
            throw dxfError(kErrLimit, fileName + ": line " + std::to_string(g.line) +
                                          ": ACAD_TABLE has more than 10000 rows or columns");
        sizes.push_back(g.number);
        break;
    }
    case 171: // a new cell
        // `cell` belongs to the caller and lasts from group to group. Past the limit it becomes
        // null, so that the text of surplus cells is dropped instead of running on into the last
        // one kept.
        cell = table.cells.size() < kMaxArrayCells ? &table.cells.emplace_back() : nullptr;
        break;
    case 1:
    case 3:
    case 302:
        // Long text comes in several groups, which are joined in file order.
        if (cell && cell->size() < kMaxTextBytes)
            *cell += text(g.text);
        break;
    case 140:
        // The first positive height found in a cell serves the whole table; later ones are
        // ignored.
        if (cell && g.number > 0 && table.textHeight == 0)
            table.textHeight = g.number;
        break;
    default:
        break;
    }
}

} // namespace

TableE readTable(GroupSpan entity, const DecodeText& text, const std::string& fileName) {
    TableE table;
    bool inTable = false; // in its AcDbTable part, after the block reference
    std::string* cell = nullptr;
    forEachOwnGroup(entity, [&](const Group& g) {
        // Each subclass marker decides anew. Codes such as 2 and 10 are therefore taken for the
        // block name and position only outside the AcDbTable part.
        if (g.code == 100)
            inTable = upperName(g.text) == "ACDBTABLE";
        else if (inTable)
            readTableGroup(g, table, cell, text, fileName);
        else if (g.code == 2 && table.block.empty())
            table.block = text(g.text);
        else
            setPoint(g, 10, table.p);
    });
    return table;
}

ShapeE readShape(GroupSpan entity, const DecodeText& text) {
    ShapeE shape;
    forEachOwnGroup(entity, [&](const Group& g) {
        if (setPoint(g, 10, shape.p) || setNumber(g, 40, shape.size) || setNumber(g, 50, shape.rotationDeg))
            return;
        // A width factor of zero or less is ignored and leaves the default.
        if (g.code == 2)
            shape.name = text(g.text);
        else if (g.code == 41 && g.number > 0)
            shape.widthFactor = g.number;
    });
    return shape;
}

namespace {

// R2018: the groups of the MTEXT's embedded object; its 46 groups are the heights of
// dynamic columns.
void readEmbeddedColumns(const Group* g, const Group* end, MTextColumns& columns) {
    // Codes from 1000 up are extended data, which ends the embedded object.
    for (; g < end && g->code < 1000; ++g) {
        if (setNumber(*g, 44, columns.width) || setNumber(*g, 45, columns.gutter))
            continue;
        if (g->code == 71)
            columns.type = MTextColumns::Type(std::clamp(int(g->number), 0, 2));
        else if (g->code == 72)
            columns.count = int32_t(std::clamp(g->number, 0.0, 1000.0));
        else if (g->code == 73)
            columns.autoHeight = g->number != 0;
        else if (g->code == 46 && columns.heights.size() < 1000)
            columns.heights.push_back(g->number);
    }
}

// Earlier versions: "ACAD" extended data, a code (1070) before each value. `g` is the
// code; returns the last group it used.
const Group* readColumnValue(const Group* g, const Group* end, MTextE& mtext) {
    MTextColumns& columns = mtext.columns;
    // The caller makes sure that g + 1 is still inside the entity.
    const Group& value = g[1];
    switch (int(g->number)) {
    case 75:
        columns.type = MTextColumns::Type(std::clamp(int(value.number), 0, 2));
        break;
    case 79:
        columns.autoHeight = value.number != 0;
        break;
    case 76:
        columns.count = int32_t(std::clamp(value.number, 0.0, 1000.0));
        break;
    case 48:
        columns.width = value.number;
        break;
    case 49:
        columns.gutter = value.number;
        break;
    case 46:
        mtext.definedHeight = value.number;
        break;
    case 50: { // the count of heights, then the heights
        int count = int(std::clamp(value.number, 0.0, 1000.0));
        // With a count of 2 the heights are g[2] and g[3], and g + 3 is returned. Fewer 1040
        // groups than announced end the loop early; with none, the result is g + 1, the count
        // itself.
        const Group* height = g + 2;
        for (int k = 0; k < count && height < end && height->code == 1040; ++k, ++height)
            columns.heights.push_back(height->number);
        return height - 1;
    }
    default:
        break;
    }
    return g + 1;
}

} // namespace

void readMTextColumns(GroupSpan entity, MTextE& mtext) {
    const Group* g = entity.first + 1;
    // Stops at the embedded object (101) or at the extended data, whichever comes first.
    while (g < entity.end && g->code != 101 && g->code < 1000)
        ++g;
    if (g < entity.end && g->code == 101) {
        // When an embedded object is there, the extended data is not consulted at all.
        readEmbeddedColumns(g + 1, entity.end, mtext.columns);
        return;
    }
    for (; g < entity.end; ++g) {
        if (!isXData(*g, "ACAD_MTEXT_COLUMN_INFO_BEGIN") && !isXData(*g, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"))
            continue;
        // Takes code and value pairs until a group other than 1070 follows. Requiring g + 1 inside
        // the span keeps a lone code at the end from being read as a pair.
        for (++g; g + 1 < entity.end && g->code == 1070;)
            g = readColumnValue(g, entity.end, mtext) + 1;
        // Leaves before the outer loop's increment could step beyond the end.
        if (g >= entity.end)
            break;
    }
}

ImageDef readImageDef(GroupSpan object, const DecodeText& text) {
    ImageDef def;
    forEachOwnGroup(object, [&](const Group& g) {
        // loadPictures in DxfDrawing.cpp hands this name to loadPicture.
        if (g.code == 1)
            def.fileName = text(g.text);
        else
            setPoint(g, 10, def.pixels);
    });
    return def;
}

MLineStyle readMLineStyle(GroupSpan object, const DecodeText& text,
                          const std::function<int32_t(std::string_view)>& linetype) {
    MLineStyle style;
    bool elements = false; // after group 71, the count of elements
    forEachOwnGroup(object, [&](const Group& g) {
        switch (g.code) {
        case 2:
            style.name = upperName(text(g.text));
            break;
        case 70:
            style.flags = int(g.number);
            break;
        case 71:
            elements = true;
            break;
        case 62:
            // Group 62 is the fill colour before group 71 and the colour of the latest element
            // after it. The sign is dropped and the value limited while still a double, so -3
            // gives 3 and 70000 gives 256, which fits int16_t.
            if (!elements)
                style.fillColor = int16_t(std::clamp(std::abs(g.number), 0.0, 256.0));
            else if (!style.elements.empty())
                style.elements.back().color = int16_t(std::clamp(std::abs(g.number), 0.0, 256.0));
            break;
        case 420:
            // Only the low 24 bits are kept.
            if (elements && !style.elements.empty())
                style.elements.back().trueColor = int32_t(int64_t(g.number) & 0xFFFFFF);
            break;
        case 49:
            // Group 49 opens an element; the colour and linetype groups after it apply to that
            // one.
            if (elements && style.elements.size() < 64)
                style.elements.push_back(MLineStyle::Element{g.number});
            break;
        case 6:
            if (elements && !style.elements.empty())
                style.elements.back().linetype = linetype(g.text);
            break;
        default:
            break;
        }
    });
    return style;
}

} // namespace drawhost::dxf
