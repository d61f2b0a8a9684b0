#include "drawhost/dxf/SceneBuilder.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/HatchPattern.h"
#include "drawhost/dxf/Palette.h"
#include "drawhost/dxf/Spline.h"
#include "drawhost/dxf/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace drawhost::dxf {

namespace {

constexpr double kDegToRad = kPi / 180;


// The arc of a polyline bulge from a to b as c + u cos t + v sin t.
void bulgeArc(Vec2 a, Vec2 b, double bulge, Vec2& c, double& r, double& t0, double& t1) {
    Vec2 d = b - a;
    double chord = d.length();
    double theta = 4 * std::atan(bulge);
    r = chord / (2 * std::sin(std::fabs(theta) / 2));
    Vec2 mid = (a + b) * 0.5;
    Vec2 n{-d.y / chord, d.x / chord};
    double h = chord * (1 - bulge * bulge) / (4 * bulge);
    c = mid + n * h;
    t0 = std::atan2(a.y - c.y, a.x - c.x);
    t1 = t0 + theta;
}

} // namespace

struct SceneBuilder::Context {
    Affine m;               // entity (block) coordinates to sheet coordinates
    int32_t layer0 = -1;    // the layer that replaces layer "0" inside a block
    uint32_t blockColor = 0;
    int16_t blockLineweight = kLineweightDefault;
    int32_t blockLinetype = kLinetypeContinuous;
    int depth = 0;
};

SceneBuilder::SceneBuilder(const Document& doc, const Font& font, const std::string& fileName)
    : doc_(doc), font_(font), file_(fileName) {}

SceneSet SceneBuilder::sceneSet() const {
    SceneSet set;
    set.pdMode = doc_.header.pdMode;
    set.pdSize = doc_.header.pdSize;
    for (const Linetype& lt : doc_.linetypes) {
        // On/off lengths starting with "on"; dots drawn as a short dash.
        std::vector<double> onOff;
        for (double d : lt.dashes) {
            bool on = d >= 0;
            double len = std::fabs(d);
            bool expectOn = onOff.size() % 2 == 0;
            if (on != expectOn) {
                if (onOff.empty())
                    onOff.push_back(0);
                else {
                    onOff.back() += len;
                    continue;
                }
            }
            onOff.push_back(len);
        }
        if (onOff.size() % 2)
            onOff.push_back(0);
        double total = 0;
        for (double v : onOff)
            total += v;
        set.dashes.push_back(total > 0 && onOff.size() >= 2 ? onOff : std::vector<double>{});
    }
    return set;
}

Scene SceneBuilder::build(const std::vector<const Entity*>& entities, double mmPerUnit, const Scene* model) {
    Scene scene;
    scene.mmPerUnit = mmPerUnit;
    scene_ = &scene;
    model_ = model;
    Context ctx;
    for (const Entity* e : entities)
        addEntity(*e, ctx);
    scene_ = nullptr;
    return scene;
}

int32_t SceneBuilder::effectiveLayer(const Entity& e, const Context& ctx) const {
    if (e.common.layer == 0 && ctx.layer0 >= 0)
        return ctx.layer0;
    return e.common.layer;
}

bool SceneBuilder::visible(const Entity& e, const Context& ctx) const {
    if (e.common.invisible)
        return false;
    const Layer& own = doc_.layers[size_t(e.common.layer)];
    if (e.common.layer != 0 || ctx.layer0 < 0)
        return !own.off && !own.frozen;
    const Layer& l = doc_.layers[size_t(ctx.layer0)];
    return !l.off && !l.frozen;
}

uint32_t SceneBuilder::colorOf(const EntityCommon& c, const Context& ctx) const {
    if (c.trueColor >= 0)
        return uint32_t(c.trueColor);
    if (c.color == kColorByBlock)
        return ctx.blockColor;
    if (c.color == kColorByLayer || c.color > 255) {
        int32_t li = (c.layer == 0 && ctx.layer0 >= 0) ? ctx.layer0 : c.layer;
        const Layer& l = doc_.layers[size_t(li)];
        if (l.trueColor >= 0)
            return uint32_t(l.trueColor);
        return aciToRgb(l.color);
    }
    return aciToRgb(c.color);
}

