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

Vec2 unit(Vec2 v, Vec2 fallback = {1, 0}) {
    double len = v.length();
    return len > 0 && std::isfinite(len) ? v * (1 / len) : fallback;
}

// Raw colour values of multileaders: the top byte says which kind, 0xC0 by layer,
// 0xC2 true colour, 0xC3 an ACI index; anything else (0xC1 by block, 0xC8 none) is by
// block here.
void applyRawColor(int32_t raw, EntityCommon& c) {
    uint32_t v = uint32_t(raw);
    switch (v >> 24) {
    case 0xC0:
        c.color = kColorByLayer;
        break;
    case 0xC2:
        c.trueColor = int32_t(v & 0xFFFFFF);
        break;
    case 0xC3:
        c.color = int16_t(v & 0xFF);
        break;
    default:
        c.color = kColorByBlock;
        break;
    }
}

// What the parts of a multileader, multiline or table start from: the owner's line,
// layer "0" (so they take the owner's layer) and everything by block.
Entity partOf(const Entity& owner) {
    Entity part;
    part.common.line = owner.common.line;
    part.common.color = kColorByBlock;
    part.common.linetype = kLinetypeByBlock;
    part.common.lineweight = kLineweightByBlock;
    return part;
}

// Arrowheads whose tip is the leader's end, so the leader line is not shortened.
bool arrowAtOrigin(std::string_view blockName) {
    std::string n = upperName(blockName);
    return n == "_ARCHTICK" || n == "_OBLIQUE" || n == "_DOTSMALL" || n == "_SMALL" || n == "_INTEGRAL" || n == "_NONE";
}

} // namespace

struct SceneBuilder::Context {
    Affine m;            // entity (block) coordinates to sheet coordinates
    int32_t layer0 = -1; // the layer that replaces layer "0" inside a block
    uint32_t blockColor = 0;
    int16_t blockLineweight = kLineweightDefault;
    int32_t blockLinetype = kLinetypeContinuous;
    int depth = 0;
    int32_t chain = 0; // the layers of the inserts this lies in (Scene::chains)
};

SceneBuilder::SceneBuilder(const Document& doc, const FontSet& fonts, const std::string& fileName,
                           std::map<std::string, int32_t> pictureOfImageDef)
    : doc_(doc), fonts_(fonts), file_(fileName), pictureOfImageDef_(std::move(pictureOfImageDef)),
      standardStyle_(doc.styleNamed("STANDARD")) {}

SceneSet SceneBuilder::sceneSet() const {
    SceneSet set;
    set.pdMode = doc_.header.pdMode;
    set.pdSize = doc_.header.pdSize;
    set.psLtScale = doc_.header.psLtScale;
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
    chainIndex_.clear();
    byHandle_.clear();
    sheetEntities_ = &entities;
    Context ctx;
    for (const Entity* e : entities)
        addEntity(*e, ctx);
    scene_ = nullptr;
    sheetEntities_ = nullptr;
    // A paper sheet shows what its viewports show, and misses what they miss.
    if (model && !scene.viewports.empty())
        for (const auto& [type, count] : model->skipped)
            scene.skipped[type] += count;
    return scene;
}

const TextStyle* SceneBuilder::styleAt(int32_t index) const {
    if (index < 0 || size_t(index) >= doc_.styles.size())
        index = standardStyle_;
    return index >= 0 ? &doc_.styles[size_t(index)] : nullptr;
}

std::string SceneBuilder::blockNameOf(const std::string& recordHandle) const {
    auto it = doc_.blockRecords.find(recordHandle);
    return it == doc_.blockRecords.end() ? std::string() : it->second;
}

int32_t SceneBuilder::effectiveLayer(const Entity& e, const Context& ctx) const {
    if (e.common.layer == 0 && ctx.layer0 >= 0)
        return ctx.layer0;
    return e.common.layer;
}

bool SceneBuilder::visible(const Entity& e, const Context& ctx) const {
    if (ignoreVisibility_)
        return true;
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
    it.layer = effectiveLayer(e, ctx);
    it.chain = ctx.chain;
    return it;
}

