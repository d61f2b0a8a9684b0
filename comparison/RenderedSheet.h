#pragma once

// One sheet of one drawing as a run renders it, shared by the run and the comparison of
// its pairs.

#include "SheetRun.h"
#include "SheetSize.h"
#include "SheetThumbnail.h"

#include "engine/clsBitmap.h"
#include "host/HostDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace comparison {

struct Rendered {
    SheetSeen seen;
    host::SheetDescription sheet; // as the host lists it
    std::string bitmap;           // the rendering's file; empty when not rendered
    PixelSize size;               // what it was rendered at
    SheetThumbnail thumbnail;
    // The rendering loaded, kept from the rendering to the comparison when its drawing
    // has this one sheet to compare, so that it is read once; else read again.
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
