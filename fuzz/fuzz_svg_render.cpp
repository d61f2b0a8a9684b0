// libFuzzer target for the SVG reader and renderer (librsvg and cairo), see SheetRender.h.

#include "SheetRender.h"

#include "drawhost/SvgDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::renderSheets(data, size, "svg", drawhost::openSvgDrawing);
    return 0;
}