void SceneBuilder::checkSize(uint32_t line) {
    if (scene_->segs.size() + scene_->texts.size() > kMaxPrimitives)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(line) + ": the drawing expands to more than " +
                                      std::to_string(kMaxPrimitives) + " drawn items");
}

void SceneBuilder::beginPath(Item& it) {
    it.first = uint32_t(scene_->segs.size());
}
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
    if (it.count == 0)
        return;
    scene_->items.push_back(it);
    if (it.kind == Item::Stroke && it.linetype >= 0 && size_t(it.linetype) < doc_.linetypes.size() &&
        !doc_.linetypes[size_t(it.linetype)].marks.empty())
        addLinetypeMarks(scene_->items.back());
}

// The texts of a complex linetype, where each repeat of its pattern puts them, after the
// dash they belong to: along the line (or at their own angle), offset and scaled in
// pattern units. Its shapes, from SHX files that are not read, are drawn as a square of
// their size. Beyond kMaxLinetypeMarks on one path the marks are left out.
void SceneBuilder::addLinetypeMarks(Item it) {
    const Linetype& lt = doc_.linetypes[size_t(it.linetype)];
    const double k = it.dashScale;
    double period = 0;
    for (double d : lt.dashes)
        period += std::fabs(d);
    period *= k;
    if (!(period > 0) || !std::isfinite(period))
        return;
    // Each sub-path flattened, with the distance along it.
    std::vector<std::vector<Vec2>> paths;
    for (uint32_t i = it.first; i < it.first + it.count; ++i) {
        const Seg sg = scene_->segs[i];
        if (sg.kind == Seg::Move) {
            paths.push_back({sg.p});
        } else if (paths.empty()) {
            continue;
        } else if (sg.kind == Seg::Line) {
            paths.back().push_back(sg.p);
        } else {
            int n = std::clamp(int(std::fabs(sg.t1 - sg.t0) / (kPi / 90)) + 1, 2, 720);
            for (int q = 1; q <= n; ++q) {
                double t = sg.t0 + (sg.t1 - sg.t0) * q / n;
                paths.back().push_back(sg.c + sg.u * std::cos(t) + sg.v * std::sin(t));
            }
        }
    }
    size_t placed = 0;
    for (const auto& path : paths) {
        double total = 0;
        for (size_t i = 1; i < path.size(); ++i)
            total += (path[i] - path[i - 1]).length();
        if (total / period * double(lt.marks.size()) + double(placed) > double(kMaxLinetypeMarks))
            return;
        for (const LinetypeMark& mark : lt.marks) {
            double at = 0;
            for (size_t d = 0; d <= mark.afterDash && d < lt.dashes.size(); ++d)
                at += std::fabs(lt.dashes[d]) * k;
            size_t seg = 1;
            double segStart = 0;
            for (double dist = at; dist <= total + 1e-9; dist += period) {
                while (seg + 1 < path.size() && segStart + (path[seg] - path[seg - 1]).length() < dist) {
                    segStart += (path[seg] - path[seg - 1]).length();
                    ++seg;
                }
                if (seg >= path.size())
                    break;
                Vec2 a = path[seg - 1], b = path[seg];
                double len = (b - a).length();
                Vec2 dir = len > 0 ? (b - a) * (1 / len) : Vec2{1, 0};
                Vec2 p = a + dir * std::clamp(dist - segStart, 0.0, len);
                double angle = mark.rotationDeg * kPi / 180 + (mark.absoluteRotation ? 0 : std::atan2(dir.y, dir.x));
                Affine place = Affine::translate(p.x, p.y) * Affine::rotate(angle) *
                               Affine::translate(mark.offset.x * k, mark.offset.y * k);
                addLinetypeMark(it, mark, place, mark.scale * k);
                ++placed;
            }
        }
    }
}

