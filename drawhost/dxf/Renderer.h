#pragma once

// Draws a Scene with cairo, aliased, onto an RGB24 surface.

#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/Scene.h"
#include "drawhost/dxf/SceneBuilder.h"

typedef struct _cairo cairo_t;

namespace drawhost::dxf {

struct RenderTarget {
    cairo_t* cr = nullptr;
    int width = 0, height = 0; // pixels
    // Set by renderScene: the line of the entity after which cairo failed (and drew
    // nothing more), 0 while it has not.
    mutable uint32_t failedAtLine = 0;
};

// `sheetToPixels` maps sheet units to pixels from the top-left; `pxPerMm` sets the
// width of lineweights; `model` fills the scene's viewports. Stops at the first item
// that leaves cairo in error and notes its line in `target`.
void renderScene(const Scene& scene, const SceneSet& set, const FontSet& fonts, const Affine& sheetToPixels,
                 double pxPerMm, const Scene* model, const RenderTarget& target);

// Lineweight rule: below 0.30 mm (and the default) one pixel, else the width in pixels.
double lineweightPixels(double lineweightMm, double pxPerMm);

} // namespace drawhost::dxf
