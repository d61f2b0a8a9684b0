/*
 * Turns the entities of one DXF sheet into a flat Scene of styled items. build points scene_ at a
 * new Scene and sends the entities through addEntity, which tests visibility and dispatches by
 * type to an add overload. An overload takes its style from styleOf and writes geometry, mapped by
 * Context::m, between beginPath and endPath. Items refer to ranges of shared vectors, so two paths
 * must not interleave. Blocks and compound entities recurse with a Context from blockContext,
 * which settles layer "0" and BYBLOCK. The builder's members hold the state of the running build,
 * so one builder serves one build at a time.
 */
#include "drawhost/dxf/SceneBuilder.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/HatchPattern.h"
#include "drawhost/dxf/Palette.h"
#include "drawhost/dxf/Spline.h"
#include "drawhost/dxf/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawhost::dxf {

namespace {

constexpr double kDegToRad = kPi / 180;

// The arc of a polyline bulge from a to b as c + u cos t + v sin t.
void bulgeArc(Vec2 a, Vec2 b, double bulge, Vec2& c, double& r, double& t0, double& t1) {
    // The bulge is the tangent of a quarter of the arc's angle, positive for counterclockwise.
    // From (0, 0) to (2, 0) with bulge 1: theta = pi, r = 1, h = 0, the centre is (1, 0) and t
    // runs from pi to 2 pi, passing below the chord. The caller must rule out a zero bulge and
    // coincident points, since both are divided by.
    Vec2 chord = b - a;
    double length = chord.length();
    double theta = 4 * std::atan(bulge);
    r = length / (2 * std::sin(std::fabs(theta) / 2));
    Vec2 mid = (a + b) * 0.5;
    Vec2 n{-chord.y / length, chord.x / length};
    // Signed distance from the chord's middle to the centre, along the left normal. It turns
    // negative when |bulge| passes 1 for a positive bulge, which puts the centre on the other side
    // for arcs of more than half a circle.
    double h = length * (1 - bulge * bulge) / (4 * bulge);
    c = mid + n * h;
    t0 = std::atan2(a.y - c.y, a.x - c.x);
    // Theta keeps the sign of the bulge, so a negative bulge gives t1 < t0 and the arc runs
    // clockwise.
    t1 = t0 + theta;
}

// A vector of zero or non-finite length has no direction and gives the fallback, so callers may
// pass the difference of two equal points.
Vec2 unit(Vec2 v, Vec2 fallback = {1, 0}) {
    double len = v.length();
    return len > 0 && std::isfinite(len) ? v * (1 / len) : fallback;
}

// Raw colour values of multileaders: the top byte says which kind, 0xC0 by layer,
// 0xC2 true colour, 0xC3 an ACI index; anything else (0xC1 by block, 0xC8 none) is by
// block here.
void applyRawColor(int32_t raw, EntityCommon& c) {
    // Unsigned, so that the shift brings down the top byte alone and not copies of the sign bit.
    // For example 0xC2FF0000 gives the true colour 0xFF0000, and 0xC3000005 gives index 5.
    auto v = uint32_t(raw);
    switch (v >> 24) {
    case 0xC0:
        c.color = kColorByLayer;
        break;
    case 0xC2:
        // Setting trueColor is enough, whatever color holds: colorOf looks at trueColor first.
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

// A path of fewer than two points has length 0.
double pathLength(const std::vector<Vec2>& path) {
    double total = 0;
    for (size_t i = 1; i < path.size(); ++i)
        total += (path[i] - path[i - 1]).length();
    return total;
}

// The sub-paths of an item's segments as polylines, arcs in steps of at most two degrees.
void appendFlattened(const std::vector<Seg>& segs, const Item& it, std::vector<std::vector<Vec2>>& paths) {
    // Appends to `paths`, so that one list can gather the outlines of several items, as outlineOf
    // does. Every Move opens a new sub-path.
    for (uint32_t i = it.first; i < it.first + it.count; ++i) {
        const Seg& sg = segs[i];
        if (sg.kind == Seg::Move) {
            paths.push_back({sg.p});
        } else if (paths.empty()) {
            continue;
        } else if (sg.kind == Seg::Line) {
            paths.back().push_back(sg.p);
        } else {
            // An arc of 1 radian gives 28.6, cut to 28, plus one: 29 steps. The loop starts at k =
            // 1 because the arc's start point is already there from the segment before it.
            int n = std::clamp(int(std::fabs(sg.t1 - sg.t0) / (kPi / 90)) + 1, 2, 720);
            for (int k = 1; k <= n; ++k) {
                double t = sg.t0 + (sg.t1 - sg.t0) * k / n;
                paths.back().push_back(sg.c + sg.u * std::cos(t) + sg.v * std::sin(t));
            }
        }
    }
}

// Arrowheads whose tip is the leader's end, so the leader line is not shortened.
bool arrowAtOrigin(std::string_view blockName) {
    // Compared in upper case, so the case in which the drawing writes the block's name does not
    // matter.
    std::string n = upperName(blockName);
    return n == "_ARCHTICK" || n == "_OBLIQUE" || n == "_DOTSMALL" || n == "_SMALL" || n == "_INTEGRAL" || n == "_NONE";
}

} // namespace

// What an entity inherits from its surroundings. The defaults are those of the sheet's top level,
// where BYBLOCK has no block to refer to; blockContext makes the deeper ones, and each level
// leaves its parent's untouched.
struct SceneBuilder::Context {
    Affine m;            // entity (block) coordinates to sheet coordinates
    // -1 at the top level, where layer "0" stands for itself.
    int32_t layer0 = -1; // the layer that replaces layer "0" inside a block
    uint32_t blockColor = 0;
    int16_t blockLineweight = kLineweightDefault;
    int32_t blockLinetype = kLinetypeContinuous;
    int depth = 0;
    int32_t chain = 0; // the layers of the inserts this lies in (Scene::chains)
};

SceneBuilder::SceneBuilder(const Document& doc, const FontSet& fonts, std::string fileName,
                           std::map<std::string, int32_t> pictureOfImageDef)
    : doc_(doc), fonts_(fonts), file_(std::move(fileName)), pictureOfImageDef_(std::move(pictureOfImageDef)),
      standardStyle_(doc.styleNamed("STANDARD")) {}

// Gives one dash list for every linetype of the document, in the same order, because
// Item::linetype is used as an index into them. A linetype without a usable pattern gets an empty
// list rather than being left out.
SceneSet SceneBuilder::sceneSet() const {
    SceneSet set;
    set.pdMode = doc_.header.pdMode;
    set.pdSize = doc_.header.pdSize;
    set.psLtScale = doc_.header.psLtScale;
    for (const Linetype& lt : doc_.linetypes) {
        // On/off lengths starting with "on"; dots drawn as a short dash.
        std::vector<double> onOff;
        // A positive or zero length is a dash, a negative one a gap, and the place in `onOff`
        // tells which is due: even places on, odd places off. {0.5, 0.25, -0.25} becomes {0.75,
        // 0.25}, as two dashes in a row merge. {-0.25, 0.5} becomes {0, 0.25, 0.5, 0}: a leading
        // gap gets an empty dash before it, and an odd count gets an empty gap at the end.
        for (double d : lt.dashes) {
            bool on = d >= 0;
            double len = std::fabs(d);
            bool expectOn = onOff.size() % 2 == 0;
            if (on != expectOn) {
                if (onOff.empty())
                    onOff.push_back(0);
                else {
                    // The sign repeats that of the length before, so it lengthens that one; a new
                    // entry would swap on and off for the rest of the pattern.
                    onOff.back() += len;
                    continue;
                }
            }
            onOff.push_back(len);
        }
        // An odd count would make the next repeat start with dash and gap exchanged.
        if (onOff.size() % 2)
            onOff.push_back(0);
        double total = 0;
        for (double v : onOff)
            total += v;
        set.dashes.push_back(total > 0 && onOff.size() >= 2 ? onOff : std::vector<double>{});
    }
    return set;
}

// `model` is the scene of model space, already built, when a paper sheet is built, and null
// otherwise; without it no viewport is drawn. The items come out in the order of `entities`, which
// is the drawing order. The model's skipped counts are added once, however many viewports show it.
Scene SceneBuilder::build(const std::vector<const Entity*>& entities, double mmPerUnit, const Scene* model) {
    Scene scene;
    scene.mmPerUnit = mmPerUnit;
    // Most entities draw an item of a few segments; growing the vectors step by step
    // would move them all, each time into memory faulted in anew.
    scene.items.reserve(std::min(entities.size(), kMaxPrimitives));
    // Three per entity is a guess at the average, not a bound: the vector still grows beyond it,
    // and checkSize holds the real limit.
    scene.segs.reserve(std::min(3 * entities.size(), kMaxPrimitives));
    scene_ = &scene;
    model_ = model;
    // Both maps belong to one build: chainIndex_ holds indexes into a scene's chains, byHandle_
    // pointers to the sheet's entities.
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

// An index out of range falls back to the STANDARD style. The result is null when the document
// lacks that one too, so callers must allow for null.
const TextStyle* SceneBuilder::styleAt(int32_t index) const {
    if (index < 0 || size_t(index) >= doc_.styles.size())
        index = standardStyle_;
    return index >= 0 ? &doc_.styles[size_t(index)] : nullptr;
}

// An unknown handle gives an empty name, which callers treat as no block.
std::string SceneBuilder::blockNameOf(const std::string& recordHandle) const {
    auto it = doc_.blockRecords.find(recordHandle);
    return it == doc_.blockRecords.end() ? std::string() : it->second;
}

// Layer index 0 is layer "0". Inside a block its entities move to the layer of the insert, which
// is itself already resolved, so the rule carries through any depth.
int32_t SceneBuilder::effectiveLayer(const Entity& e, const Context& ctx) const {
    if (e.common.layer == 0 && ctx.layer0 >= 0)
        return ctx.layer0;
    return e.common.layer;
}

// An entity on layer "0" inside a block follows the insert's layer, not the state of layer "0"
// itself. An insert that fails this test takes its content with it, since addEntity returns before
// expanding it. Layers frozen in a single viewport are not judged here; for those the item carries
// its layer and chain.
bool SceneBuilder::visible(const Entity& e, const Context& ctx) const {
    // Set while outlineOf traces a clip boundary, which has to clip even when its own layer is
    // off.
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

// The first that applies wins: the entity's true colour, the block's colour for BYBLOCK, the
// layer's true colour or index for BYLAYER, then the entity's own index. An index above 255 counts
// as BYLAYER.
uint32_t SceneBuilder::colorOf(const EntityCommon& c, const Context& ctx) const {
    if (c.trueColor >= 0)
        return uint32_t(c.trueColor);
    if (c.color == kColorByBlock)
        return ctx.blockColor;
    if (c.color == kColorByLayer || c.color > 255) {
        // The same replacement of layer "0" as in effectiveLayer, so that colour and layer agree.
        int32_t li = (c.layer == 0 && ctx.layer0 >= 0) ? ctx.layer0 : c.layer;
        const Layer& l = doc_.layers[size_t(li)];
        if (l.trueColor >= 0)
            return uint32_t(l.trueColor);
        return aciToRgb(l.color);
    }
    return aciToRgb(c.color);
}

// Resolves BYLAYER and BYBLOCK to plain values, so that an item can be drawn without its layer or
// block. `scale` is how much the entity's transform enlarges lengths; it goes into the dashes but
// not into the lineweight, which stays in millimetres on the sheet.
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
    // Lineweights are stored in hundredths of a millimetre: 25 becomes 0.25. What is still
    // negative after the lookups means the default.
    it.lineweightMm = lw >= 0 ? float(lw / 100.0) : -1.f;
    int32_t lt = e.common.linetype;
    if (lt == kLinetypeByLayer)
        lt = layer.linetype;
    else if (lt == kLinetypeByBlock)
        lt = ctx.blockLinetype;
    it.linetype = lt >= 0 ? lt : -1;
    // With a drawing scale of 10, an entity scale of 0.5 and a block inserted at twice its size,
    // one pattern unit is 10 sheet units.
    it.dashScale = float(doc_.header.ltScale * e.common.linetypeScale * scale);
    it.layer = effectiveLayer(e, ctx);
    it.chain = ctx.chain;
    return it;
}

// Segments and texts share one limit. The check runs before every entity and at the end of every
// path, so nested blocks that multiply each other stop soon after passing it instead of filling
// memory.
void SceneBuilder::checkSize(uint32_t line) {
    if (scene_->segs.size() + scene_->texts.size() > kMaxPrimitives)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(line) + ": the drawing expands to more than " +
                                      std::to_string(kMaxPrimitives) + " drawn items");
}

// Notes where the path starts in the shared segment vector. Everything pushed until endPath
// belongs to the item, so no other path may be begun in between.
void SceneBuilder::beginPath(Item& it) {
    it.first = uint32_t(scene_->segs.size());
}
// Points come in sheet units, already transformed, and widen the sheet's bounds at once.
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
// Draws from the current point, so the caller must have moved to the arc's start. Because u and v
// are transformed separately, a circle in an unevenly scaled block stays exact as an ellipse.
void SceneBuilder::arcTo(Vec2 c, Vec2 u, Vec2 v, double t0, double t1) {
    Seg s;
    s.kind = Seg::Arc;
    s.c = c;
    s.u = u;
    s.v = v;
    s.t0 = t0;
    s.t1 = t1;
    // The end point is kept as well, although the arc is fully given by c, u, v and its range.
    s.p = c + u * std::cos(t1) + v * std::sin(t1);
    scene_->segs.push_back(s);
    // The points below count only where they reach beyond what the sheet holds. None
    // reaches beyond c +- (|u| + |v|) on either axis, computed in the order the points
    // are, so that rounding cannot carry a point past it: inside that box they change
    // nothing, and most arcs of a large drawing lie inside what is drawn around them.
    const Bounds& b = scene_->bounds;
    double ax = std::fabs(u.x), bx = std::fabs(v.x), ay = std::fabs(u.y), by = std::fabs(v.y);
    if (c.x - ax - bx >= b.minX && c.x + ax + bx <= b.maxX && c.y - ay - by >= b.minY && c.y + ay + by <= b.maxY)
        return;
    // Samples at most pi / 32 apart, up to 64 steps for a full circle. An extreme can fall half a
    // step from a sample, so for a circle the bounds may come out short by about 0.12 percent of
    // the radius.
    int n = std::clamp(int(std::fabs(t1 - t0) / (kPi / 32)) + 1, 2, 64);
    for (int k = 0; k <= n; ++k) {
        double t = t0 + (t1 - t0) * k / n;
        scene_->bounds.add(c + u * std::cos(t) + v * std::sin(t));
    }
}
// Closes the range opened by beginPath and adds the item. A path without segments adds nothing,
// for example a 3DFACE with all its edges hidden.
void SceneBuilder::endPath(Item& it) {
    checkSize(currentLine_);
    it.count = uint32_t(scene_->segs.size() - it.first);
    if (it.count == 0)
        return;
    scene_->items.push_back(it);
    // Marks go on strokes alone. The items that addLinetypeMark adds have no linetype, so they get
    // no marks of their own.
    if (it.kind == Item::Stroke && it.linetype >= 0 && size_t(it.linetype) < doc_.linetypes.size() &&
        !doc_.linetypes[size_t(it.linetype)].marks.empty())
        addLinetypeMarks(scene_->items.back());
}

// The texts of a complex linetype, where each repeat of its pattern puts them, after the
// dash they belong to: along the line (or at their own angle), offset and scaled in
// pattern units. Its shapes, from SHX files that are not read, are drawn as a square of
// their size. Beyond kMaxLinetypeMarks on one path the marks are left out.
void SceneBuilder::addLinetypeMarks(Item it) {
    // The item is taken by value on purpose: endPath passes the last element of scene_->items, and
    // a reference to it would dangle as soon as a mark is pushed.
    const Linetype& lt = doc_.linetypes[size_t(it.linetype)];
    const double k = it.dashScale;
    double period = 0;
    for (double d : lt.dashes)
        period += std::fabs(d);
    period *= k;
    // Written so that NaN fails too. addMarksAlong steps by the period and would not end with one
    // of zero.
    if (!(period > 0) || !std::isfinite(period))
        return;
    // Each sub-path flattened, with the distance along it.
    std::vector<std::vector<Vec2>> paths;
    appendFlattened(scene_->segs, it, paths);
    size_t placed = 0;
    for (const auto& path : paths) {
        const double total = pathLength(path);
        // Estimated before anything is placed: a path of 100 units with a period of 2 and 3 marks
        // needs about 150. Sub-paths handled earlier keep their marks.
        if (total / period * double(lt.marks.size()) + double(placed) > double(kMaxLinetypeMarks))
            return;
        for (const LinetypeMark& mark : lt.marks) {
            // The distance to the end of the dash the mark follows. With dashes {0.5, -0.2, -0.2},
            // afterDash 1 and k = 10 it is 7, and with the period of 9 the mark repeats at 7, 16,
            // 25 and so on.
            double at = 0;
            for (size_t d = 0; d <= mark.afterDash && d < lt.dashes.size(); ++d)
                at += std::fabs(lt.dashes[d]) * k;
            placed += addMarksAlong(it, mark, path, PatternRepeat{at, period, total, k});
        }
    }
}

// The mark at each repeat of the pattern along one flattened path; gives how many it put.
// The distance of each repeat is counted from the first, not summed, so that rounding does
// not add up along a long path.
size_t SceneBuilder::addMarksAlong(const Item& it, const LinetypeMark& mark, const std::vector<Vec2>& path,
                                   const PatternRepeat& repeat) {
    // `seg` and `segStart` move forward alone, as the distances grow, so the path is walked once
    // per mark. On (0, 0), (10, 0), (10, 10) the distance 7 falls on the first segment at (7, 0);
    // 16 passes it, segStart becomes 10, and the mark lies at (10, 6), turned by 90 degrees.
    const double k = repeat.scale;
    size_t placed = 0;
    size_t seg = 1;
    double segStart = 0;
    for (size_t n = 0;; ++n) {
        const double dist = repeat.first + double(n) * repeat.period;
        // The small tolerance keeps a repeat that rounding has pushed just past the end of the
        // path; the clamp below then puts it on the end point.
        if (!(dist <= repeat.total + 1e-9))
            break;
        while (seg + 1 < path.size() && segStart + (path[seg] - path[seg - 1]).length() < dist) {
            segStart += (path[seg] - path[seg - 1]).length();
            ++seg;
        }
        // A path of a single point has no segment to lie on.
        if (seg >= path.size())
            break;
        Vec2 a = path[seg - 1], b = path[seg];
        double len = (b - a).length();
        Vec2 dir = len > 0 ? (b - a) * (1 / len) : Vec2{1, 0};
        Vec2 p = a + dir * std::clamp(dist - segStart, 0.0, len);
        double angle = mark.rotationDeg * kPi / 180 + (mark.absoluteRotation ? 0 : std::atan2(dir.y, dir.x));
        // Read from the right: the offset is applied in the mark's own axes, then turned, then
        // moved onto the path. The offset thus follows the direction of the line.
        Affine place = Affine::translate(p.x, p.y) * Affine::rotate(angle) *
                       Affine::translate(mark.offset.x * k, mark.offset.y * k);
        addLinetypeMark(it, mark, place, mark.scale * k);
        ++placed;
    }
    return placed;
}

void SceneBuilder::addLinetypeMark(const Item& it, const LinetypeMark& mark, const Affine& place, double height) {
    // Also stops NaN, and marks of negative scale.
    if (!(height > 0) || !std::isfinite(height))
        return;
    if (mark.text.empty()) {
        Item box = it;
        // The square is drawn continuous; with the linetype kept it would be broken up by the very
        // pattern it belongs to.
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
    // Glyphs are in em units, so the size is chosen to make the capitals `height` tall: with a cap
    // height of 0.7, a height of 3.5 gives size 5. The vertical scale is negative because glyph
    // space has y down and the sheet y up.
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

namespace {

// Some alternatives of the entity variant are held in a Boxed, others directly. The overload for
// Boxed is the more specialised and is chosen for those, so the add functions see the plain type
// either way.
template <typename T> const T& unboxed(const T& data) {
    return data;
}
template <typename T> const T& unboxed(const Boxed<T>& data) {
    return data.get();
}

} // namespace

// The single way in for an entity, whether from the sheet, from a block or made up here as part of
// a larger one. Going through it gives the parts the same visibility and size checks.
void SceneBuilder::addEntity(const Entity& e, const Context& ctx) {
    if (!visible(e, ctx))
        return;
    // endPath has no entity at hand and names this line if the limit is passed there.
    currentLine_ = e.common.line;
    checkSize(e.common.line);
    std::visit([&](const auto& data) { add(e, unboxed(data), ctx); }, e.data);
}

// An entity without a type name is passed over without being counted.
void SceneBuilder::add(const Entity& /*e*/, const UnknownE& unknown, const Context& /*ctx*/) {
    if (!unknown.type.empty())
        skip(unknown.type);
}

void SceneBuilder::add(const Entity& e, const LineE& line, const Context& ctx) {
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    beginPath(it);
    moveTo(m.apply(line.p1));
    lineTo(m.apply(line.p2));
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const XLineE& line, const Context& ctx) {
    if (line.dir.length() == 0)
        return;
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    it.kind = line.ray ? Item::Ray : Item::XLine;
    beginPath(it);
    moveTo(m.apply(line.base)); // only the base point counts for the extents
    // The second segment holds a direction, not a point: applyVector leaves out the translation.
    // It is pushed directly because lineTo would add it to the bounds as if it were a place on the
    // sheet.
    Seg dir;
    dir.kind = Seg::Line;
    dir.p = m.applyVector(line.dir);
    scene_->segs.push_back(dir);
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const PointE& point, const Context& ctx) {
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    it.kind = Item::Point;
    beginPath(it);
    moveTo(m.apply(point.p));
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const CircleE& circle, const Context& ctx) {
    // Written so that a NaN radius is refused as well as zero and negative ones.
    if (!(circle.r > 0))
        return;
    Affine ocs = ctx.m * ocsToWorld(e.common.extrusion);
    Item it = styleOf(e, ctx, ctx.m.meanScale());
    beginPath(it);
    // The two radii are transformed as vectors. With r = 2 in a block scaled by 3 along x, u is
    // (6, 0) and v is (0, 2), which is the right ellipse.
    Vec2 c = ocs.apply(circle.c), u = ocs.applyVector({circle.r, 0}), v = ocs.applyVector({0, circle.r});
    moveTo(c + u);
    arcTo(c, u, v, 0, 2 * kPi);
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const ArcE& arc, const Context& ctx) {
    if (!(arc.r > 0))
        return;
    // DXF arcs run counterclockwise from start to end, so an end not beyond the start gets another
    // turn: 350 to 10 degrees becomes 350 to 370, an arc of 20 degrees. Equal angles give a full
    // circle.
    double t0 = std::fmod(arc.startDeg * kDegToRad, 2 * kPi), t1 = std::fmod(arc.endDeg * kDegToRad, 2 * kPi);
    if (t1 <= t0)
        t1 += 2 * kPi;
    Affine ocs = ctx.m * ocsToWorld(e.common.extrusion);
    Item it = styleOf(e, ctx, ctx.m.meanScale());
    beginPath(it);
    Vec2 c = ocs.apply(arc.c), u = ocs.applyVector({arc.r, 0}), v = ocs.applyVector({0, arc.r});
    moveTo(c + u * std::cos(t0) + v * std::sin(t0));
    arcTo(c, u, v, t0, t1);
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const EllipseE& ellipse, const Context& ctx) {
    double ratio = ellipse.ratio;
    if (!(ratio > 0) || ellipse.major.length() == 0)
        return;
    // An ellipse is given in world coordinates, unlike circles and arcs, so ocsToWorld is not
    // applied. The extrusion only decides which way the minor axis points: a major axis of (4, 0)
    // with ratio 0.5 gives (0, 2), or (0, -2) when z is negative.
    double sign = e.common.extrusion.z < 0 ? -1 : 1;
    Vec2 minor{-ellipse.major.y * ratio * sign, ellipse.major.x * ratio * sign};
    double t0 = ellipse.t0, t1 = ellipse.t1;
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return;
    t0 = std::fmod(t0, 2 * kPi);
    t1 = std::fmod(t1, 2 * kPi);
    // The tolerance makes a range whose ends nearly meet a full ellipse; 0 to 2 pi, which fmod can
    // reduce to 0 to 0, is the common case.
    if (t1 <= t0 + 1e-9)
        t1 += 2 * kPi;
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    beginPath(it);
    Vec2 c = m.apply(ellipse.c), u = m.applyVector(ellipse.major), v = m.applyVector(minor);
    moveTo(c + u * std::cos(t0) + v * std::sin(t0));
    arcTo(c, u, v, t0, t1);
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const SplineE& spline, const Context& ctx) {
    std::vector<Vec2> pts = flattenSpline(spline);
    if (pts.size() < 2)
        return;
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    beginPath(it);
    moveTo(m.apply(pts[0]));
    for (size_t i = 1; i < pts.size(); ++i)
        lineTo(m.apply(pts[i]));
    // A closed spline known by its fit points alone is joined back to its start with a straight
    // line here.
    if (spline.closed && !spline.fit.empty() && spline.control.empty())
        lineTo(m.apply(pts[0]));
    endPath(it);
}

// SOLID and TRACE filled (corners in the order 1 2 4 3), 3DFACE as its visible edges.
void SceneBuilder::add(const Entity& e, const QuadE& quad, const Context& ctx) {
    const Affine& m = ctx.m;
    Item it = styleOf(e, ctx, m.meanScale());
    if (quad.filled) {
        Affine ocs = m * ocsToWorld(e.common.extrusion);
        it.kind = Item::Fill;
        beginPath(it);
        moveTo(ocs.apply(quad.p[0]));
        lineTo(ocs.apply(quad.p[1]));
        lineTo(ocs.apply(quad.p[3]));
        lineTo(ocs.apply(quad.p[2]));
        endPath(it);
        return;
    }
    beginPath(it);
    // Bit k hides the edge from corner k to the next. A value of 5 hides the edges from corners 0
    // and 2 and leaves those from 1 and 3. Every edge has its own Move, so a hidden one leaves a
    // gap.
    for (int k = 0; k < 4; ++k) {
        if (quad.hiddenEdges & (1 << k))
            continue;
        moveTo(m.apply(quad.p[k]));
        lineTo(m.apply(quad.p[(k + 1) % 4]));
    }
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const TextE& text, const Context& ctx) {
    // TEXT is placed in the coordinates of its extrusion, hence ocsToWorld; the MTEXT overload
    // below uses the context's transform alone.
    addText(e, layoutText(text, fonts_, styleAt(text.style)), ctx.m * ocsToWorld(e.common.extrusion), ctx);
}

void SceneBuilder::add(const Entity& e, const MTextE& mtext, const Context& ctx) {
    addText(e, layoutMText(mtext, fonts_, styleAt(mtext.style)), ctx.m, ctx);
}

void SceneBuilder::add(const Entity& e, const DimensionE& dimension, const Context& ctx) {
    // A dimension is drawn from the block that holds its finished picture; nothing is computed
    // from its measurements, and one without a block draws nothing.
    if (!dimension.block.empty())
        addBlock(e, dimension.block, ctx.m * ocsToWorld(e.common.extrusion), ctx);
}

void SceneBuilder::add(const Entity& e, const WipeoutE& wipeout, const Context& ctx) {
    // White whatever the entity's colour, to cover the items before it. It works through the order
    // of the items, which must therefore be kept.
    addFill(e, wipeout.outline, ctx.m, ctx, 0xFFFFFF);
}

void SceneBuilder::add(const Entity& e, const ProxyE& proxy, const Context& ctx) {
    // The parts get a block's context, so that BYBLOCK and layer "0" among them refer to the
    // proxy.
    Context inner = blockContext(e, ctx.m, ctx);
    for (const Entity& part : proxy.parts)
        addEntity(part, inner);
}

void SceneBuilder::add(const Entity& e, const LeaderE& leader, const Context& ctx) {
    const Affine& m = ctx.m;
    double scale = m.meanScale();
    if (leader.v.size() < 2)
        return;
    Item it = styleOf(e, ctx, scale);
    beginPath(it);
    moveTo(m.apply(leader.v[0]));
    for (size_t i = 1; i < leader.v.size(); ++i)
        lineTo(m.apply(leader.v[i]));
    endPath(it);
    // The arrow's size comes from the header's dimension settings, not from the leader.
    double size = doc_.header.dimArrowSize * doc_.header.dimScale;
    Vec2 dir = leader.v[0] - leader.v[1];
    double len = dir.length();
    if (leader.arrow && size > 0 && len > 0) {
        dir = dir * (1 / len);
        Vec2 n{-dir.y, dir.x};
        // The head reaches back from the first vertex towards the second, a third as wide as it is
        // long. With the tip at (0, 0), the next vertex at (10, 0) and size 3, its base corners
        // are (3, -0.5) and (3, 0.5).
        Vec2 tip = leader.v[0], back = tip - dir * size;
        Item fill = styleOf(e, ctx, scale);
        fill.kind = Item::Fill;
        beginPath(fill);
        moveTo(m.apply(tip));
        lineTo(m.apply(back + n * (size / 6)));
        lineTo(m.apply(back - n * (size / 6)));
        endPath(fill);
    }
}

// One item for each run, as runs can differ in face and colour. A run's true colour comes first,
// then its index, where 0 means the block's colour; any other index leaves the entity's own
// colour.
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
        // Measured on the cleaned text, the one that is stored. The box for the bounds runs from
        // the cap height, negative because glyph space has y down, to half the descent: an
        // estimate, not the outlines of the glyphs.
        double adv = font.advance(scene_->texts.back().utf8);
        for (Vec2 p : {Vec2{0, -font.capHeight()}, Vec2{adv, -font.capHeight()}, Vec2{0, font.descent() * 0.5},
                       Vec2{adv, font.descent() * 0.5}})
            scene_->bounds.add(g.apply(p));
    }
}

void SceneBuilder::add(const Entity& e, const InsertE& ins, const Context& ctx) {
    // Multiplied in 64 bits, since 100000 columns by 100000 rows would overflow 32. The limit is
    // tested before the first cell is expanded.
    int64_t cells = int64_t(ins.cols) * ins.rows;
    if (cells > kMaxArrayCells)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(e.common.line) + ": INSERT array of " +
                                      std::to_string(cells) + " cells is more than " + std::to_string(kMaxArrayCells));
    Affine ocs = ctx.m * ocsToWorld(e.common.extrusion);
    Affine place = ocs * Affine::translate(ins.p.x, ins.p.y) * Affine::rotate(ins.rotationDeg * kDegToRad);
    for (int32_t r = 0; r < ins.rows; ++r)
        for (int32_t c = 0; c < ins.cols; ++c) {
            // The spacing stands between rotation and scale: the grid turns with the insert but
            // does not grow with it. With sx = 2 and a column spacing of 10, the columns stay 10
            // apart while the block is drawn twice as wide.
            Affine m =
                place * Affine::translate(c * ins.colSpacing, r * ins.rowSpacing) * Affine::scale(ins.sx, ins.sy);
            addBlock(e, ins.block, m, ctx);
        }
    // Attributes carry their own final positions, so they are drawn once in the outer context, not
    // per cell and not through the block's transform.
    for (const Entity& a : ins.attribs)
        addEntity(a, ctx);
}

void SceneBuilder::addBlock(const Entity& e, const std::string& name, const Affine& m, const Context& ctx) {
    auto it = doc_.blockIndex.find(upperName(name));
    if (it == doc_.blockIndex.end())
        return; // a reference to a block that is not there draws nothing
    size_t bi = it->second;
    const Block& b = doc_.blocks[bi];
    // activeBlocks_ is the stack of blocks being expanded at this moment. A block inside A that
    // inserts A again is a cycle, while the same block used twice side by side is not, as the
    // first use has been popped by then.
    if (std::find(activeBlocks_.begin(), activeBlocks_.end(), bi) != activeBlocks_.end())
        throw dxfError(kErrBlockCycle, file_ + ": line " + std::to_string(e.common.line) + ": block '" + b.name +
                                           "' inserts itself (directly or through other blocks)");
    if (ctx.depth + 1 > kMaxNestingDepth)
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(e.common.line) + ": blocks nested deeper than " +
                                      std::to_string(kMaxNestingDepth));
    // The base point is moved to the origin first, so that it lands on the insertion point.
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
    // All taken after resolving against the outer context, so a BYBLOCK entity in a nested block,
    // itself inserted BYBLOCK, gets the value of the outermost insert.
    inner.layer0 = effectiveLayer(e, ctx);
    inner.blockColor = colorOf(e.common, ctx);
    Item style = styleOf(e, ctx, 1);
    inner.blockLineweight =
        style.lineweightMm >= 0 ? int16_t(std::lround(style.lineweightMm * 100)) : kLineweightDefault;
    inner.blockLinetype = style.linetype >= 0 ? style.linetype : kLinetypeContinuous;
    inner.depth = ctx.depth + 1;
    // Inserts on the same layer in the same chain share an entry, so thousands of them add one. An
    // insert on layer 5 at the top level makes {0, 5}, say at index 1; one on layer 7 inside it
    // makes {1, 7}. Following the parents from there gives 7, then 5, then the root.
    auto key = std::make_pair(ctx.chain, inner.layer0);
    auto found = chainIndex_.find(key);
    if (found == chainIndex_.end()) {
        scene_->chains.push_back(LayerChain{ctx.chain, inner.layer0});
        found = chainIndex_.emplace(key, int32_t(scene_->chains.size() - 1)).first;
    }
    inner.chain = found->second;
    return inner;
}