void SceneBuilder::addLinetypeMark(const Item& it, const LinetypeMark& mark, const Affine& place, double height) {
    if (!(height > 0) || !std::isfinite(height))
        return;
    if (mark.text.empty()) {
        Item box = it;
        box.linetype = -1;
        beginPath(box);
        moveTo(place.apply({0, 0}));
        for (Vec2 q : {Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}, Vec2{0, 0}})
            lineTo(place.apply(q * height));
        box.count = uint32_t(scene_->segs.size() - box.first);
        scene_->items.push_back(box);
        return;
    }
    const TextStyle* style = styleAt(mark.style);
    FaceChoice face = style ? style->face : FaceChoice{};
    const Font& font = fonts_.face(face.face);
    double size = height / font.capHeight();
    double wf = (style ? style->widthFactor : 1) * face.widthScale;
    Affine g = place * Affine::scale(size * wf, -size);
    Item text = it;
    text.kind = Item::Text;
    text.linetype = -1;
    text.first = uint32_t(scene_->texts.size());
    text.count = 1;
    scene_->texts.push_back(TextRun{sanitizeUtf8(mark.text), g, face.face});
    scene_->items.push_back(text);
}

void SceneBuilder::addEntity(const Entity& e, const Context& ctx) {
    if (!visible(e, ctx))
        return;
    currentLine_ = e.common.line;
    checkSize(e.common.line);
    const Affine& M = ctx.m;
    Affine ocs = M * ocsToWorld(e.common.extrusion);

    if (auto* d = std::get_if<PolylineE>(&e.data)) {
        addPolyline(e, *d, ctx);
    } else if (auto* d = std::get_if<TextE>(&e.data)) {
        addText(e, layoutText(*d, fonts_, styleAt(d->style)), ocs, ctx);
    } else if (auto* d = std::get_if<Boxed<MTextE>>(&e.data)) {
        addText(e, layoutMText(d->get(), fonts_, styleAt(d->get().style)), M, ctx);
    } else if (auto* d = std::get_if<InsertE>(&e.data)) {
        addInsert(e, *d, ctx);
    } else if (auto* d = std::get_if<DimensionE>(&e.data)) {
        if (!d->block.empty())
            addBlock(e, d->block, ocs, ctx);
    } else if (auto* d = std::get_if<LeaderE>(&e.data)) {
        addLeader(e, *d, ctx);
    } else if (auto* d = std::get_if<HatchE>(&e.data)) {
        addHatch(e, *d, ctx);
    } else if (auto* d = std::get_if<WipeoutE>(&e.data)) {
        addFill(e, d->outline, M, ctx, 0xFFFFFF);
    } else if (auto* d = std::get_if<Boxed<ViewportE>>(&e.data)) {
        addViewport(d->get(), ctx);
    } else if (auto* d = std::get_if<Boxed<ImageE>>(&e.data)) {
        addImage(e, d->get(), ctx);
    } else if (auto* d = std::get_if<MLineE>(&e.data)) {
        addMLine(e, *d, ctx);
    } else if (auto* d = std::get_if<Boxed<MLeaderE>>(&e.data)) {
        addMLeader(e, d->get(), ctx);
    } else if (auto* d = std::get_if<Boxed<TableE>>(&e.data)) {
        addTable(e, d->get(), ctx);
    } else if (auto* d = std::get_if<ShapeE>(&e.data)) {
        addShape(e, *d, ctx);
    } else if (auto* d = std::get_if<ProxyE>(&e.data)) {
        Context inner = blockContext(e, M, ctx);
        for (const Entity& part : d->parts)
            addEntity(part, inner);
    } else if (auto* d = std::get_if<UnknownE>(&e.data)) {
        if (!d->type.empty())
            skip(d->type);
    } else {
        addCurve(e, ctx);
    }
}

// The entities drawn as they are: lines, circles, arcs, ellipses, splines, solids,
// points and construction lines.
void SceneBuilder::addCurve(const Entity& e, const Context& ctx) {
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
    }
}

void SceneBuilder::addLeader(const Entity& e, const LeaderE& l, const Context& ctx) {
    const LeaderE* d = &l;
    const Affine& M = ctx.m;
    double scale = M.meanScale();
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
        scene_->texts.push_back(TextRun{sanitizeUtf8(r.utf8), g, r.face});
        scene_->items.push_back(it);
        const Font& font = fonts_.face(r.face);
        double adv = font.advance(scene_->texts.back().utf8);
        for (Vec2 p : {Vec2{0, -font.capHeight()}, Vec2{adv, -font.capHeight()}, Vec2{0, font.descent() * 0.5},
                       Vec2{adv, font.descent() * 0.5}})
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
            Affine m =
                place * Affine::translate(c * ins.colSpacing, r * ins.rowSpacing) * Affine::scale(ins.sx, ins.sy);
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
    Context inner = blockContext(e, m * Affine::translate(-b.base.x, -b.base.y), ctx);
    activeBlocks_.push_back(bi);
    for (const Entity& child : b.entities)
        addEntity(child, inner);
    activeBlocks_.pop_back();
}