Item SceneBuilder::styleOf(const Entity& e, const Context& ctx, double scale) const {
    Item it;
    it.line = e.common.line;
    it.rgb = colorOf(e.common, ctx);
    const Layer& layer = doc_.layers[size_t(effectiveLayer(e, ctx))];
    int16_t lw = e.common.lineweight;
    if (lw == kLineweightByLayer)
        lw = layer.lineweight;
    else if (lw == kLineweightByBlock)
        lw = ctx.blockLineweight;
    it.lineweightMm = lw >= 0 ? float(lw / 100.0) : -1.f;
    int32_t lt = e.common.linetype;
    if (lt == kLinetypeByLayer)
        lt = layer.linetype;
    else if (lt == kLinetypeByBlock)
        lt = ctx.blockLinetype;
    it.linetype = lt >= 0 ? lt : -1;
    it.dashScale = float(doc_.header.ltScale * e.common.linetypeScale * scale);
    return it;
}

void SceneBuilder::checkSize(uint32_t line) {
    if (scene_->segs.size() + scene_->texts.size() > kMaxPrimitives)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(line) + ": the drawing expands to more than " +
                                      std::to_string(kMaxPrimitives) + " drawn items");
}

void SceneBuilder::beginPath(Item& it) { it.first = uint32_t(scene_->segs.size()); }
void SceneBuilder::moveTo(Vec2 p) {
    Seg s;
    s.kind = Seg::Move;
    s.p = p;
    scene_->segs.push_back(s);
    scene_->bounds.add(p);
}
void SceneBuilder::lineTo(Vec2 p) {
    Seg s;
    s.kind = Seg::Line;
    s.p = p;
    scene_->segs.push_back(s);
    scene_->bounds.add(p);
}
void SceneBuilder::arcTo(Vec2 c, Vec2 u, Vec2 v, double t0, double t1) {
    Seg s;
    s.kind = Seg::Arc;
    s.c = c;
    s.u = u;
    s.v = v;
    s.t0 = t0;
    s.t1 = t1;
    s.p = c + u * std::cos(t1) + v * std::sin(t1);
    scene_->segs.push_back(s);
    int n = std::clamp(int(std::fabs(t1 - t0) / (kPi / 32)) + 1, 2, 64);
    for (int k = 0; k <= n; ++k) {
        double t = t0 + (t1 - t0) * k / n;
        scene_->bounds.add(c + u * std::cos(t) + v * std::sin(t));
    }
}
void SceneBuilder::endPath(Item& it) {
    checkSize(currentLine_);
    it.count = uint32_t(scene_->segs.size() - it.first);
    if (it.count > 0)
        scene_->items.push_back(it);
}