namespace {

// The part of a polyline from vertex `i` to the next: straight, or the arc of the
// bulge at vertex `i`, c + r (cos t, sin t) for t from t0 to t1.
struct PolylineSegment {
    // References into the polyline's own vertices, so a segment must not outlive it.
    const Vertex& from;
    const Vertex& to;
    bool arc = false;
    Vec2 c;
    double r = 0, t0 = 0, t1 = 0;
};

PolylineSegment segmentOf(const PolylineE& polyline, size_t i) {
    // The index wraps, so the last vertex of a closed polyline leads back to the first.
    PolylineSegment segment{polyline.v[i], polyline.v[(i + 1) % polyline.v.size()], false, {}, 0, 0, 0};
    double bulge = segment.from.bulge;
    // The conditions that bulgeArc needs: it divides by the bulge and by the length of the chord.
    // A segment that fails them is straight.
    if (std::fabs(bulge) > 1e-9 && std::isfinite(bulge) && (segment.to.p - segment.from.p).length() > 0) {
        segment.arc = true;
        bulgeArc(segment.from.p, segment.to.p, bulge, segment.c, segment.r, segment.t0, segment.t1);
    }
    return segment;
}

// Some vertex gives a width of its own other than the polyline's.
bool hasTaperedSegments(const PolylineE& polyline) {
    // A negative width means that the vertex gives none. Widths that merely repeat the polyline's
    // own do not count, so such a polyline stays a single path.
    return std::any_of(polyline.v.begin(), polyline.v.end(), [&](const Vertex& v) {
        return (v.startWidth >= 0 && v.startWidth != polyline.width) ||
               (v.endWidth >= 0 && v.endWidth != polyline.width);
    });
}

} // namespace

