#pragma once

// One sheet of one drawing as a run renders it, shared by the run and the comparison of
// its pairs.

#include "SheetRun.h"
#include "SheetSize.h"
#include "SheetThumbnail.h"
#include "StagedPicture.h"

#include "analysis/InkMask.h"
#include "engine/clsBitmap.h"
#include "host/HostDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace comparison {

struct Rendered {
    SheetSeen seen;
    host::SheetDescription sheet; // as the host lists it
    bool rendered = false;
    bool single = false; // its drawing has this one sheet to render
    // Where the rendering's file goes; written only when the host renders through a
    // file (a host without RenderBitmap, renderings the caller keeps, or a drawing 1 of
    // several sheets read again for --png and --report).
    std::string bitmap;
    PixelSize size; // what it was rendered at
    SheetThumbnail thumbnail;
    // Its ink, made once at rendering: pairs are compared from their masks, so no
    // rendering is read again and none needs to stay in memory for the comparison.
    analysis::InkMask ink;
    // The rendering as its set's Original or Revised file, when the run writes sets.
    StagedPicture staged;
    // The rendering, kept for the pictures a person reads (--png, --report) when its
    // drawing has this one sheet to render; else read again from `bitmap` for them.
    std::shared_ptr<engine::clsBitmap> picture;
};

struct DrawingSheets {
    std::string path;
    int which = 1;
    std::vector<host::SheetDescription> list;
    std::vector<Rendered> sheets; // one per entry of `list`
};

inline engine::BottomUpPixels pixelsOf(const engine::clsBitmap& b) {
    return {b.bits(), b.Width(), b.Height(), b.channels()};
}

} // namespace comparison