// What the content of a block (or of a multileader, multiline, table) takes from the
// entity that holds it: its layer for layer "0", its colour, linetype and lineweight for
// BYBLOCK, and its layer in the chain of layers that a viewport may freeze.
SceneBuilder::Context SceneBuilder::blockContext(const Entity& e, const Affine& m, const Context& ctx) {
    if (ctx.depth + 1 > kMaxNestingDepth)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(e.common.line) + ": blocks nested deeper than " +
                                      std::to_string(kMaxNestingDepth));
    Context inner;
    inner.m = m;
    inner.layer0 = effectiveLayer(e, ctx);
    inner.blockColor = colorOf(e.common, ctx);
    Item style = styleOf(e, ctx, 1);
    inner.blockLineweight =
        style.lineweightMm >= 0 ? int16_t(std::lround(style.lineweightMm * 100)) : kLineweightDefault;
    inner.blockLinetype = style.linetype >= 0 ? style.linetype : kLinetypeContinuous;
    inner.depth = ctx.depth + 1;
    auto key = std::make_pair(ctx.chain, inner.layer0);
    auto found = chainIndex_.find(key);
    if (found == chainIndex_.end()) {
        scene_->chains.push_back(LayerChain{ctx.chain, inner.layer0});
        found = chainIndex_.emplace(key, int32_t(scene_->chains.size() - 1)).first;
    }
    inner.chain = found->second;
    return inner;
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

void SceneBuilder::addFill(const Entity& e, const std::vector<Vec2>& outline, const Affine& m, const Context& ctx,
                           int32_t rgb) {
    if (outline.size() < 3)
        return;
    Item it = styleOf(e, ctx, m.meanScale());
    it.kind = Item::Fill;
    it.linetype = -1;
    if (rgb >= 0)
        it.rgb = uint32_t(rgb);
    beginPath(it);
    moveTo(m.apply(outline[0]));
    for (size_t i = 1; i < outline.size(); ++i)
        lineTo(m.apply(outline[i]));
    endPath(it);
}

// The closed outline of an entity, flattened, in sheet units: what clips a viewport.
std::vector<std::vector<Vec2>> SceneBuilder::outlineOf(const Entity& e, const Context& ctx) {
    Scene scratch;
    Scene* saved = scene_;
    scene_ = &scratch;
    ignoreVisibility_ = true;
    try {
        addEntity(e, ctx);
    } catch (...) {
        scene_ = saved;
        ignoreVisibility_ = false;
        throw;
    }
    scene_ = saved;
    ignoreVisibility_ = false;
    std::vector<std::vector<Vec2>> rings;
    for (const Item& it : scratch.items) {
        if (it.kind != Item::Stroke && it.kind != Item::Fill)
            continue;
        for (uint32_t i = it.first; i < it.first + it.count; ++i) {
            const Seg& sg = scratch.segs[i];
            if (sg.kind == Seg::Move) {
                rings.emplace_back();
                rings.back().push_back(sg.p);
            } else if (rings.empty()) {
                continue;
            } else if (sg.kind == Seg::Line) {
                rings.back().push_back(sg.p);
            } else {
                int n = std::clamp(int(std::fabs(sg.t1 - sg.t0) / (kPi / 90)) + 1, 2, 720);
                for (int k = 1; k <= n; ++k) {
                    double t = sg.t0 + (sg.t1 - sg.t0) * k / n;
                    rings.back().push_back(sg.c + sg.u * std::cos(t) + sg.v * std::sin(t));
                }
            }
        }
    }
    rings.erase(std::remove_if(rings.begin(), rings.end(), [](const auto& r) { return r.size() < 3; }), rings.end());
    return rings;
}