void SceneBuilder::add(const Entity& e, const PolylineE& polyline, const Context& ctx) {
    if (polyline.v.empty())
        return;
    Affine m = polyline.world ? ctx.m : ctx.m * ocsToWorld(e.common.extrusion);
    Item it = styleOf(e, ctx, m.meanScale());
    // The order of the cases matters: a mesh is drawn by its edges whatever its vertex widths, and
    // from the second case on there are at least two vertices, so size() - 1 segments is at least
    // one.
    if (!polyline.edges.empty()) {
        addMeshEdges(polyline, m, it);
    } else if (polyline.v.size() == 1) {
        it.kind = Item::Point;
        beginPath(it);
        moveTo(m.apply(polyline.v[0].p));
        endPath(it);
    } else if (!hasTaperedSegments(polyline)) {
        addUniformPolyline(polyline, m, it);
    } else {
        size_t segments = polyline.closed ? polyline.v.size() : polyline.v.size() - 1;
        for (size_t i = 0; i < segments; ++i)
            addTaperedSegment(polyline, i, m, it);
    }
}

// Polyface and polygon meshes: their edges.
void SceneBuilder::addMeshEdges(const PolylineE& polyline, const Affine& m, Item it) {
    beginPath(it);
    // Edges are pairs of vertex indexes, used without a range check, so they must be valid when
    // they arrive. Each is a sub-path of the same item.
    for (auto [from, to] : polyline.edges) {
        moveTo(m.apply(polyline.v[size_t(from)].p));
        lineTo(m.apply(polyline.v[size_t(to)].p));
    }
    endPath(it);
}

