/*
 * Checks a set of GDI calls that work on plain integer handles for memory device contexts,
 * bitmaps, windows and the screen. Pixels enter through SetDIBits, BitBlt or direct writes to
 * BitmapPixels, and are read back to see which of them arrived. Windows and the screen are Surface
 * objects over small arrays, registered by pointer, so a test takes them out again before they go
 * out of scope. Handles are counted across the process, and a bitmap can be deleted only while no
 * device context holds it.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gdi;

TEST(Gdi, UnknownAndWrongKindHandlesFailQuietly) {
    // Stands for a handle that no create call returned. The calls must answer it with 0 or FALSE,
    // just as they answer a live handle of the wrong kind.
    const HANDLE32 bogus = 0x7FFFFFF0;
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
    BITMAP bm{};
    uint8_t bits[64] = {};
    BITMAPINFO info{};
    // A valid header for 2 x 2 pixels of 24 bits, so that the transfers below can fail only
    // because of their handles.
    info.BMIHeader = {40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateCompatibleDC(bogus), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(bogus, 2, 2), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(bmp, 2, 2), 0u) << "a bitmap is not a device context";
    EXPECT_EQ(SelectObject(bogus, bmp), 0u);
    EXPECT_EQ(SelectObject(dc, dc), 0u);
    EXPECT_EQ(GetObjectA(dc, sizeof bm, &bm), 0);
    EXPECT_EQ(GetObjectA(bogus, sizeof bm, &bm), 0);
    EXPECT_EQ(GetDIBits(bogus, bmp, 0, 2, bits, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, dc, 0, 2, bits, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(dc, bogus, 0, 2, bits, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(BitBlt(dc, 0, 0, 2, 2, bogus, 0, 0, SRCCOPY), FALSE);
    EXPECT_EQ(GetWindowDC(bogus), 0u);
    EXPECT_EQ(DeleteDC(bmp), FALSE);
    EXPECT_EQ(DeleteObject(bogus), FALSE);
    EXPECT_EQ(DeleteObject(bmp), TRUE);
    EXPECT_EQ(DeleteObject(bmp), FALSE) << "deleting twice is harmless";
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteDC(dc), FALSE);
}

TEST(Gdi, SelectionDisplacesAndProtectsTheSelectedBitmap) {
    // Taken before anything is created, so the last check shows that the device context, its
    // initial bitmap and both others are gone.
    const size_t before = LiveHandleCount();
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP a = CreateCompatibleBitmap(dc, 3, 1);
    const HBITMAP b = CreateCompatibleBitmap(dc, 4, 2);
    const HGDIOBJ initial = SelectObject(dc, a);
    EXPECT_NE(initial, 0u) << "a new DC holds a 1 x 1 bitmap";
    BITMAP bm{};
    // The return value is the number of bytes filled in, here the 24 of the structure with 32-bit
    // fields.
    ASSERT_EQ(GetObjectA(initial, sizeof bm, &bm), 24);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(DeleteObject(initial), TRUE) << "deleting the initial bitmap is allowed and harmless";
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_EQ(DeleteObject(b), FALSE) << "selected into a DC";
    ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), 24);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Four pixels of 4 bytes each.
    EXPECT_EQ(bm.bmWidthBytes, 16);
    DeleteDC(dc);
    EXPECT_EQ(DeleteObject(b), TRUE) << "free again once its DC is gone";
    DeleteObject(a);
    EXPECT_EQ(LiveHandleCount(), before);
}

TEST(Gdi, DibTransfersUseUnpaddedRowsAndNeverReadPastTheArray) {
    // 3 x 2 pixels of 24 bits: 18 bytes with no padding, in an exactly sized buffer.
    for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        std::vector<uint8_t> in(18);
        // The bytes 1 to 18 all differ, so a swapped row or channel cannot go unnoticed.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i + 1);
        BITMAPINFO info{};
        // A negative height marks the rows as stored from the top down.
        info.BMIHeader = {40, 3, bottomUp ? 2 : -2, 1, 24, 0, 999999, 0, 0, 0, 0}; // biSizeImage is ignored
        const HDC dc = CreateCompatibleDC(0);
        const HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 2);
        ASSERT_EQ(SetDIBits(dc, bmp, 0, 2, in.data(), &info, DIB_RGB_COLORS), 2);
        const PixelView v = BitmapPixels(bmp);
        // The bitmap's top row is the DIB's last scan line when bottom-up.
        const uint8_t* top = in.data() + (bottomUp ? 9 : 0);
        // Blue is the lowest byte. Top-down, the bytes 1, 2, 3 give 0xFF030201; bottom-up, the top
        // row starts at byte 9 with 10, 11, 12 and gives 0xFF0C0B0A.
        EXPECT_EQ(v.row(0)[0], 0xFF000000u | top[0] | top[1] << 8 | uint32_t(top[2]) << 16);
        std::vector<uint8_t> out(18, 0);
        EXPECT_EQ(GetDIBits(dc, bmp, 0, 2, out.data(), &info, DIB_RGB_COLORS), 2);
        EXPECT_EQ(out, in);
        // 32-bit reads give the fourth byte as 255.
        std::vector<uint8_t> out32(24, 0);
        BITMAPINFO info32 = info;
        info32.BMIHeader.biBitCount = 32;
        EXPECT_EQ(GetDIBits(dc, bmp, 0, 2, out32.data(), &info32, DIB_RGB_COLORS), 2);
        EXPECT_EQ(out32[3], 0xFF);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

TEST(Gdi, BitBltCopiesClippedRectanglesBetweenDCsAndWindows) {
    struct Window : Surface {
        std::vector<uint32_t> px = std::vector<uint32_t>(20, 0xFF000000u);
        int changes = 0;
        // Width 5, height 4 and a stride of 5 pixels, which matches the 20 entries of the array.
        PixelView pixels() override { return {px.data(), 5, 4, 5}; }
        void changed() override { ++changes; }
    } window;
    const HWND hwnd = RegisterWindow(&window);
    const HDC wdc = GetWindowDC(hwnd);
    ASSERT_NE(wdc, 0u);
    const HDC mem = CreateCompatibleDC(wdc);
    const HBITMAP bmp = CreateCompatibleBitmap(mem, 2, 2);
    SelectObject(mem, bmp);
    BitmapPixels(bmp).pixels[0] = 0xFF112233u;
    // Index 3 is the bottom-right pixel of the 2 x 2 bitmap; it falls outside the window in the
    // first copy and is overwritten by the second.
    BitmapPixels(bmp).pixels[3] = 0xFF445566u;
    // Drawn at (4, 3): only the top-left source pixel lands inside the 5 x 4 window.
    EXPECT_EQ(BitBlt(wdc, 4, 3, 2, 2, mem, 0, 0, SRCCOPY), TRUE);
    EXPECT_EQ(window.px[3 * 5 + 4], 0xFF112233u);
    EXPECT_EQ(window.changes, 1);
    // From the window back, with a negative source origin clipped away.
    EXPECT_EQ(BitBlt(mem, 0, 0, 2, 2, wdc, 3, 2, SRCCOPY), TRUE);
    // The copy starts at (3, 2) in the window, so the bitmap's pixel (1, 1) comes from (4, 3), the
    // one painted above.
    EXPECT_EQ(BitmapPixels(bmp).pixels[3], 0xFF112233u);
    EXPECT_EQ(ReleaseDC(hwnd, wdc), 1);
    UnregisterWindow(hwnd);
    EXPECT_EQ(GetWindowDC(hwnd), 0u);
    DeleteDC(mem);
    DeleteObject(bmp);
}

TEST(Gdi, AScreenThatGivesNoPictureHasNoDeviceContext) {
    // The screen is a picture taken when its device context is taken, and let go with it.
    struct Screen : Surface {
        bool canGrab = true;
        int taken = 0, released = 0;
        std::vector<uint32_t> px = std::vector<uint32_t>(4, 0xFFFFFFFFu);
        PixelView pixels() override { return {px.data(), 2, 2, 2}; }
        bool acquire() override {
            // Adds 1 only when a picture was given, so refused attempts are not counted.
            taken += canGrab;
            return canGrab;
        }
        void release() override { ++released; }
    } screen;
    SetScreenSurface(&screen);
    const HDC dc = GetWindowDC(0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(ReleaseDC(0, dc), 1);
    EXPECT_EQ(screen.taken, 1);
    EXPECT_EQ(screen.released, 1);
    screen.canGrab = false; // a compositor that allows no picture
    EXPECT_EQ(GetWindowDC(0), 0u);
    // The surface is a local object, so its pointer must be withdrawn before the test returns.
    SetScreenSurface(nullptr);
    EXPECT_EQ(GetWindowDC(0), 0u);
}

TEST(Gdi, StretchModeDefaultsToBlackOnWhite) {
    const HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // Setting a mode returns the one it replaces, and 0 means that the call was refused, as for
    // the unknown mode and handle below.
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_EQ(SetStretchBltMode(dc, 9), 0);
    EXPECT_EQ(SetStretchBltMode(0x7FFFFFF0, COLORONCOLOR), 0);
    DeleteDC(dc);
}