void SceneBuilder::addEntity(const Entity& e, const Context& ctx) {
    if (!visible(e, ctx))
        return;
    currentLine_ = e.common.line;
    checkSize(e.common.line);
    const Affine& M = ctx.m;
    Affine ocs = M * ocsToWorld(e.common.extrusion);
    double scale = M.meanScale();

    if (auto* d = std::get_if<LineE>(&e.data)) {
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        moveTo(M.apply(d->p1));
        lineTo(M.apply(d->p2));
        endPath(it);
    } else if (auto* d = std::get_if<CircleE>(&e.data)) {
        if (!(d->r > 0))
            return;
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        Vec2 c = ocs.apply(d->c), u = ocs.applyVector({d->r, 0}), v = ocs.applyVector({0, d->r});
        moveTo(c + u);
        arcTo(c, u, v, 0, 2 * kPi);
        endPath(it);
    } else if (auto* d = std::get_if<ArcE>(&e.data)) {
        if (!(d->r > 0))
            return;
        double t0 = d->startDeg * kDegToRad, t1 = d->endDeg * kDegToRad;
        t0 = std::fmod(t0, 2 * kPi);
        t1 = std::fmod(t1, 2 * kPi);
        if (t1 <= t0)
            t1 += 2 * kPi;
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        Vec2 c = ocs.apply(d->c), u = ocs.applyVector({d->r, 0}), v = ocs.applyVector({0, d->r});
        moveTo(c + u * std::cos(t0) + v * std::sin(t0));
        arcTo(c, u, v, t0, t1);
        endPath(it);
    } else if (auto* d = std::get_if<EllipseE>(&e.data)) {
        double ratio = d->ratio;
        if (!(ratio > 0) || d->major.length() == 0)
            return;
        double sign = e.common.extrusion.z < 0 ? -1 : 1;
        Vec2 minor{-d->major.y * ratio * sign, d->major.x * ratio * sign};
        double t0 = d->t0, t1 = d->t1;
        if (!std::isfinite(t0) || !std::isfinite(t1))
            return;
        t0 = std::fmod(t0, 2 * kPi);
        t1 = std::fmod(t1, 2 * kPi);
        if (t1 <= t0 + 1e-9)
            t1 += 2 * kPi;
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        Vec2 c = M.apply(d->c), u = M.applyVector(d->major), v = M.applyVector(minor);
        moveTo(c + u * std::cos(t0) + v * std::sin(t0));
        arcTo(c, u, v, t0, t1);
        endPath(it);
    } else if (auto* d = std::get_if<PolylineE>(&e.data)) {
        addPolyline(e, *d, ctx);
    } else if (auto* d = std::get_if<SplineE>(&e.data)) {
        std::vector<Vec2> pts = flattenSpline(*d);
        if (pts.size() < 2)
            return;
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        moveTo(M.apply(pts[0]));
        for (size_t i = 1; i < pts.size(); ++i)
            lineTo(M.apply(pts[i]));
        if (d->closed && d->fit.empty() == false && d->control.empty())
            lineTo(M.apply(pts[0]));
        endPath(it);
    } else if (auto* d = std::get_if<QuadE>(&e.data)) {
        Item it = styleOf(e, ctx, scale);
        if (d->filled) {
            it.kind = Item::Fill;
            beginPath(it);
            moveTo(ocs.apply(d->p[0]));
            lineTo(ocs.apply(d->p[1]));
            lineTo(ocs.apply(d->p[3]));
            lineTo(ocs.apply(d->p[2]));
            endPath(it);
        } else {
            beginPath(it);
            for (int k = 0; k < 4; ++k) {
                if (d->hiddenEdges & (1 << k))
                    continue;
                moveTo(M.apply(d->p[k]));
                lineTo(M.apply(d->p[(k + 1) % 4]));
            }
            endPath(it);
        }
    } else if (auto* d = std::get_if<PointE>(&e.data)) {
        Item it = styleOf(e, ctx, scale);
        it.kind = Item::Point;
        beginPath(it);
        moveTo(M.apply(d->p));
        endPath(it);
    } else if (auto* d = std::get_if<XLineE>(&e.data)) {
        if (d->dir.length() == 0)
            return;
        Item it = styleOf(e, ctx, scale);
        it.kind = d->ray ? Item::Ray : Item::XLine;
        beginPath(it);
        moveTo(M.apply(d->base)); // only the base point counts for the extents
        Seg dir;
        dir.kind = Seg::Line;
        dir.p = M.applyVector(d->dir);
        scene_->segs.push_back(dir);
        endPath(it);
    } else if (auto* d = std::get_if<TextE>(&e.data)) {
        addText(e, layoutText(*d, font_), ocs, ctx);
    } else if (auto* d = std::get_if<MTextE>(&e.data)) {
        addText(e, layoutMText(*d, font_), M, ctx);
    } else if (auto* d = std::get_if<InsertE>(&e.data)) {
        addInsert(e, *d, ctx);
    } else if (auto* d = std::get_if<DimensionE>(&e.data)) {
        if (!d->block.empty())
            addBlock(e, d->block, ocs, ctx);
    } else if (auto* d = std::get_if<LeaderE>(&e.data)) {
        if (d->v.size() < 2)
            return;
        Item it = styleOf(e, ctx, scale);
        beginPath(it);
        moveTo(M.apply(d->v[0]));
        for (size_t i = 1; i < d->v.size(); ++i)
            lineTo(M.apply(d->v[i]));
        endPath(it);
        double size = doc_.header.dimArrowSize * doc_.header.dimScale;
        Vec2 dir = d->v[0] - d->v[1];
        double len = dir.length();
        if (d->arrow && size > 0 && len > 0) {
            dir = dir * (1 / len);
            Vec2 n{-dir.y, dir.x};
            Vec2 tip = d->v[0], back = tip - dir * size;
            Item fill = styleOf(e, ctx, scale);
            fill.kind = Item::Fill;
            beginPath(fill);
            moveTo(M.apply(tip));
            lineTo(M.apply(back + n * (size / 6)));
            lineTo(M.apply(back - n * (size / 6)));
            endPath(fill);
        }
    } else if (auto* d = std::get_if<HatchE>(&e.data)) {
        addHatch(e, *d, ctx);
    } else if (auto* d = std::get_if<WipeoutE>(&e.data)) {
        if (d->outline.size() < 3)
            return;
        Item it;
        it.kind = Item::Fill;
        it.rgb = 0xFFFFFF;
        beginPath(it);
        moveTo(M.apply(d->outline[0]));
        for (size_t i = 1; i < d->outline.size(); ++i)
            lineTo(M.apply(d->outline[i]));
        endPath(it);
    } else if (auto* d = std::get_if<ViewportE>(&e.data)) {
        if (!model_ || ctx.depth > 0 || d->id == 1 || d->status == 0 || !(d->width > 0) || !(d->height > 0) ||
            !(d->viewHeight > 0) || scene_->viewports.size() >= kMaxViewports)
            return;
        ViewportRef vp;
        vp.centre = d->centre;
        vp.width = d->width;
        vp.height = d->height;
        double s = d->height / d->viewHeight;
        vp.modelToPaper = Affine::translate(d->centre.x, d->centre.y) * Affine::scale(s, s) *
                          Affine::rotate(d->twistDeg * kDegToRad) *
                          Affine::translate(-d->viewCentre.x, -d->viewCentre.y);
        Item it;
        it.kind = Item::Viewport;
        it.first = uint32_t(scene_->viewports.size());
        it.count = 1;
        scene_->viewports.push_back(vp);
        scene_->items.push_back(it);
        // What the viewport shows counts for the sheet's extents, cut to its frame.
        if (!model_->bounds.empty()) {
            Bounds shown;
            const Bounds& mb = model_->bounds;
            for (Vec2 p : {Vec2{mb.minX, mb.minY}, Vec2{mb.maxX, mb.minY}, Vec2{mb.maxX, mb.maxY}, Vec2{mb.minX, mb.maxY}})
                shown.add(vp.modelToPaper.apply(p));
            Bounds frame;
            frame.add(Vec2{d->centre.x - d->width / 2, d->centre.y - d->height / 2});
            frame.add(Vec2{d->centre.x + d->width / 2, d->centre.y + d->height / 2});
            Bounds cut;
            cut.minX = std::max(shown.minX, frame.minX);
            cut.minY = std::max(shown.minY, frame.minY);
            cut.maxX = std::min(shown.maxX, frame.maxX);
            cut.maxY = std::min(shown.maxY, frame.maxY);
            scene_->bounds.add(cut);
        }
    }
}