// One path, of the polyline's constant width where it has one.
void SceneBuilder::addUniformPolyline(const PolylineE& polyline, const Affine& m, Item it) {
    // Scaled by the mean scale, since a stroke has one width in all directions. Left at 0, the
    // lineweight applies.
    if (polyline.width > 0)
        it.widthUnits = float(polyline.width * m.meanScale());
    beginPath(it);
    moveTo(m.apply(polyline.v[0].p));
    size_t segments = polyline.closed ? polyline.v.size() : polyline.v.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        PolylineSegment segment = segmentOf(polyline, i);
        // The radius along both axes, transformed as vectors, gives the arc's u and v; the angles
        // stay those of the polyline's own coordinates.
        if (segment.arc)
            arcTo(m.apply(segment.c), m.applyVector({segment.r, 0}), m.applyVector({0, segment.r}), segment.t0,
                  segment.t1);
        else
            lineTo(m.apply(segment.to.p));
    }
    endPath(it);
}

// A segment of its own widths: a straight one as a filled quadrilateral, an arc (or one
// without width) stroked at its mean width.
void SceneBuilder::addTaperedSegment(const PolylineE& polyline, size_t i, const Affine& m, Item it) {
    PolylineSegment segment = segmentOf(polyline, i);
    const Vertex& a = segment.from;
    const Vertex& b = segment.to;
    // Both widths come from the vertex the segment starts at: its start width here and its end
    // width at the next vertex. Where one is not given, the polyline's width stands in.
    double w0 = a.startWidth >= 0 ? a.startWidth : polyline.width;
    double w1 = a.endWidth >= 0 ? a.endWidth : polyline.width;
    if (segment.arc || (w0 <= 0 && w1 <= 0)) {
        // Widths 1 and 3 give a stroke of 2. Without any width this is 0, which leaves the
        // lineweight in charge.
        it.widthUnits = float((w0 + w1) / 2 * m.meanScale());
        beginPath(it);
        moveTo(m.apply(a.p));
        if (segment.arc)
            arcTo(m.apply(segment.c), m.applyVector({segment.r, 0}), m.applyVector({0, segment.r}), segment.t0,
                  segment.t1);
        else
            lineTo(m.apply(b.p));
        endPath(it);
        return;
    }
    Vec2 along = b.p - a.p;
    double len = along.length();
    // Two equal points give no direction for the normal, and nothing to fill.
    if (len == 0)
        return;
    Vec2 normal{-along.y / len, along.x / len};
    it.kind = Item::Fill;
    beginPath(it);
    // Round the outline, so that the sides do not cross. From (0, 0) to (10, 0) with widths 2 and
    // 4 the corners are (0, 1), (10, 2), (10, -2) and (0, -1).
    moveTo(m.apply(a.p + normal * (w0 / 2)));
    lineTo(m.apply(b.p + normal * (w1 / 2)));
    lineTo(m.apply(b.p - normal * (w1 / 2)));
    lineTo(m.apply(a.p - normal * (w0 / 2)));
    endPath(it);
}