void SceneBuilder::addViewport(const ViewportE& d, const Context& ctx) {
    if (!model_ || ctx.depth > 0 || d.id == 1 || d.status == 0 || !(d.width > 0) || !(d.height > 0) ||
        !(d.viewHeight > 0) || scene_->viewports.size() >= kMaxViewports)
        return;
    if (!d.topView) {
        skip("VIEWPORT"); // a view from another direction than the top is not drawn
        return;
    }
    ViewportRef vp;
    vp.centre = d.centre;
    vp.width = d.width;
    vp.height = d.height;
    vp.scale = d.height / d.viewHeight;
    // The view centre is in display coordinates: the model turned by the twist about
    // the view target.
    vp.modelToPaper = Affine::translate(d.centre.x, d.centre.y) * Affine::scale(vp.scale, vp.scale) *
                      Affine::translate(-d.viewCentre.x, -d.viewCentre.y) * Affine::rotate(d.twistDeg * kDegToRad) *
                      Affine::translate(-d.target.x, -d.target.y);
    vp.frozenLayers = d.frozenLayers;
    constexpr int32_t kNonRectangularClipping = 0x10000;
    if ((d.flags & kNonRectangularClipping) && !d.clipBoundary.empty()) {
        // Another viewport (or an insert) never clips: viewports naming each other would
        // outline each other without end.
        if (byHandle_.empty() && sheetEntities_)
            for (const Entity* other : *sheetEntities_)
                if (!other->common.handle.empty())
                    byHandle_.emplace(other->common.handle, other);
        auto boundary = byHandle_.find(d.clipBoundary);
        if (boundary != byHandle_.end() && !std::holds_alternative<Boxed<ViewportE>>(boundary->second->data) &&
            !std::holds_alternative<InsertE>(boundary->second->data))
            vp.clip = outlineOf(*boundary->second, ctx);
    }
    Item it;
    it.kind = Item::Viewport;
    it.first = uint32_t(scene_->viewports.size());
    it.count = 1;
    // What the viewport shows counts for the sheet's extents, cut to its frame.
    Bounds frame;
    if (vp.clip.empty()) {
        frame.add(Vec2{d.centre.x - d.width / 2, d.centre.y - d.height / 2});
        frame.add(Vec2{d.centre.x + d.width / 2, d.centre.y + d.height / 2});
    } else {
        for (const auto& ring : vp.clip)
            for (Vec2 p : ring)
                frame.add(p);
    }
    if (!model_->bounds.empty()) {
        Bounds shown;
        const Bounds& mb = model_->bounds;
        for (Vec2 p : {Vec2{mb.minX, mb.minY}, Vec2{mb.maxX, mb.minY}, Vec2{mb.maxX, mb.maxY}, Vec2{mb.minX, mb.maxY}})
            shown.add(vp.modelToPaper.apply(p));
        Bounds cut;
        cut.minX = std::max(shown.minX, frame.minX);
        cut.minY = std::max(shown.minY, frame.minY);
        cut.maxX = std::min(shown.maxX, frame.maxX);
        cut.maxY = std::min(shown.maxY, frame.maxY);
        scene_->bounds.add(cut);
    }
    scene_->viewports.push_back(std::move(vp));
    scene_->items.push_back(it);
}

void SceneBuilder::addImage(const Entity& e, const ImageE& img, const Context& ctx) {
    Affine m = ctx.m * ocsToWorld(e.common.extrusion);
    const RasterPlacement& pl = img.place;
    ImageRef ref;
    auto found = pictureOfImageDef_.find(img.imageDef);
    ref.picture = found == pictureOfImageDef_.end() || !(img.display & 1) ? -1 : found->second;
    if (found == pictureOfImageDef_.end() || found->second < 0)
        skip("IMAGE"); // its file is missing or unreadable: the frame stands for it
    // Pixels (x right, y down, the top-left corner at 0, 0) to the entity's coordinates.
    Affine pixelToLocal{
        pl.u.x, pl.u.y, -pl.v.x, -pl.v.y, pl.insert.x + pl.v.x * pl.pixels.y, pl.insert.y + pl.v.y * pl.pixels.y};
    ref.pixelToSheet = m * pixelToLocal;
    for (Vec2 p : pl.outline())
        ref.outline.push_back(m.apply(p));
    ref.frame = doc_.imageFrame != 0 || ref.picture < 0;
    if (ref.outline.size() < 3)
        return;
    Item it = styleOf(e, ctx, m.meanScale());
    it.kind = Item::Image;
    it.linetype = -1;
    it.first = uint32_t(scene_->images.size());
    it.count = 1;
    for (Vec2 p : ref.outline)
        scene_->bounds.add(p);
    scene_->images.push_back(std::move(ref));
    scene_->items.push_back(it);
}

