#pragma once

// What the SVG and PDF render targets share: the input is written to a file of the
// format's extension in a private folder, opened as the built-in host opens it, and
// every sheet (up to four) drawn small, through both the raster and the row path. Any
// bytes must open and draw, or fail with a DrawingError.

#include "drawhost/interface/Drawing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzing {

// 64 x 48: enough to reach every drawing path, small enough for many inputs a second.
inline constexpr int32_t kSheetWidth = 64;
inline constexpr int32_t kSheetHeight = 48;

inline void renderSheets(const uint8_t* data, size_t size, const char* extension,
                         const std::function<std::unique_ptr<drawhost::Drawing>(const std::string&)>& open) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tavrello-fuzz-sheet-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    const std::string path = folder + "/input." + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        const std::unique_ptr<drawhost::Drawing> drawing = open(path);
        const auto sheets = drawing->sheets();
        std::vector<uint32_t> pixels(size_t(kSheetWidth) * kSheetHeight);
        for (size_t i = 0; i < sheets.size() && i < 4; ++i) {
            drawing->render(i, drawhost::RasterView{pixels.data(), kSheetWidth, kSheetHeight, kSheetWidth});
            drawing->renderRows(i, kSheetWidth, kSheetHeight, [](const drawhost::RowSource& rows) {
                for (int32_t y = 0; y < rows.height; ++y) {
                    int32_t left = 0, count = 0;
                    const uint8_t* row = rows.row(y, left, count);
                    if (count > 0 && (!row || left < 0 || left + count > rows.width))
                        std::abort(); // a row outside the picture
                }
            });
        }
    } catch (const drawhost::DrawingError&) {
    }
}

} // namespace fuzzing
