#pragma once

// The Windows records and constants that the DIB functions take, with their field
// names, order and widths, so that arrays and headers read from BMP files can be
// handed over unchanged.

#include <cstdint>

namespace gdi {

using BOOL = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using HANDLE32 = uint32_t; // a name in this layer's handle table; 0 = none
using HGDIOBJ = HANDLE32;
using HDC = HANDLE32;
using HBITMAP = HANDLE32;
using HWND = HANDLE32;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int32_t BI_RGB = 0;

// Stretch modes.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

#pragma pack(push, 2)
struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    int16_t bmPlanes;
    int16_t bmBitsPixel;
    int32_t bmBits;
};

struct BITMAPINFOHEADER {
    int32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    int16_t biPlanes;
    int16_t biBitCount;
    int32_t biCompression;
    int32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    int32_t biClrUsed;
    int32_t biClrImportant;
};

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER BMIHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAPFILEHEADER {
    int16_t bfType;
    int32_t bfSize;
    int16_t bfReserved1;
    int16_t bfReserved2;
    int32_t bfOffBits;
};
#pragma pack(pop)

static_assert(sizeof(BITMAP) == 24);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAPFILEHEADER) == 14);

} // namespace gdi