void SceneBuilder::addMLine(const Entity& e, const MLineE& ml, const Context& ctx) {
    const size_t n = ml.v.size();
    if (n < 2)
        return;
    const MLineStyle* style = nullptr;
    auto byHandle = doc_.mlineStyleByHandle.find(ml.style);
    auto byName = doc_.mlineStyleByName.find(ml.styleName.empty() ? "STANDARD" : ml.styleName);
    if (byHandle != doc_.mlineStyleByHandle.end())
        style = &doc_.mlineStyles[byHandle->second];
    else if (byName != doc_.mlineStyleByName.end())
        style = &doc_.mlineStyles[byName->second];
    // Without its style the multiline is drawn as the standard one: two lines 1 apart.
    static const MLineStyle kStandard{"STANDARD", 0, kColorByLayer, {{0.5}, {-0.5}}};
    if (!style || style->elements.empty())
        style = &kStandard;
    const size_t elements = style->elements.size();
    const bool closed = (ml.flags & 2) != 0;
    Context inner = blockContext(e, ctx.m * ocsToWorld(e.common.extrusion), ctx);
    // Where element k meets vertex i: along the miter by the file's own parameter, else
    // by the style's offset (scaled, and measured from the justification line).
    double shift = ml.justification == 0   ? -style->elements.front().offset
                   : ml.justification == 2 ? -style->elements.back().offset
                                           : 0;
    auto pointAt = [&](size_t i, size_t k) {
        const MLineVertex& v = ml.v[i];
        if (k < v.params.size() && !v.params[k].empty())
            return v.p + v.miter * v.params[k][0];
        return v.p + v.miter * ((style->elements[k].offset + shift) * ml.scale);
    };
    auto outer = [&](size_t i, bool first) {
        double best = first ? INFINITY : -INFINITY;
        size_t at = 0;
        for (size_t k = 0; k < elements; ++k) {
            double off = style->elements[k].offset;
            if (first ? off < best : off > best)
                best = off, at = k;
        }
        return pointAt(i, at);
    };
    Entity part = partOf(e);
    part.common.layer = 0;
    if (style->flags & 1) { // filled between the outermost elements
        std::vector<Vec2> ring;
        for (size_t i = 0; i < n; ++i)
            ring.push_back(outer(i, true));
        for (size_t i = n; i-- > 0;)
            ring.push_back(outer(i, false));
        Entity fill = part;
        fill.common.color = style->fillColor;
        addFill(fill, ring, inner.m, inner);
    }
    size_t segments = closed ? n : n - 1;
    for (size_t k = 0; k < elements; ++k) {
        Entity line = part;
        line.common.color = style->elements[k].color;
        line.common.trueColor = style->elements[k].trueColor;
        line.common.linetype = style->elements[k].linetype;
        for (size_t i = 0; i < segments; ++i) {
            Vec2 a = pointAt(i, k), b = pointAt((i + 1) % n, k);
            const MLineVertex& v = ml.v[i];
            const std::vector<double>* params = k < v.params.size() ? &v.params[k] : nullptr;
            if (params && params->size() >= 3) {
                // Break lengths along the segment: dash from, dash to, ...
                for (size_t q = 1; q + 1 < params->size(); q += 2) {
                    line.data = LineE{a + v.dir * (*params)[q], a + v.dir * (*params)[q + 1]};
                    addEntity(line, inner);
                }
            } else {
                line.data = LineE{a, b};
                addEntity(line, inner);
            }
        }
    }
    if (closed)
        return;
    // Caps join the outermost elements at the ends: square (flags 16, 256) or round
    // (64, 1024), unless the multiline suppresses them (4, 8).
    Entity cap = part;
    auto drawCap = [&](size_t i, bool square, bool round, Vec2 outward) {
        Vec2 a = outer(i, true), b = outer(i, false);
        if (square) {
            cap.data = LineE{a, b};
            addEntity(cap, inner);
        }
        if (round && (b - a).length() > 0) {
            Vec2 c = (a + b) * 0.5;
            double r = (b - a).length() / 2;
            double from = std::atan2(a.y - c.y, a.x - c.x) * 180 / kPi;
            double to = from + 180;
            if (cross(b - a, outward) > 0)
                std::swap(from, to);
            cap.data = ArcE{c, r, from, to};
            addEntity(cap, inner);
        }
    };
    if (!(ml.flags & 4))
        drawCap(0, style->flags & 16, style->flags & 64, unit(ml.v[0].p - ml.v[1].p));
    if (!(ml.flags & 8))
        drawCap(n - 1, style->flags & 256, style->flags & 1024, unit(ml.v[n - 1].p - ml.v[n - 2].p));
}