void SceneBuilder::add(const Entity& e, const HatchE& h, const Context& ctx) {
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
        // A hatch that is neither solid nor has pattern lines draws nothing.
        if (!h.solid)
            return;
        it.kind = Item::Fill;
        beginPath(it);
        // All rings go into one fill, so that inner rings can be left out as holes; filled one by
        // one, the islands would be painted over.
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
        // The second call takes the solid branch, so this recurses once at most. The paths are
        // copied and the style still comes from `e`.
        solid.solid = true;
        solid.paths = h.paths;
        add(e, solid, ctx);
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
    // Fewer than three points enclose nothing.
    if (outline.size() < 3)
        return;
    Item it = styleOf(e, ctx, m.meanScale());
    it.kind = Item::Fill;
    it.linetype = -1;
    // A negative rgb keeps the entity's own colour.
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
    // The entity is drawn the usual way into a scratch scene, so any kind that add can stroke or
    // fill can clip, and neither its items nor its bounds reach the sheet.
    Scene scratch;
    Scene* saved = scene_;
    scene_ = &scratch;
    ignoreVisibility_ = true;
    try {
        addEntity(e, ctx);
    } catch (...) {
        // Put back before the exception goes on, as `scratch` is about to be destroyed. The flag
        // can simply be cleared because outlineOf does not nest: viewports return early inside
        // blocks and are refused as boundaries.
        scene_ = saved;
        ignoreVisibility_ = false;
        throw;
    }
    scene_ = saved;
    ignoreVisibility_ = false;
    std::vector<std::vector<Vec2>> rings;
    // Text, points, pictures and construction lines have no outline to clip by.
    for (const Item& it : scratch.items) {
        if (it.kind != Item::Stroke && it.kind != Item::Fill)
            continue;
        appendFlattened(scratch.segs, it, rings);
    }
    rings.erase(std::remove_if(rings.begin(), rings.end(), [](const auto& r) { return r.size() < 3; }), rings.end());
    return rings;
}

