#pragma once

// Device contexts and bitmaps with 32-bit handles, and the DIB transfers that the
// image engine relies on. Pure C++, no toolkit. All calls are for the one UI thread.
//
// Every call on an unknown handle, or on a handle of the wrong kind, returns 0 /
// FALSE and changes nothing: callers rely on quiet failures, never on exceptions.
//
// Bitmaps keep their pixels as 32-bit BGRX rows, top row first; the fourth byte is
// always 0xFF. DIBs handed in or out are bottom-up when biHeight > 0 and top-down
// when it is negative, with rows of exactly biWidth x biBitCount / 8 bytes, unpadded
// (biSizeImage is ignored), 24 or 32 bits per pixel.

#include "GdiTypes.h"
#include "Surface.h"

#include <cstddef>

namespace gdi {

// nullptr-safe read access for layers above (picture boxes hand the pixels to the
// toolkit without a copy). An empty view for anything that is not a bitmap.
PixelView BitmapPixels(HBITMAP bitmap);
// The pixels a device context draws into: its selected bitmap, or its window.
PixelView DCPixels(HDC dc);

// The largest bitmap this layer makes: 2^28 pixels (16384 x 16384, a gigabyte of
// 32-bit pixels), the largest picture the drawing host renders. Sizes come from
// callers (automation clients among them), so they are checked before anything is
// allocated.
inline constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

HDC CreateCompatibleDC(HDC reference); // 0 = the screen
BOOL DeleteDC(HDC dc);
// 0 for a size of 0 or less, or of more than kMaxBitmapPixels pixels.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);                         // returns the displaced object
BOOL DeleteObject(HGDIOBJ object);                                    // a bitmap selected into a DC is not deleted
int32_t GetObjectA(HGDIOBJ object, int32_t bufferSize, void* buffer); // BITMAP only

// Windows and the screen (window 0) are surfaces that the UI layer registers.
HWND RegisterWindow(Surface* surface);
void UnregisterWindow(HWND window);
void SetScreenSurface(Surface* surface); // nullptr: no screen (headless)
HDC GetWindowDC(HWND window);
int32_t ReleaseDC(HWND window, HDC dc);

BOOL BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t xSrc, int32_t ySrc,
            DWORD rop);

int32_t GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage);
int32_t SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                  UINT usage);

int32_t SetStretchBltMode(HDC dc, int32_t mode); // returns the previous mode, 0 on failure
int32_t GetStretchBltMode(HDC dc);
// Returns the number of scan lines drawn (the source height), 0 when nothing was.
int32_t StretchDIBits(HDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight, int32_t xSrc,
                      int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const void* bits, const BITMAPINFO* info,
                      UINT usage, DWORD rop);

// How many objects the handle table holds; tests use it to find leaks.
size_t LiveHandleCount();

} // namespace gdi
