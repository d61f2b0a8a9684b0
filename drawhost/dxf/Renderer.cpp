#include "drawhost/dxf/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawhost::dxf {

namespace {

// cairo's fixed-point coordinates overflow far outside the surface; nothing drawn
// there is visible, so far-away points are pulled in.
constexpr double kCoordLimit = 4.0e6;
constexpr double kArcTolerancePx = 0.25;

double clampCoord(double v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

void setColor(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

struct PathStats {
    bool tiny = true; // every sub-path shorter than a pixel
};

// How one pass over a scene draws: all of it (a sheet), or the model seen through a
// viewport, with the layers frozen there left out and dashes at their paper length.
struct Pass {
    std::vector<char> hiddenLayer; // by layer index; empty: none hidden
    std::vector<char> hiddenChain; // by Scene::chains index
    double dashFactor = 1;
    // Leave out what lies wholly outside the clip: a viewport shows a part of the model,
    // while a sheet is fitted to what it draws, so there it would only cost time.
    bool cull = false;

    bool hides(const Item& it) const {
        if (hiddenLayer.empty())
            return false;
        return (size_t(it.layer) < hiddenLayer.size() && hiddenLayer[size_t(it.layer)]) ||
               (size_t(it.chain) < hiddenChain.size() && hiddenChain[size_t(it.chain)]);
    }
};

// A viewport's pass: an insert on a frozen layer hides its whole content, so a chain is
// hidden when its own layer or any layer of the chains around it is.
Pass viewportPass(const ViewportRef& vp, const Scene& model, bool psLtScale) {
    Pass pass;
    pass.cull = true;
    if (psLtScale && vp.scale > 0 && std::isfinite(vp.scale))
        pass.dashFactor = 1 / vp.scale;
    if (vp.frozenLayers.empty())
        return pass;
    int32_t most = *std::max_element(vp.frozenLayers.begin(), vp.frozenLayers.end());
    pass.hiddenLayer.assign(size_t(std::max(most, 0)) + 1, 0);
    for (int32_t l : vp.frozenLayers)
        if (l >= 0)
            pass.hiddenLayer[size_t(l)] = 1;
    pass.hiddenChain.assign(model.chains.size(), 0);
    for (size_t c = 1; c < model.chains.size(); ++c) {
        const LayerChain& link = model.chains[c];
        bool own =
            link.layer >= 0 && size_t(link.layer) < pass.hiddenLayer.size() && pass.hiddenLayer[size_t(link.layer)];
        pass.hiddenChain[c] = char(own || (size_t(link.parent) < c && pass.hiddenChain[size_t(link.parent)]));
    }
    return pass;
}

void buildPath(cairo_t* cr, const Scene& scene, const Item& it, const Affine& m, PathStats& stats) {
    Vec2 start, last;
    double extent = 0;
    for (uint32_t i = it.first; i < it.first + it.count; ++i) {
        const Seg& s = scene.segs[i];
        if (s.kind == Seg::Move) {
            Vec2 p = m.apply(s.p);
            cairo_move_to(cr, clampCoord(p.x), clampCoord(p.y));
            start = last = p;
        } else if (s.kind == Seg::Line) {
            Vec2 p = m.apply(s.p);
            cairo_line_to(cr, clampCoord(p.x), clampCoord(p.y));
            extent = std::max(extent, std::max(std::fabs(p.x - start.x), std::fabs(p.y - start.y)));
            last = p;
        } else {
            Vec2 c = m.apply(s.c), u = m.applyVector(s.u), v = m.applyVector(s.v);
            double r = std::max(u.length(), v.length());
            int n = 1;
            if (r > kArcTolerancePx) {
                double step = 2 * std::acos(1 - kArcTolerancePx / r);
                n = int(std::ceil(std::fabs(s.t1 - s.t0) / std::max(step, 1e-4)));
                n = std::clamp(n, 1, 8192);
            }
            for (int k = 1; k <= n; ++k) {
                double t = s.t0 + (s.t1 - s.t0) * k / n;
                Vec2 p = c + u * std::cos(t) + v * std::sin(t);
                cairo_line_to(cr, clampCoord(p.x), clampCoord(p.y));
                extent = std::max(extent, std::max(std::fabs(p.x - start.x), std::fabs(p.y - start.y)));
            }
            last = c + u * std::cos(s.t1) + v * std::sin(s.t1);
        }
    }
    (void)last;
    stats.tiny = extent < 1;
}

void dotsFor(cairo_t* cr, const Scene& scene, const Item& it, const Affine& m) {
    // Sub-paths shorter than a pixel (dots of patterns, zero-length lines) show as one pixel.
    for (uint32_t i = it.first; i < it.first + it.count; ++i) {
        const Seg& s = scene.segs[i];
        if (s.kind != Seg::Move)
            continue;
        Vec2 p = m.apply(s.p);
        if (std::fabs(p.x) > kCoordLimit || std::fabs(p.y) > kCoordLimit)
            continue;
        cairo_rectangle(cr, std::floor(p.x), std::floor(p.y), 1, 1);
    }
    cairo_fill(cr);
}

void drawStroke(cairo_t* cr, const Scene& scene, const SceneSet& set, const Item& it, const Affine& m, double pxPerMm,
                double dashFactor) {
    double scale = m.meanScale();
    double width =
        it.widthUnits > 0 ? std::max(1.0, it.widthUnits * scale) : lineweightPixels(it.lineweightMm, pxPerMm);
    PathStats stats;
    buildPath(cr, scene, it, m, stats);
    setColor(cr, it.rgb);
    if (stats.tiny) {
        cairo_new_path(cr);
        dotsFor(cr, scene, it, m);
        return;
    }
    cairo_set_line_width(cr, width);
    // Thin lines cover the pixels of both end points; wide ones end square at them.
    cairo_set_line_cap(cr, width <= 1.5 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    bool dashed = false;
    if (it.linetype >= 0 && size_t(it.linetype) < set.dashes.size() && !set.dashes[size_t(it.linetype)].empty()) {
        const auto& pattern = set.dashes[size_t(it.linetype)];
        double k = it.dashScale * scale * dashFactor;
        double total = 0;
        double px[64];
        size_t n = std::min<size_t>(pattern.size(), 64);
        for (size_t i = 0; i < n; ++i) {
            px[i] = pattern[i] * k;
            // Aliased dots need a pixel to show; gaps need one to be seen.
            if (px[i] < 1)
                px[i] = 1;
            total += px[i];
        }
        // A pattern that repeats within a few pixels reads as a continuous line.
        if (total >= 4 && std::isfinite(total)) {
            cairo_set_dash(cr, px, int(n), 0);
            dashed = true;
        }
    }
    cairo_stroke(cr);
    if (dashed)
        cairo_set_dash(cr, nullptr, 0, 0);
}

void drawFill(cairo_t* cr, const Scene& scene, const Item& it, const Affine& m) {
    PathStats stats;
    buildPath(cr, scene, it, m, stats);
    setColor(cr, it.rgb);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // A fill thinner than a pixel still shows, as its outline.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawText(cairo_t* cr, const Scene& scene, const FontSet& fonts, const Item& it, const Affine& m, int w, int h) {
    const TextRun& run = scene.texts[it.first];
    const Font& font = fonts.face(run.face);
    Affine g = m * run.glyphToSheet;
    // Glyphs below a pixel or far beyond the surface draw nothing useful.
    double size = std::sqrt(std::fabs(g.a * g.d - g.b * g.c));
    if (!(size >= 0.5) || size > 4.0 * (w + h) + 1000)
        return;
    Vec2 o = g.apply({0, 0});
    if (std::fabs(o.x) > kCoordLimit || std::fabs(o.y) > kCoordLimit)
        return;
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, g.a, g.b, g.c, g.d, g.e, g.f);
    if (cairo_matrix_invert(&cm) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_matrix_init(&cm, g.a, g.b, g.c, g.d, g.e, g.f);
    cairo_save(cr);
    cairo_transform(cr, &cm); // on top of the band's own offset
    cairo_set_font_face(cr, font.face());
    cairo_set_font_options(cr, font.options());
    cairo_set_font_size(cr, 1);
    setColor(cr, it.rgb);
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, run.utf8.c_str());
    cairo_restore(cr);
}

void drawXLine(cairo_t* cr, const Scene& scene, const Item& it, const Affine& m, double pxPerMm, int w, int h) {
    Vec2 base = m.apply(scene.segs[it.first].p);
    Vec2 dir = m.applyVector(scene.segs[it.first + 1].p);
    double len = dir.length();
    if (!(len > 0))
        return;
    dir = dir * (1 / len);
    // Clip the infinite line to the surface (Liang-Barsky on [-2, w+2] x [-2, h+2]).
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    double t0 = it.kind == Item::Ray ? 0 : -kEndless, t1 = kEndless;
    auto clip = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return true;
    };
    if (!clip(-dir.x, base.x + 2) || !clip(dir.x, w + 2 - base.x) || !clip(-dir.y, base.y + 2) ||
        !clip(dir.y, h + 2 - base.y) || !(t0 < t1))
        return;
    Vec2 a = base + dir * t0, b = base + dir * t1;
    setColor(cr, it.rgb);
    cairo_set_line_width(cr, lineweightPixels(it.lineweightMm, pxPerMm));
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void drawPoint(cairo_t* cr, const Scene& scene, const SceneSet& set, const Item& it, const Affine& m, int h) {
    Vec2 p = m.apply(scene.segs[it.first].p);
    if (std::fabs(p.x) > kCoordLimit || std::fabs(p.y) > kCoordLimit)
        return;
    setColor(cr, it.rgb);
    int mode = set.pdMode;
    double size =
        set.pdSize > 0 ? set.pdSize * m.meanScale() : h * (set.pdSize == 0 ? 0.05 : std::fabs(set.pdSize) / 100);
    double r = size / 2;
    int shape = mode & 7;
    if (shape == 0 || r < 1) {
        if (shape != 1 || r < 1) {
            cairo_rectangle(cr, std::floor(p.x), std::floor(p.y), 1, 1);
            cairo_fill(cr);
        }
        if (r < 1)
            return;
    }
    cairo_set_line_width(cr, 1);
    if (shape == 2) {
        cairo_move_to(cr, p.x - r, p.y);
        cairo_line_to(cr, p.x + r, p.y);
        cairo_move_to(cr, p.x, p.y - r);
        cairo_line_to(cr, p.x, p.y + r);
    } else if (shape == 3) {
        cairo_move_to(cr, p.x - r, p.y - r);
        cairo_line_to(cr, p.x + r, p.y + r);
        cairo_move_to(cr, p.x - r, p.y + r);
        cairo_line_to(cr, p.x + r, p.y - r);
    } else if (shape == 4) {
        cairo_move_to(cr, p.x, p.y);
        cairo_line_to(cr, p.x, p.y - r);
    }
    if (mode & 32) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, p.x, p.y, r, 0, 2 * kPi);
    }
    if (mode & 64)
        cairo_rectangle(cr, p.x - r, p.y - r, 2 * r, 2 * r);
    cairo_stroke(cr);
}

void pathOf(cairo_t* cr, const std::vector<Vec2>& ring, const Affine& m) {
    for (size_t k = 0; k < ring.size(); ++k) {
        Vec2 p = m.apply(ring[k]);
        if (k == 0)
            cairo_move_to(cr, clampCoord(p.x), clampCoord(p.y));
        else
            cairo_line_to(cr, clampCoord(p.x), clampCoord(p.y));
    }
    cairo_close_path(cr);
}

// A picture: its pixels nearest-neighbour (aliased and the same on every run) inside
// its outline, then the frame.
void drawImage(cairo_t* cr, const Scene& scene, const SceneSet& set, const Item& it, const Affine& m) {
    const ImageRef& img = scene.images[it.first];
    const Picture* pic = img.picture >= 0 && size_t(img.picture) < set.pictures.size()
                             ? set.pictures[size_t(img.picture)].get()
                             : nullptr;
    if (pic && pic->width > 0 && pic->height > 0) {
        Affine toPixels = m * img.pixelToSheet;
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, toPixels.a, toPixels.b, toPixels.c, toPixels.d, toPixels.e, toPixels.f);
        if (cairo_matrix_invert(&cm) == CAIRO_STATUS_SUCCESS) {
            // cairo takes a source surface's pixels without const, and only reads them.
            cairo_surface_t* src = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(
                    const_cast<uint32_t*>(pic->argb.data())), // NOLINT(cppcoreguidelines-pro-type-const-cast)
                CAIRO_FORMAT_ARGB32, pic->width, pic->height, pic->width * 4);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
            cairo_pattern_set_matrix(pattern, &cm);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_save(cr);
            pathOf(cr, img.outline, m);
            cairo_clip(cr);
            cairo_set_source(cr, pattern);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(src);
        }
    }
    if (img.frame) {
        setColor(cr, it.rgb);
        cairo_set_line_width(cr, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        pathOf(cr, img.outline, m);
        cairo_stroke(cr);
    }
}

