#pragma once

#include <cstdint>

namespace gdi {

// Pixels that a device context draws into: 32-bit BGRX, top row first, `stride`
// pixels from one row to the next. The fourth byte of every written pixel is 0xFF.
struct PixelView {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    uint32_t* row(int32_t y) const { return pixels + static_cast<int64_t>(y) * stride; }
};

// Fills `to` from the top-left part of `from` that fits and with `fill` elsewhere: how a
// persistent picture keeps what was drawn when it changes size.
inline void CopyTopLeft(const PixelView& to, const PixelView& from, uint32_t fill) {
    const int32_t keepW = from.width < to.width ? from.width : to.width;
    const int32_t keepH = from.height < to.height ? from.height : to.height;
    for (int32_t y = 0; y < to.height; ++y) {
        uint32_t* row = to.row(y);
        int32_t x = 0;
        if (y < keepH) {
            const uint32_t* src = from.row(y);
            for (; x < keepW; ++x)
                row[x] = src[x];
        }
        for (; x < to.width; ++x)
            row[x] = fill;
    }
}

// A window (or the screen) as the UI layer registers it, so that GetWindowDC can
// reach its pixels. The surface must outlive its registration.
class Surface {
public:
    virtual ~Surface() = default;
    virtual PixelView pixels() = 0;
    // Called after a drawing call changed the pixels, so the window can repaint.
    virtual void changed() {}
    // A device context of the surface is taken (GetWindowDC) and given back
    // (ReleaseDC). A surface that is a picture taken at that moment (the screen's)
    // takes it here; false when none can be had, and no device context is made.
    virtual bool acquire() { return true; }
    virtual void release() {}
};

} // namespace gdi