void SceneBuilder::addText(const Entity& e, const std::vector<PlacedRun>& runs, const Affine& m, const Context& ctx) {
    for (const PlacedRun& r : runs) {
        Item it = styleOf(e, ctx, 1);
        if (r.rgb >= 0)
            it.rgb = uint32_t(r.rgb);
        else if (r.aci == 0)
            it.rgb = ctx.blockColor;
        else if (r.aci > 0 && r.aci < 256)
            it.rgb = aciToRgb(r.aci);
        it.kind = Item::Text;
        it.first = uint32_t(scene_->texts.size());
        it.count = 1;
        Affine g = m * r.glyphToLocal;
        scene_->texts.push_back(TextRun{sanitizeUtf8(r.utf8), g});
        scene_->items.push_back(it);
        double adv = font_.advance(scene_->texts.back().utf8);
        for (Vec2 p : {Vec2{0, -font_.capHeight()}, Vec2{adv, -font_.capHeight()}, Vec2{0, font_.descent() * 0.5},
                       Vec2{adv, font_.descent() * 0.5}})
            scene_->bounds.add(g.apply(p));
    }
}

void SceneBuilder::addInsert(const Entity& e, const InsertE& ins, const Context& ctx) {
    int64_t cells = int64_t(ins.cols) * ins.rows;
    if (cells > kMaxArrayCells)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(e.common.line) + ": INSERT array of " +
                                      std::to_string(cells) + " cells is more than " + std::to_string(kMaxArrayCells));
    Affine ocs = ctx.m * ocsToWorld(e.common.extrusion);
    Affine place = ocs * Affine::translate(ins.p.x, ins.p.y) * Affine::rotate(ins.rotationDeg * kDegToRad);
    for (int32_t r = 0; r < ins.rows; ++r)
        for (int32_t c = 0; c < ins.cols; ++c) {
            Affine m = place * Affine::translate(c * ins.colSpacing, r * ins.rowSpacing) * Affine::scale(ins.sx, ins.sy);
            addBlock(e, ins.block, m, ctx);
        }
    for (const Entity& a : ins.attribs)
        addEntity(a, ctx);
}

