// libFuzzer entry for the DXF reader and renderer: any bytes must either open and
// render or give a DrawingError. Build with clang and -DTAVRELLO_FUZZ=ON, then run
// `bin/fuzz_dxf -detect_leaks=0 CORPUS` with a folder of DXF files as the corpus
// (fontconfig keeps a few hundred bytes of global state that the leak check reports).

#include "drawhost/dxf/DxfDrawing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto d = drawhost::dxf::openDxfText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dxf");
        std::vector<uint32_t> px(64 * 48);
        auto sheets = d->sheets();
        for (size_t i = 0; i < sheets.size() && i < 4; ++i)
            d->render(i, drawhost::RasterView{px.data(), 64, 48, 64});
    } catch (const drawhost::DrawingError&) {
    }
    return 0;
}