void renderPass(const Scene& scene, const SceneSet& set, const FontSet& fonts, const Affine& m, double pxPerMm,
                const Scene* model, const RenderTarget& t, const Pass& pass);

void drawViewport(const Scene& scene, const SceneSet& set, const FontSet& fonts, const Item& it, const Affine& m,
                  double pxPerMm, const Scene& model, const RenderTarget& t) {
    cairo_t* cr = t.cr;
    const ViewportRef& vp = scene.viewports[it.first];
    cairo_save(cr);
    if (vp.clip.empty()) {
        pathOf(cr,
               {{vp.centre.x - vp.width / 2, vp.centre.y - vp.height / 2},
                {vp.centre.x + vp.width / 2, vp.centre.y - vp.height / 2},
                {vp.centre.x + vp.width / 2, vp.centre.y + vp.height / 2},
                {vp.centre.x - vp.width / 2, vp.centre.y + vp.height / 2}},
               m);
    } else {
        for (const auto& ring : vp.clip)
            pathOf(cr, ring, m);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_clip(cr);
    // Model space lineweights keep their paper size in a viewport.
    renderPass(model, set, fonts, m * vp.modelToPaper, pxPerMm, nullptr, t, viewportPass(vp, model, set.psLtScale));
    cairo_restore(cr);
}

// What a pass may draw on, in the picture's pixels: its band, cut by the viewport.
struct ClipBox {
    double x0, y0, x1, y1;
};

// True when `it` lies wholly outside the clip, so that drawing it would change no pixel:
// its points, the boxes of its arcs, its glyphs' box or its outline, grown by a margin
// for line widths and caps. Points and construction lines are always drawn.
bool outside(const Scene& scene, const Item& it, const Affine& m, const ClipBox& c, double pxPerMm) {
    Bounds b;
    double margin = 3;
    switch (it.kind) {
    case Item::Stroke:
    case Item::Fill:
        margin += std::max(double(it.widthUnits) * m.meanScale(), lineweightPixels(it.lineweightMm, pxPerMm));
        for (uint32_t i = it.first; i < it.first + it.count; ++i) {
            const Seg& s = scene.segs[i];
            if (s.kind != Seg::Arc) {
                b.add(m.apply(s.p));
                continue;
            }
            Vec2 centre = m.apply(s.c);
            double r = m.applyVector(s.u).length() + m.applyVector(s.v).length();
            b.add(Vec2{centre.x - r, centre.y - r});
            b.add(Vec2{centre.x + r, centre.y + r});
        }
        break;
    case Item::Text: {
        // Glyphs are at most 2 em wide, from a little above the cap height to below the
        // descender.
        const TextRun& run = scene.texts[it.first];
        Affine g = m * run.glyphToSheet;
        double width = 2.0 * double(run.utf8.size());
        for (Vec2 p : {Vec2{-0.5, -1.5}, Vec2{width, -1.5}, Vec2{-0.5, 0.8}, Vec2{width, 0.8}})
            b.add(g.apply(p));
        break;
    }
    case Item::Image:
        for (Vec2 p : scene.images[it.first].outline)
            b.add(m.apply(p));
        break;
    case Item::Viewport: {
        const ViewportRef& vp = scene.viewports[it.first];
        if (vp.clip.empty()) {
            b.add(m.apply({vp.centre.x - vp.width / 2, vp.centre.y - vp.height / 2}));
            b.add(m.apply({vp.centre.x + vp.width / 2, vp.centre.y - vp.height / 2}));
            b.add(m.apply({vp.centre.x + vp.width / 2, vp.centre.y + vp.height / 2}));
            b.add(m.apply({vp.centre.x - vp.width / 2, vp.centre.y + vp.height / 2}));
        } else {
            for (const auto& ring : vp.clip)
                for (Vec2 p : ring)
                    b.add(m.apply(p));
        }
        break;
    }
    default:
        return false;
    }
    if (b.empty())
        return false; // unusual coordinates: let cairo decide
    return b.maxX + margin < c.x0 || b.minX - margin > c.x1 || b.maxY + margin < c.y0 || b.minY - margin > c.y1;
}

void renderPass(const Scene& scene, const SceneSet& set, const FontSet& fonts, const Affine& m, double pxPerMm,
                const Scene* model, const RenderTarget& t, const Pass& pass) {
    cairo_t* cr = t.cr;
    ClipBox clip{};
    if (pass.cull)
        cairo_clip_extents(cr, &clip.x0, &clip.y0, &clip.x1, &clip.y1);
    for (const Item& it : scene.items) {
        if (pass.hides(it) || (pass.cull && outside(scene, it, m, clip, pxPerMm)))
            continue;
        switch (it.kind) {
        case Item::Stroke:
            drawStroke(cr, scene, set, it, m, pxPerMm, pass.dashFactor);
            break;
        case Item::Fill:
            drawFill(cr, scene, it, m);
            break;
        case Item::Text:
            drawText(cr, scene, fonts, it, m, t.width, t.height);
            break;
        case Item::XLine:
        case Item::Ray:
            drawXLine(cr, scene, it, m, pxPerMm, t.width, t.height);
            break;
        case Item::Point:
            drawPoint(cr, scene, set, it, m, t.height);
            break;
        case Item::Image:
            drawImage(cr, scene, set, it, m);
            break;
        case Item::Viewport:
            if (model)
                drawViewport(scene, set, fonts, it, m, pxPerMm, *model, t);
            break;
        }
        if (t.failedAtLine != 0)
            return;
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            t.failedAtLine = it.line != 0 ? it.line : 1;
            return;
        }
    }
}

} // namespace

double lineweightPixels(double lineweightMm, double pxPerMm) {
    if (!(lineweightMm >= 0.30) || !std::isfinite(pxPerMm))
        return 1;
    return std::max(1.0, std::round(lineweightMm * pxPerMm));
}

void renderScene(const Scene& scene, const SceneSet& set, const FontSet& fonts, const Affine& sheetToPixels,
                 double pxPerMm, const Scene* model, const RenderTarget& target) {
    renderPass(scene, set, fonts, sheetToPixels, pxPerMm, model, target, Pass{});
}

} // namespace drawhost::dxf