void SceneBuilder::addArrow(const Entity& like, const std::string& blockRecord, Vec2 tip, Vec2 dir, double size,
                            const Context& ctx) {
    if (!(size > 0))
        return;
    std::string name = blockRecord.empty() || blockRecord == "0" ? std::string() : blockNameOf(blockRecord);
    Entity arrow = like;
    if (!name.empty() && doc_.blockIndex.count(name)) {
        // Arrow blocks point along +x with their tip at the origin.
        InsertE ins;
        ins.block = name;
        ins.p = tip;
        ins.sx = ins.sy = size;
        ins.rotationDeg = std::atan2(-dir.y, -dir.x) * 180 / kPi;
        arrow.data = std::move(ins);
        addEntity(arrow, ctx);
        return;
    }
    Vec2 n{-dir.y, dir.x};
    Vec2 back = tip + dir * size;
    QuadE q;
    q.p[0] = tip;
    q.p[1] = back + n * (size / 6);
    q.p[2] = q.p[3] = back - n * (size / 6);
    arrow.common.extrusion = {0, 0, 1};
    arrow.data = q;
    addEntity(arrow, ctx);
}

void SceneBuilder::addMLeader(const Entity& e, const MLeaderE& ml, const Context& ctx) {
    if (!(std::fabs(ml.scale) > 1e-9))
        return; // scaled down to nothing
    Context inner = blockContext(e, ctx.m, ctx);
    Entity part = partOf(e);
    if (ml.hasText && !ml.text.text.empty()) {
        Entity text = part;
        applyRawColor(ml.textColor, text.common);
        MTextE t = ml.text;
        auto style = doc_.styleByHandle.find(ml.textStyle);
        t.style = style == doc_.styleByHandle.end() ? -1 : style->second;
        t.width *= ml.scale;
        text.data = std::move(t);
        addEntity(text, inner);
    } else if (ml.hasBlock) {
        std::string name = blockNameOf(ml.block);
        if (!name.empty()) {
            Entity block = part;
            applyRawColor(ml.blockColor, block.common);
            InsertE ins;
            ins.block = name;
            ins.p = ml.blockPos;
            ins.sx = ml.blockScale.x;
            ins.sy = ml.blockScale.y;
            ins.rotationDeg = ml.blockRotation * 180 / kPi;
            block.data = std::move(ins);
            addEntity(block, inner);
        }
    }
    if (ml.leaderType == 0)
        return;
    Entity leader = part;
    applyRawColor(ml.leaderColor, leader.common);
    auto linetype = doc_.linetypeByHandle.find(ml.leaderLinetype);
    if (linetype != doc_.linetypeByHandle.end())
        leader.common.linetype = linetype->second;
    leader.common.lineweight = ml.leaderLineweight;
    for (const MLeaderBranch& branch : ml.branches) {
        Vec2 landing = branch.last + unit(branch.doglegDir) * branch.doglegLength;
        for (const MLeaderLine& line : branch.lines) {
            std::vector<Vec2> v = line.v;
            if (branch.horizontal) {
                if (ml.dogleg && ml.leaderType != 2)
                    v.push_back(branch.last);
                v.push_back(landing);
            } else {
                v.push_back(branch.last);
            }
            if (v.size() < 2)
                continue;
            Entity stroke = leader;
            if (line.rawColor != 0 && uint32_t(line.rawColor) >> 24 != 0xC1)
                applyRawColor(line.rawColor, stroke.common);
            std::string arrowBlock = ml.arrowBlock;
            for (const auto& [index, handle] : ml.arrowByLine)
                if (index == line.index)
                    arrowBlock = handle;
            Vec2 dir = unit(v[1] - v[0]);
            double size = ml.arrowSize;
            addArrow(stroke, arrowBlock, v[0], dir, size, inner);
            std::string arrowName = arrowBlock.empty() ? std::string() : blockNameOf(arrowBlock);
            if (!arrowAtOrigin(arrowName) && (v[1] - v[0]).length() > size)
                v[0] = v[0] + dir * size;
            if (ml.leaderType == 2) {
                SplineE sp;
                sp.fit = v;
                stroke.data = std::move(sp);
            } else {
                PolylineE pl;
                for (Vec2 p : v)
                    pl.v.push_back(Vertex{p});
                stroke.data = std::move(pl);
            }
            addEntity(stroke, inner);
        }
    }
}