void SceneBuilder::add(const Entity& /*e*/, const ViewportE& viewport, const Context& ctx) {
    // Viewports count on a paper sheet's top level alone. The one with id 1 is the sheet's own
    // view, not a window on the model. Testing the sizes with !(x > 0) catches NaN too, and
    // viewHeight is divided by below.
    if (!model_ || ctx.depth > 0 || viewport.id == 1 || viewport.status == 0 || !(viewport.width > 0) ||
        !(viewport.height > 0) || !(viewport.viewHeight > 0) || scene_->viewports.size() >= kMaxViewports)
        return;
    if (!viewport.topView) {
        skip("VIEWPORT"); // a view from another direction than the top is not drawn
        return;
    }
    ViewportRef vp;
    vp.centre = viewport.centre;
    vp.width = viewport.width;
    vp.height = viewport.height;
    // A viewport 100 units high that shows 5000 model units has scale 0.02, that is 1:50.
    vp.scale = viewport.height / viewport.viewHeight;
    // The view centre is in display coordinates: the model turned by the twist about
    // the view target.
    vp.modelToPaper = Affine::translate(viewport.centre.x, viewport.centre.y) * Affine::scale(vp.scale, vp.scale) *
                      Affine::translate(-viewport.viewCentre.x, -viewport.viewCentre.y) *
                      Affine::rotate(viewport.twistDeg * kDegToRad) *
                      Affine::translate(-viewport.target.x, -viewport.target.y);
    vp.frozenLayers = viewport.frozenLayers;
    constexpr int32_t kNonRectangularClipping = 0x10000;
    if ((viewport.flags & kNonRectangularClipping) && !viewport.clipBoundary.empty()) {
        // Another viewport (or an insert) never clips: viewports naming each other would
        // outline each other without end.
        if (byHandle_.empty() && sheetEntities_)
            for (const Entity* other : *sheetEntities_)
                if (!other->common.handle.empty())
                    byHandle_.emplace(other->common.handle, other);
        // A boundary that is not found or is refused leaves clip empty, and the plain frame is
        // used.
        auto boundary = byHandle_.find(viewport.clipBoundary);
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
        frame.add(Vec2{viewport.centre.x - viewport.width / 2, viewport.centre.y - viewport.height / 2});
        frame.add(Vec2{viewport.centre.x + viewport.width / 2, viewport.centre.y + viewport.height / 2});
    } else {
        for (const auto& ring : vp.clip)
            for (Vec2 p : ring)
                frame.add(p);
    }
    if (!model_->bounds.empty()) {
        Bounds shown;
        const Bounds& mb = model_->bounds;
        // All four corners are mapped, since a twist turns the model's box and two opposite
        // corners would no longer span it.
        for (Vec2 p : {Vec2{mb.minX, mb.minY}, Vec2{mb.maxX, mb.minY}, Vec2{mb.maxX, mb.maxY}, Vec2{mb.minX, mb.maxY}})
            shown.add(vp.modelToPaper.apply(p));
        Bounds cut;
        // The overlap of both boxes: a model shown from x = 0 to 300 in a frame from 100 to 400
        // counts from 100 to 300. Blank parts of the viewport thus do not widen the sheet.
        cut.minX = std::max(shown.minX, frame.minX);
        cut.minY = std::max(shown.minY, frame.minY);
        cut.maxX = std::min(shown.maxX, frame.maxX);
        cut.maxY = std::min(shown.maxY, frame.maxY);
        scene_->bounds.add(cut);
    }
    scene_->viewports.push_back(std::move(vp));
    scene_->items.push_back(it);
}