void SceneBuilder::addBlock(const Entity& e, const std::string& name, const Affine& m, const Context& ctx) {
    auto it = doc_.blockIndex.find(upperName(name));
    if (it == doc_.blockIndex.end())
        return; // a reference to a block that is not there draws nothing
    size_t bi = it->second;
    const Block& b = doc_.blocks[bi];
    if (std::find(activeBlocks_.begin(), activeBlocks_.end(), bi) != activeBlocks_.end())
        throw dxfError(kErrBlockCycle, file_ + ": line " + std::to_string(e.common.line) + ": block '" + b.name +
                                           "' inserts itself (directly or through other blocks)");
    if (ctx.depth + 1 > kMaxNestingDepth)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(e.common.line) + ": blocks nested deeper than " +
                                      std::to_string(kMaxNestingDepth));
    Context inner;
    inner.m = m * Affine::translate(-b.base.x, -b.base.y);
    inner.layer0 = effectiveLayer(e, ctx);
    inner.blockColor = colorOf(e.common, ctx);
    Item style = styleOf(e, ctx, 1);
    inner.blockLineweight = style.lineweightMm >= 0 ? int16_t(std::lround(style.lineweightMm * 100)) : kLineweightDefault;
    inner.blockLinetype = style.linetype >= 0 ? style.linetype : kLinetypeContinuous;
    inner.depth = ctx.depth + 1;
    activeBlocks_.push_back(bi);
    for (const Entity& child : b.entities)
        addEntity(child, inner);
    activeBlocks_.pop_back();
}

