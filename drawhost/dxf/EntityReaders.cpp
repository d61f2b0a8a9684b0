#include "drawhost/dxf/EntityReaders.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <cmath>

namespace drawhost::dxf {

namespace {

// The groups of an entity before its extended data and embedded objects.
template <typename Fn> void eachOwn(GroupSpan s, Fn&& fn) {
    for (const Group* g = s.b + 1; g < s.e; ++g) {
        if (g->code == 101 || g->code >= 1000)
            break;
        fn(*g);
    }
}

bool isXData(const Group& g, std::string_view word) {
    return g.code == 1000 && upperName(g.text) == word;
}

} // namespace

Vec2 RasterPlacement::toLocal(Vec2 px) const {
    return insert + u * (px.x + 0.5) + v * (pixels.y - 0.5 - px.y);
}

std::vector<Vec2> RasterPlacement::outline() const {
    std::vector<Vec2> pts;
    if (clipped && clip.size() >= 2) {
        pts = clip;
        if (pts.size() == 2) // a rectangle by two corners
            pts = {clip[0], {clip[1].x, clip[0].y}, clip[1], {clip[0].x, clip[1].y}};
    } else {
        pts = {{-0.5, -0.5}, {pixels.x - 0.5, -0.5}, {pixels.x - 0.5, pixels.y - 0.5}, {-0.5, pixels.y - 0.5}};
    }
    for (Vec2& p : pts)
        p = toLocal(p);
    return pts;
}

RasterPlacement readRasterPlacement(GroupSpan s) {
    RasterPlacement r;
    eachOwn(s, [&](const Group& g) {
        switch (g.code) {
        case 10:
            r.insert.x = g.number;
            break;
        case 20:
            r.insert.y = g.number;
            break;
        case 11:
            r.u.x = g.number;
            break;
        case 21:
            r.u.y = g.number;
            break;
        case 12:
            r.v.x = g.number;
            break;
        case 22:
            r.v.y = g.number;
            break;
        case 13:
            r.pixels.x = g.number;
            break;
        case 23:
            r.pixels.y = g.number;
            break;
        case 280:
            r.clipped = g.number != 0;
            break;
        case 14:
            if (r.clip.size() < kMaxPolylineVertices)
                r.clip.push_back({g.number, 0});
            break;
        case 24:
            if (!r.clip.empty())
                r.clip.back().y = g.number;
            break;
        default:
            break;
        }
    });
    if (!(r.pixels.x > 0) || !(r.pixels.y > 0) || r.pixels.x > 1e9 || r.pixels.y > 1e9)
        r.pixels = {1, 1};
    return r;
}

ImageE readImage(GroupSpan s) {
    ImageE d;
    d.place = readRasterPlacement(s);
    eachOwn(s, [&](const Group& g) {
        if (g.code == 340 && d.imageDef.empty())
            d.imageDef = upperName(g.text);
        else if (g.code == 70)
            d.display = int32_t(g.number);
    });
    return d;
}

MLineE readMLine(GroupSpan s, const DecodeText& text, const std::string& fileName) {
    MLineE d;
    MLineVertex* vx = nullptr;
    std::vector<double>* params = nullptr;
    eachOwn(s, [&](const Group& g) {
        switch (g.code) {
        case 2:
            d.styleName = upperName(text(g.text));
            break;
        case 340:
            d.style = upperName(g.text);
            break;
        case 40:
            d.scale = g.number;
            break;
        case 70:
            d.justification = int(g.number);
            break;
        case 71:
            d.flags = int(g.number);
            break;
        case 11:
            if (d.v.size() >= kMaxPolylineVertices)
                throw dxfError(kErrLimit, fileName + ": line " + std::to_string(g.line) + ": MLINE has more than " +
                                              std::to_string(kMaxPolylineVertices) + " vertices");
            d.v.emplace_back();
            vx = &d.v.back();
            params = nullptr;
            vx->p.x = g.number;
            break;
        case 21:
            if (vx)
                vx->p.y = g.number;
            break;
        case 12:
            if (vx)
                vx->dir.x = g.number;
            break;
        case 22:
            if (vx)
                vx->dir.y = g.number;
            break;
        case 13:
            if (vx)
                vx->miter.x = g.number;
            break;
        case 23:
            if (vx)
                vx->miter.y = g.number;
            break;
        case 74:
            if (vx && vx->params.size() < 64) {
                vx->params.emplace_back();
                params = &vx->params.back();
            }
            break;
        case 41:
            if (params && params->size() < 64)
                params->push_back(g.number);
            break;
        default:
            break;
        }
    });
    return d;
}

TableE readTable(GroupSpan s, const DecodeText& text, const std::string& fileName) {
    TableE d;
    bool inTable = false;
    std::string* cell = nullptr;
    eachOwn(s, [&](const Group& g) {
        if (g.code == 100) {
            inTable = upperName(g.text) == "ACDBTABLE";
            return;
        }
        if (!inTable) {
            if (g.code == 2 && d.block.empty())
                d.block = text(g.text);
            else if (g.code == 10)
                d.p.x = g.number;
            else if (g.code == 20)
                d.p.y = g.number;
            return;
        }
        switch (g.code) {
        case 11:
            d.dir.x = g.number;
            break;
        case 21:
            d.dir.y = g.number;
            break;
        case 141:
        case 142: {
            auto& sizes = g.code == 141 ? d.rowHeights : d.columnWidths;
            if (sizes.size() >= 10000)
                throw dxfError(kErrLimit, fileName + ": line " + std::to_string(g.line) +
                                              ": ACAD_TABLE has more than 10000 rows or columns");
            sizes.push_back(g.number);
            break;
        }
        case 171:
            if (d.cells.size() < kMaxArrayCells) {
                d.cells.emplace_back();
                cell = &d.cells.back();
            } else {
                cell = nullptr;
            }
            break;
        case 1:
        case 3:
        case 302:
            if (cell && cell->size() < kMaxTextBytes)
                *cell += text(g.text);
            break;
        case 140:
            if (cell && g.number > 0 && d.textHeight == 0)
                d.textHeight = g.number;
            break;
        default:
            break;
        }
    });
    return d;
}

ShapeE readShape(GroupSpan s, const DecodeText& text) {
    ShapeE d;
    eachOwn(s, [&](const Group& g) {
        switch (g.code) {
        case 10:
            d.p.x = g.number;
            break;
        case 20:
            d.p.y = g.number;
            break;
        case 40:
            d.size = g.number;
            break;
        case 2:
            d.name = text(g.text);
            break;
        case 50:
            d.rotationDeg = g.number;
            break;
        case 41:
            if (g.number > 0)
                d.widthFactor = g.number;
            break;
        default:
            break;
        }
    });
    return d;
}

void readMTextColumns(GroupSpan s, MTextE& m) {
    MTextColumns& c = m.columns;
    const Group* g = s.b + 1;
    while (g < s.e && g->code != 101 && g->code < 1000)
        ++g;
    if (g < s.e && g->code == 101) {
        // R2018: an embedded object; its 46 groups are the heights of dynamic columns.
        for (++g; g < s.e && g->code < 1000; ++g) {
            switch (g->code) {
            case 71:
                c.type = MTextColumns::Type(std::clamp(int(g->number), 0, 2));
                break;
            case 72:
                c.count = int32_t(std::clamp(g->number, 0.0, 1000.0));
                break;
            case 44:
                c.width = g->number;
                break;
            case 45:
                c.gutter = g->number;
                break;
            case 73:
                c.autoHeight = g->number != 0;
                break;
            case 46:
                if (c.heights.size() < 1000)
                    c.heights.push_back(g->number);
                break;
            default:
                break;
            }
        }
        return;
    }
    // Earlier versions: "ACAD" extended data, a code (1070) before each value.
    for (; g < s.e; ++g) {
        if (!isXData(*g, "ACAD_MTEXT_COLUMN_INFO_BEGIN") && !isXData(*g, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"))
            continue;
        for (++g; g + 1 < s.e && g->code == 1070; g += 2) {
            const Group& v = g[1];
            switch (int(g->number)) {
            case 75:
                c.type = MTextColumns::Type(std::clamp(int(v.number), 0, 2));
                break;
            case 79:
                c.autoHeight = v.number != 0;
                break;
            case 76:
                c.count = int32_t(std::clamp(v.number, 0.0, 1000.0));
                break;
            case 48:
                c.width = v.number;
                break;
            case 49:
                c.gutter = v.number;
                break;
            case 46:
                m.definedHeight = v.number;
                break;
            case 50: {
                int n = int(std::clamp(v.number, 0.0, 1000.0));
                const Group* h = g + 2;
                for (int k = 0; k < n && h < s.e && h->code == 1040; ++k, ++h)
                    c.heights.push_back(h->number);
                g = h - 2; // the loop steps past the last height
                break;
            }
            default:
                break;
            }
        }
        if (g >= s.e)
            break;
    }
}

ImageDef readImageDef(GroupSpan s, const DecodeText& text) {
    ImageDef d;
    eachOwn(s, [&](const Group& g) {
        if (g.code == 1)
            d.fileName = text(g.text);
        else if (g.code == 10)
            d.pixels.x = g.number;
        else if (g.code == 20)
            d.pixels.y = g.number;
    });
    return d;
}

MLineStyle readMLineStyle(GroupSpan s, const DecodeText& text,
                          const std::function<int32_t(std::string_view)>& linetype) {
    MLineStyle d;
    bool elements = false;
    eachOwn(s, [&](const Group& g) {
        switch (g.code) {
        case 2:
            d.name = upperName(text(g.text));
            break;
        case 70:
            d.flags = int(g.number);
            break;
        case 71:
            elements = true;
            break;
        case 62:
            if (!elements)
                d.fillColor = int16_t(std::clamp(std::abs(g.number), 0.0, 256.0));
            else if (!d.elements.empty())
                d.elements.back().color = int16_t(std::clamp(std::abs(g.number), 0.0, 256.0));
            break;
        case 420:
            if (elements && !d.elements.empty())
                d.elements.back().trueColor = int32_t(int64_t(g.number) & 0xFFFFFF);
            break;
        case 49:
            if (elements && d.elements.size() < 64)
                d.elements.push_back(MLineStyle::Element{g.number});
            break;
        case 6:
            if (elements && !d.elements.empty())
                d.elements.back().linetype = linetype(g.text);
            break;
        default:
            break;
        }
    });
    return d;
}

} // namespace drawhost::dxf