void SceneBuilder::add(const Entity& e, const ImageE& image, const Context& ctx) {
    Affine m = ctx.m * ocsToWorld(e.common.extrusion);
    const RasterPlacement& pl = image.place;
    ImageRef ref;
    auto found = pictureOfImageDef_.find(image.imageDef);
    // Bit 1 of `display` says whether the picture is shown. A picture switched off keeps its frame
    // but is not counted as skipped, unlike one whose file is missing.
    ref.picture = found == pictureOfImageDef_.end() || !(image.display & 1) ? -1 : found->second;
    if (found == pictureOfImageDef_.end() || found->second < 0)
        skip("IMAGE"); // its file is missing or unreadable: the frame stands for it
    // Pixels (x right, y down, the top-left corner at 0, 0) to the entity's coordinates.
    Affine pixelToLocal{
        pl.u.x, pl.u.y, -pl.v.x, -pl.v.y, pl.insert.x + pl.v.x * pl.pixels.y, pl.insert.y + pl.v.y * pl.pixels.y};
    ref.pixelToSheet = m * pixelToLocal;
    for (Vec2 p : pl.outline())
        ref.outline.push_back(m.apply(p));
    // A missing picture shows its frame even where the drawing turns frames off, so that its place
    // can be seen.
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

namespace {

// A multiline's MLINESTYLE, by handle, else by name; without one it is drawn as the
// standard one: two lines 1 apart.
const MLineStyle& mlineStyleOf(const Document& doc, const MLineE& mline) {
    // Static because a reference to it is returned. The result has at least one element in every
    // case, which MLineShape relies on when it takes the first and the last.
    static const MLineStyle kStandard{"STANDARD", 0, kColorByLayer, {{0.5}, {-0.5}}};
    const MLineStyle* style = nullptr;
    auto byHandle = doc.mlineStyleByHandle.find(mline.style);
    auto byName = doc.mlineStyleByName.find(mline.styleName.empty() ? "STANDARD" : mline.styleName);
    if (byHandle != doc.mlineStyleByHandle.end())
        style = &doc.mlineStyles[byHandle->second];
    else if (byName != doc.mlineStyleByName.end())
        style = &doc.mlineStyles[byName->second];
    return style && !style->elements.empty() ? *style : kStandard;
}

} // namespace

// Where a multiline's elements meet its vertices.
struct SceneBuilder::MLineShape {
    // References to the entity and its style, both of which must outlive the shape.
    const MLineE& mline;
    const MLineStyle& style;
    double shift; // from the style's zero line to the justification line

    // Justification 0 puts the first element on the given line, 2 the last, anything else the zero
    // line. For offsets 0.5 and -0.5, justification 0 shifts by -0.5 and gives 0 and -1;
    // justification 2 gives 1 and 0. The scale is applied after the shift.
    MLineShape(const MLineE& mline, const MLineStyle& style)
        : mline(mline), style(style), shift(mline.justification == 0   ? -style.elements.front().offset
                                            : mline.justification == 2 ? -style.elements.back().offset
                                                                       : 0) {}

    // Where element k meets vertex i: along the miter by the file's own parameter, else
    // by the style's offset (scaled, and measured from the justification line).
    Vec2 pointAt(size_t i, size_t k) const {
        const MLineVertex& v = mline.v[i];
        if (k < v.params.size() && !v.params[k].empty())
            return v.p + v.miter * v.params[k][0];
        return v.p + v.miter * ((style.elements[k].offset + shift) * mline.scale);
    }
    // Where the outermost element meets vertex i: of the lowest offset, or of the highest.
    Vec2 outer(size_t i, bool lowest) const {
        // Searched by offset, as the elements need not be sorted; of equal offsets the first is
        // taken.
        double best = lowest ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        size_t at = 0;
        for (size_t k = 0; k < style.elements.size(); ++k) {
            double offset = style.elements[k].offset;
            if (lowest ? offset < best : offset > best) {
                best = offset;
                at = k;
            }
        }
        return pointAt(i, at);
    }
    // Flag 2 marks a closed multiline, which has one segment more, from the last vertex to the
    // first.
    size_t segments() const { return (mline.flags & 2) ? mline.v.size() : mline.v.size() - 1; }
};

void SceneBuilder::add(const Entity& e, const MLineE& ml, const Context& ctx) {
    const size_t n = ml.v.size();
    if (n < 2)
        return;
    const MLineShape shape(ml, mlineStyleOf(doc_, ml));
    const MLineStyle& style = shape.style;
    // From here on the parts are in the multiline's own coordinates, and `inner` carries its
    // layer, colour and transform to them.
    Context inner = blockContext(e, ctx.m * ocsToWorld(e.common.extrusion), ctx);
    Entity part = partOf(e);
    part.common.layer = 0;
    if (style.flags & 1) { // filled between the outermost elements
        // The fill comes first so that the element lines lie on top of it. The ring runs along the
        // lowest offset to the end and back along the highest, giving 2 n points in an order that
        // does not cross itself at the ends.
        std::vector<Vec2> ring;
        for (size_t i = 0; i < n; ++i)
            ring.push_back(shape.outer(i, true));
        for (size_t i = n; i-- > 0;)
            ring.push_back(shape.outer(i, false));
        Entity fill = part;
        fill.common.color = style.fillColor;
        addFill(fill, ring, inner.m, inner);
    }
    for (size_t k = 0; k < style.elements.size(); ++k)
        addMLineElement(part, shape, k, inner);
    if (ml.flags & 2)
        return; // closed
    // Caps join the outermost elements at the ends: square (flags 16, 256) or round
    // (64, 1024), unless the multiline suppresses them (4, 8).
    if (!(ml.flags & 4))
        addMLineCap(part, shape, 0, style.flags & 16, style.flags & 64, unit(ml.v[0].p - ml.v[1].p), inner);
    if (!(ml.flags & 8))
        addMLineCap(part, shape, n - 1, style.flags & 256, style.flags & 1024, unit(ml.v[n - 1].p - ml.v[n - 2].p),
                    inner);
}

// Element k along every segment, cut into dashes where the file gives break lengths.
void SceneBuilder::addMLineElement(const Entity& part, const MLineShape& shape, size_t element, const Context& inner) {
    const MLineE& ml = shape.mline;
    Entity line = part;
    line.common.color = shape.style.elements[element].color;
    line.common.trueColor = shape.style.elements[element].trueColor;
    line.common.linetype = shape.style.elements[element].linetype;
    for (size_t i = 0; i < shape.segments(); ++i) {
        Vec2 a = shape.pointAt(i, element), b = shape.pointAt((i + 1) % ml.v.size(), element);
        const MLineVertex& v = ml.v[i];
        const std::vector<double>* params = element < v.params.size() ? &v.params[element] : nullptr;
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

void SceneBuilder::addMLineCap(const Entity& part, const MLineShape& shape, size_t vertex, bool square, bool round,
                               Vec2 outward, const Context& inner) {
    Entity cap = part;
    Vec2 a = shape.outer(vertex, true), b = shape.outer(vertex, false);
    // Square and round are separate flags, and a cap may have both.
    if (square) {
        cap.data = LineE{a, b};
        addEntity(cap, inner);
    }
    if (round && (b - a).length() > 0) {
        Vec2 c = (a + b) * 0.5;
        double r = (b - a).length() / 2;
        double from = std::atan2(a.y - c.y, a.x - c.x) * 180 / kPi;
        double to = from + 180;
        // Half a circle from a counterclockwise to b, unless that would bulge into the multiline.
        // With a = (0, -1), b = (0, 1) and outward (1, 0) the cross product is -2, and -90 to 90
        // passes through (1, 0) as wanted. With outward (-1, 0) it is 2, and the swap gives 90 to
        // -90, which add turns into 90 to 270.
        if (cross(b - a, outward) > 0)
            std::swap(from, to);
        cap.data = ArcE{c, r, from, to};
        addEntity(cap, inner);
    }
}

// `dir` is a unit vector from the tip back along the leader, the opposite of where the arrow
// points. An arrow without a block of its own becomes a plain triangle.
void SceneBuilder::addArrow(const Entity& like, const std::string& blockRecord, Vec2 tip, Vec2 dir, double size,
                            const Context& ctx) {
    if (!(size > 0))
        return;
    std::string name = blockRecord.empty() || blockRecord == "0" ? std::string() : blockNameOf(blockRecord);
    Entity arrow = like;
    if (!name.empty() && doc_.blockIndex.contains(name)) {
        // Arrow blocks point along +x with their tip at the origin.
        InsertE ins;
        ins.block = name;
        ins.p = tip;
        ins.sx = ins.sy = size;
        // Turned by the direction of -dir for that reason: a leader that leaves its tip towards +x
        // needs the block turned by half a turn.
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
    // Two corners in one place make the quadrilateral a triangle, with the same proportions as the
    // head of a LEADER.
    q.p[2] = q.p[3] = back - n * (size / 6);
    // The corners are already in the context's coordinates, and the default extrusion keeps
    // ocsToWorld from turning them.
    arrow.common.extrusion = {0, 0, 1};
    arrow.data = q;
    addEntity(arrow, ctx);
}

void SceneBuilder::add(const Entity& e, const MLeaderE& ml, const Context& ctx) {
    // Also refuses a NaN scale.
    if (!(std::fabs(ml.scale) > 1e-9))
        return; // scaled down to nothing
    Context inner = blockContext(e, ctx.m, ctx);
    Entity part = partOf(e);
    // Text comes before a block when both are set; the leader lines follow either.
    if (ml.hasText && !ml.text.text.empty()) {
        Entity text = part;
        applyRawColor(ml.textColor, text.common);
        MTextE t = ml.text;
        auto style = doc_.styleByHandle.find(ml.textStyle);
        // An unknown style handle gives -1, for which styleAt falls back to STANDARD.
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
            // The file gives this angle in radians, while InsertE takes degrees.
            ins.rotationDeg = ml.blockRotation * 180 / kPi;
            block.data = std::move(ins);
            addEntity(block, inner);
        }
    }
    // Type 0 has no visible leader, so only the content is drawn.
    if (ml.leaderType == 0)
        return;
    Entity leader = part;
    applyRawColor(ml.leaderColor, leader.common);
    auto linetype = doc_.linetypeByHandle.find(ml.leaderLinetype);
    // With an unknown handle the linetype stays by block, as partOf set it.
    if (linetype != doc_.linetypeByHandle.end())
        leader.common.linetype = linetype->second;
    leader.common.lineweight = ml.leaderLineweight;
    for (const MLeaderBranch& branch : ml.branches)
        for (const MLeaderLine& line : branch.lines)
            addLeaderLine(leader, ml, branch, line, inner);
}

// A leader line: through its vertices to the content (on along the dogleg where there
// is one), its arrowhead at the first vertex.
void SceneBuilder::addLeaderLine(const Entity& leader, const MLeaderE& ml, const MLeaderBranch& branch,
                                 const MLeaderLine& line, const Context& inner) {
    std::vector<Vec2> v = line.v;
    // With a dogleg of length 2 along +x from (10, 5), a straight leader ends with (10, 5), (12,
    // 5). A spline (type 2) goes straight to (12, 5), since the corner as a fit point would bend
    // the curve.
    if (branch.horizontal) {
        if (ml.dogleg && ml.leaderType != 2)
            v.push_back(branch.last);
        v.push_back(branch.last + unit(branch.doglegDir) * branch.doglegLength);
    } else {
        v.push_back(branch.last);
    }
    if (v.size() < 2)
        return;
    Entity stroke = leader;
    // A raw colour of 0 or by block keeps the colour the multileader gave its lines.
    if (line.rawColor != 0 && uint32_t(line.rawColor) >> 24 != 0xC1)
        applyRawColor(line.rawColor, stroke.common);
    std::string arrowBlock = ml.arrowBlock;
    // An arrowhead given for this line by its index replaces the common one; a later match wins
    // over an earlier.
    for (const auto& [index, handle] : ml.arrowByLine)
        if (index == line.index)
            arrowBlock = handle;
    Vec2 dir = unit(v[1] - v[0]);
    double size = ml.arrowSize;
    // Before the line is shortened, since the arrow needs the original first vertex as its tip.
    addArrow(stroke, arrowBlock, v[0], dir, size, inner);
    std::string arrowName = arrowBlock.empty() ? std::string() : blockNameOf(arrowBlock);
    // The line starts at the base of the arrowhead, so that it does not show through or past the
    // tip: with size 2 and a first segment from (0, 0) to (10, 0) it starts at (2, 0). A first
    // segment no longer than the arrow is left whole, as cutting it would turn it round.
    if (!arrowAtOrigin(arrowName) && (v[1] - v[0]).length() > size)
        v[0] = v[0] + dir * size;
    if (ml.leaderType == 2) {
        SplineE spline;
        spline.fit = v;
        stroke.data = std::move(spline);
    } else {
        PolylineE polyline;
        for (Vec2 p : v)
            polyline.v.push_back(Vertex{p});
        stroke.data = std::move(polyline);
    }
    addEntity(stroke, inner);
}

void SceneBuilder::add(const Entity& e, const TableE& t, const Context& ctx) {
    double rotation = std::atan2(t.dir.y, t.dir.x);
    Affine place = ctx.m * Affine::translate(t.p.x, t.p.y) * Affine::rotate(rotation);
    // The table's block holds its finished picture and is preferred; the grid is made up from the
    // row and column sizes when that block is absent.
    if (!t.block.empty() && doc_.blockIndex.contains(upperName(t.block))) {
        addBlock(e, t.block, place, ctx);
        return;
    }
    if (t.rowHeights.empty() || t.columnWidths.empty()) {
        skip("ACAD_TABLE");
        return;
    }
    addTableGrid(e, t, blockContext(e, place, ctx));
}

// A table without its block: the grid of its rows and columns, from the top-left corner
// down, and each cell's text at its top left.
void SceneBuilder::addTableGrid(const Entity& e, const TableE& t, const Context& inner) {
    Entity part = partOf(e);
    double width = 0, height = 0;
    for (double w : t.columnWidths)
        width += w;
    for (double h : t.rowHeights)
        height += h;
    double y = 0;
    // One line more than there are rows, to close the bottom; the columns do the same. Rows run
    // down from the insertion point, so y is negated.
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
    const size_t columns = t.columnWidths.size();
    y = 0;
    for (size_t r = 0; r < t.rowHeights.size(); ++r) {
        x = 0;
        for (size_t c = 0; c < columns; ++c) {
            // Cells are stored row by row: with 4 columns, row 2 and column 1 are cell 9. The list
            // may be shorter than the grid, and the cells beyond it stay blank.
            size_t i = r * columns + c;
            if (i < t.cells.size() && !t.cells[i].empty()) {
                MTextE cell;
                cell.text = t.cells[i];
                // Without a text height, 0.3 of the row: a row of 10 gives height 3 and a margin
                // of 1.5, and a column of 40 leaves 37 for the text to wrap in.
                cell.height = t.textHeight > 0 ? t.textHeight : t.rowHeights[r] * 0.3;
                double margin = cell.height * 0.5;
                cell.p = {x + margin, -y - margin};
                cell.width = std::max(0.0, t.columnWidths[c] - 2 * margin);
                part.data = std::move(cell);
                addEntity(part, inner);
            }
            x += t.columnWidths[c];
        }
        y += t.rowHeights[r];
    }
}

// The shapes of SHX files are not read: a square of the shape's size, from its insertion
// point, marks where it is, and the shape is counted as skipped.
void SceneBuilder::add(const Entity& e, const ShapeE& sh, const Context& ctx) {
    // Counted before the size is tested, so a shape too small to mark is still reported.
    skip("SHAPE");
    if (!(sh.size > 0))
        return;
    // The size goes into the transform, so the path below is the unit square: size 2 with width
    // factor 1.5 gives a box 3 wide and 2 high, its lower left corner on the insertion point.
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
