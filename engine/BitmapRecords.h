#pragma once

// The records that the bitmap class's interface declares. The Windows ones come from
// the GDI layer unchanged; these three are its own.

#include "platform/gdi/GdiTypes.h"

#include <cstdint>

namespace engine {

using gdi::BITMAP;
using gdi::BITMAPFILEHEADER;
using gdi::BITMAPINFO;
using gdi::BITMAPINFOHEADER;
using gdi::RGBQUAD;

// One 32-bit pixel in the byte order of the pixel array.
struct COLORQUAD {
    uint8_t rgbB;
    uint8_t rgbG;
    uint8_t rgbR;
    uint8_t rgbP;
};

// The picture description handed to picture creation.
struct PicBmp {
    int32_t Size;
    int32_t Type;
    int32_t hBmp;
    int32_t hPal;
    int32_t Reserved;
};

struct RECT {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

static_assert(sizeof(COLORQUAD) == 4);
static_assert(sizeof(PicBmp) == 20);
static_assert(sizeof(RECT) == 16);

} // namespace engine
