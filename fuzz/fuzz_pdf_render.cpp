// libFuzzer target for the PDF reader and renderer (Poppler), see SheetRender.h.

#include "SheetRender.h"

#include "drawhost/PdfDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::renderSheets(data, size, "pdf", drawhost::openPdfDrawing);
    return 0;
}