void SceneBuilder::addTable(const Entity& e, const TableE& t, const Context& ctx) {
    double rotation = std::atan2(t.dir.y, t.dir.x);
    Affine place = ctx.m * Affine::translate(t.p.x, t.p.y) * Affine::rotate(rotation);
    if (!t.block.empty() && doc_.blockIndex.count(upperName(t.block))) {
        addBlock(e, t.block, place, ctx);
        return;
    }
    // No block: the grid of its rows and columns, from the top-left corner down, and
    // each cell's text at its top left.
    if (t.rowHeights.empty() || t.columnWidths.empty()) {
        skip("ACAD_TABLE");
        return;
    }
    Context inner = blockContext(e, place, ctx);
    Entity part = partOf(e);
    double width = 0, height = 0;
    for (double w : t.columnWidths)
        width += w;
    for (double h : t.rowHeights)
        height += h;
    double y = 0;
    for (size_t r = 0; r <= t.rowHeights.size(); ++r) {
        part.data = LineE{{0, -y}, {width, -y}};
        addEntity(part, inner);
        if (r < t.rowHeights.size())
            y += t.rowHeights[r];
    }
    double x = 0;
    for (size_t c = 0; c <= t.columnWidths.size(); ++c) {
        part.data = LineE{{x, 0}, {x, -height}};
        addEntity(part, inner);
        if (c < t.columnWidths.size())
            x += t.columnWidths[c];
    }
    size_t cols = t.columnWidths.size();
    y = 0;
    for (size_t r = 0; r < t.rowHeights.size(); ++r) {
        x = 0;
        for (size_t c = 0; c < cols; ++c) {
            size_t i = r * cols + c;
            if (i < t.cells.size() && !t.cells[i].empty()) {
                MTextE m;
                m.text = t.cells[i];
                m.height = t.textHeight > 0 ? t.textHeight : t.rowHeights[r] * 0.3;
                double margin = m.height * 0.5;
                m.p = {x + margin, -y - margin};
                m.width = std::max(0.0, t.columnWidths[c] - 2 * margin);
                part.data = std::move(m);
                addEntity(part, inner);
            }
            x += t.columnWidths[c];
        }
        y += t.rowHeights[r];
    }
}

// The shapes of SHX files are not read: a square of the shape's size, from its insertion
// point, marks where it is, and the shape is counted as skipped.
void SceneBuilder::addShape(const Entity& e, const ShapeE& sh, const Context& ctx) {
    skip("SHAPE");
    if (!(sh.size > 0))
        return;
    Affine m = ctx.m * ocsToWorld(e.common.extrusion) * Affine::translate(sh.p.x, sh.p.y) *
               Affine::rotate(sh.rotationDeg * kDegToRad) * Affine::scale(sh.size * sh.widthFactor, sh.size);
    Item it = styleOf(e, ctx, m.meanScale());
    beginPath(it);
    moveTo(m.apply({0, 0}));
    lineTo(m.apply({1, 0}));
    lineTo(m.apply({1, 1}));
    lineTo(m.apply({0, 1}));
    lineTo(m.apply({0, 0}));
    endPath(it);
}

} // namespace drawhost::dxf
