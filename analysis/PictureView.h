#pragma once

#include <cstddef>
#include <cstdint>

namespace analysis {

// A look at pixels that someone else owns, in the engine's layout: rows bottom-up (the
// first row in memory is the bottom row), unpadded, `channels` bytes a pixel (3 or 4)
// in the order B, G, R (, unused). A pixel is ink when its first three bytes are not
// all 0xFF, whatever its colour, as Compare decides.
struct PictureView {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;

    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
    // Row `y` counted from the top, 0-based; callers keep 0 <= y < height.
    const uint8_t* rowFromTop(int32_t y) const { return bits + static_cast<size_t>(height - 1 - y) * rowBytes(); }
};

// The view of an engine bitmap (engine::clsBitmap or anything with its accessors),
// valid while the bitmap keeps its pixels. A template so that this library needs no
// engine code.
template <typename Bitmap> PictureView viewOf(const Bitmap& bitmap) {
    return PictureView{bitmap.bits(), bitmap.Width(), bitmap.Height(), bitmap.channels()};
}

} // namespace analysis