void SceneBuilder::addPolyline(const Entity& e, const PolylineE& pl, const Context& ctx) {
    const size_t n = pl.v.size();
    if (n == 0)
        return;
    Affine m = pl.world ? ctx.m : ctx.m * ocsToWorld(e.common.extrusion);
    double scale = m.meanScale();
    Item it = styleOf(e, ctx, scale);
    if (!pl.edges.empty()) {
        beginPath(it);
        for (auto [a, b] : pl.edges) {
            moveTo(m.apply(pl.v[size_t(a)].p));
            lineTo(m.apply(pl.v[size_t(b)].p));
        }
        endPath(it);
        return;
    }
    bool varying = false;
    for (const Vertex& v : pl.v)
        if ((v.startWidth >= 0 && v.startWidth != pl.width) || (v.endWidth >= 0 && v.endWidth != pl.width))
            varying = true;
    if (n == 1) {
        Item p = it;
        p.kind = Item::Point;
        beginPath(p);
        moveTo(m.apply(pl.v[0].p));
        endPath(p);
        return;
    }
    size_t segCount = pl.closed ? n : n - 1;
    auto segment = [&](size_t i, auto&& emit) {
        const Vertex& a = pl.v[i];
        const Vertex& b = pl.v[(i + 1) % n];
        double bulge = a.bulge;
        if (std::fabs(bulge) > 1e-9 && std::isfinite(bulge) && (b.p - a.p).length() > 0) {
            Vec2 c;
            double r, t0, t1;
            bulgeArc(a.p, b.p, bulge, c, r, t0, t1);
            emit(true, a, b, c, r, t0, t1);
        } else {
            emit(false, a, b, Vec2{}, 0.0, 0.0, 0.0);
        }
    };
    if (!varying) {
        if (pl.width > 0)
            it.widthUnits = float(pl.width * scale);
        beginPath(it);
        moveTo(m.apply(pl.v[0].p));
        for (size_t i = 0; i < segCount; ++i)
            segment(i, [&](bool arc, const Vertex&, const Vertex& b, Vec2 c, double r, double t0, double t1) {
                if (arc)
                    arcTo(m.apply(c), m.applyVector({r, 0}), m.applyVector({0, r}), t0, t1);
                else
                    lineTo(m.apply(b.p));
            });
        endPath(it);
        return;
    }
    // Tapered segments: straight ones as filled quadrilaterals, arcs stroked at their mean width.
    for (size_t i = 0; i < segCount; ++i)
        segment(i, [&](bool arc, const Vertex& a, const Vertex& b, Vec2 c, double r, double t0, double t1) {
            double w0 = a.startWidth >= 0 ? a.startWidth : pl.width;
            double w1 = a.endWidth >= 0 ? a.endWidth : pl.width;
            Item s = it;
            if (arc || (w0 <= 0 && w1 <= 0)) {
                s.widthUnits = float((w0 + w1) / 2 * scale);
                beginPath(s);
                moveTo(m.apply(a.p));
                if (arc)
                    arcTo(m.apply(c), m.applyVector({r, 0}), m.applyVector({0, r}), t0, t1);
                else
                    lineTo(m.apply(b.p));
                endPath(s);
                return;
            }
            Vec2 d = b.p - a.p;
            double len = d.length();
            if (len == 0)
                return;
            Vec2 nrm{-d.y / len, d.x / len};
            s.kind = Item::Fill;
            beginPath(s);
            moveTo(m.apply(a.p + nrm * (w0 / 2)));
            lineTo(m.apply(b.p + nrm * (w1 / 2)));
            lineTo(m.apply(b.p - nrm * (w1 / 2)));
            lineTo(m.apply(a.p - nrm * (w0 / 2)));
            endPath(s);
        });
}

void SceneBuilder::addHatch(const Entity& e, const HatchE& h, const Context& ctx) {
    if (h.paths.empty())
        return;
    Affine m = ctx.m * ocsToWorld(e.common.extrusion);
    // Boundary rings in hatch coordinates, curves flattened finely for the pattern clip.
    std::vector<std::vector<Vec2>> rings = hatchRings(h);
    if (rings.empty())
        return;
    Item it = styleOf(e, ctx, m.meanScale());
    it.linetype = -1;
    if (h.solid || h.pattern.empty()) {
        if (!h.solid)
            return;
        it.kind = Item::Fill;
        beginPath(it);
        for (const auto& ring : rings) {
            if (ring.size() < 2)
                continue;
            moveTo(m.apply(ring[0]));
            for (size_t i = 1; i < ring.size(); ++i)
                lineTo(m.apply(ring[i]));
        }
        endPath(it);
        return;
    }
    bool tooDense = false;
    std::vector<std::pair<Vec2, Vec2>> lines = hatchPatternSegments(h, rings, kMaxHatchPatternSegments, &tooDense);
    if (tooDense) {
        // Pattern lines this close together look like a solid fill at any sheet size.
        HatchE solid;
        solid.solid = true;
        solid.paths = h.paths;
        addHatch(e, solid, ctx);
        return;
    }
    beginPath(it);
    for (auto& [a, b] : lines) {
        moveTo(m.apply(a));
        lineTo(m.apply(b));
    }
    endPath(it);
    checkSize(e.common.line);
}

} // namespace drawhost::dxf
