#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace gdi;

namespace {

// A DIB in the engine's layout: unpadded rows, channel bytes B, G, R (, X).
struct Dib {
    int32_t width;
    int32_t height;
    int32_t bpp; // 3 or 4
    bool topDown = false;
    std::vector<uint8_t> bits;

    Dib(int32_t w, int32_t h, int32_t bytesPerPixel, uint32_t fillBgr = 0xFFFFFF)
        : width(w), height(h), bpp(bytesPerPixel), bits(size_t(w) * h * bytesPerPixel) {
        for (int32_t s = 0; s < h; ++s)
            for (int32_t x = 0; x < w; ++x)
                set(x, s, fillBgr);
    }
    // Scan line s counts from the bottom.
    uint8_t* at(int32_t x, int32_t s) {
        const int32_t stored = topDown ? height - 1 - s : s;
        return bits.data() + (size_t(stored) * width + x) * bpp;
    }
    void set(int32_t x, int32_t s, uint32_t bgr) {
        uint8_t* p = at(x, s);
        p[0] = uint8_t(bgr), p[1] = uint8_t(bgr >> 8), p[2] = uint8_t(bgr >> 16);
        if (bpp == 4)
            p[3] = 0x5A; // never shown
    }
    BITMAPINFO info() const {
        BITMAPINFO bi{};
        bi.BMIHeader = {40, width, topDown ? -height : height, 1, int16_t(bpp * 8), 0, 0, 0, 0, 0, 0};
        return bi;
    }
};

// A memory DC with a bitmap of its own, every pixel `fill` (BGRX).
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    Canvas(int32_t w, int32_t h, uint32_t fill = 0xFF808080u) {
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        SelectObject(dc, bitmap);
        PixelView v = view();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                v.row(y)[x] = fill;
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    PixelView view() const { return BitmapPixels(bitmap); }
    uint32_t at(int32_t x, int32_t y) const { return view().row(y)[x]; }
    std::vector<uint32_t> copy() const {
        PixelView v = view();
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < v.height; ++y)
            out.insert(out.end(), v.row(y), v.row(y) + v.width);
        return out;
    }
};

struct Call {
    int32_t xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
};

std::string describe(const Call& c, int mode, const Dib& d) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "mode %d, %dx%d %d-bit%s, dest (%d,%d %dx%d) src (%d,%d %dx%d)", mode, d.width,
                  d.height, d.bpp * 8, d.topDown ? " top-down" : "", c.xDest, c.yDest, c.destWidth, c.destHeight,
                  c.xSrc, c.ySrc, c.srcWidth, c.srcHeight);
    return buf;
}

// The plain twin of the stretch, one destination pixel at a time, straight from the
// rule: along each axis destination pixel i of d takes the source pixels
// [floor(i s / d), floor((i + 1) s / d)), at least one; vertically both count from the
// bottom; source pixels outside the image take no part, and a destination pixel
// without any keeps its colour.
void referenceStretch(std::vector<uint32_t>& surface, int32_t surfaceW, int32_t surfaceH, const Call& c, Dib& src,
                      int mode) {
    auto span = [](int64_t i, int64_t s, int64_t d) {
        int64_t b = i * s / d, e = (i + 1) * s / d;
        return std::pair<int64_t, int64_t>{b, e > b ? e : b + 1};
    };
    for (int32_t r = 0; r < c.destHeight; ++r) {
        const int64_t y = int64_t(c.yDest) + r;
        if (y < 0 || y >= surfaceH)
            continue;
        auto [yb, ye] = span(c.destHeight - 1 - r, c.srcHeight, c.destHeight);
        for (int32_t col = 0; col < c.destWidth; ++col) {
            const int64_t x = int64_t(c.xDest) + col;
            if (x < 0 || x >= surfaceW)
                continue;
            auto [xb, xe] = span(col, c.srcWidth, c.destWidth);
            uint32_t andB = 255, andG = 255, andR = 255, orB = 0, orG = 0, orR = 0;
            uint64_t sumB = 0, sumG = 0, sumR = 0, n = 0;
            int32_t firstB = -1, firstG = 0, firstR = 0;
            for (int64_t sl = c.ySrc + yb; sl < c.ySrc + ye; ++sl)
                for (int64_t sx = c.xSrc + xb; sx < c.xSrc + xe; ++sx) {
                    if (sl < 0 || sl >= src.height || sx < 0 || sx >= src.width)
                        continue;
                    const uint8_t* p = src.at(int32_t(sx), int32_t(sl));
                    andB &= p[0], andG &= p[1], andR &= p[2];
                    orB |= p[0], orG |= p[1], orR |= p[2];
                    sumB += p[0], sumG += p[1], sumR += p[2];
                    // The first pixel: lowest in-image scan line and column of the block.
                    if (firstB < 0)
                        firstB = p[0], firstG = p[1], firstR = p[2];
                    ++n;
                }
            if (n == 0)
                continue;
            uint32_t b, g, rr;
            switch (mode) {
            case BLACKONWHITE:
                b = andB, g = andG, rr = andR;
                break;
            case WHITEONBLACK:
                b = orB, g = orG, rr = orR;
                break;
            case COLORONCOLOR:
                b = uint32_t(firstB), g = uint32_t(firstG), rr = uint32_t(firstR);
                break;
            default:
                b = uint32_t((sumB + n / 2) / n), g = uint32_t((sumG + n / 2) / n), rr = uint32_t((sumR + n / 2) / n);
            }
            surface[size_t(y) * surfaceW + size_t(x)] = b | g << 8 | rr << 16 | 0xFF000000u;
        }
    }
}

} // namespace

TEST(Stretch, MatchesThePlainTwinOnRandomSizesModesAndRectangles) {
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int sizes[] = {1, 3, 5, 9, 17, 33, 64, 101};
    for (int round = 0; round < 800; ++round) {
        const int32_t w = sizes[pick(0, 7)], h = pick(0, 3) == 0 ? 1 : sizes[pick(0, 7)] + pick(0, 40);
        Dib src(w, h, pick(0, 1) ? 4 : 3);
        src.topDown = pick(0, 4) == 0;
        // Mostly white with dark strokes and a few colours, as drawings are.
        for (int32_t s = 0; s < h; ++s)
            for (int32_t x = 0; x < w; ++x)
                if (pick(0, 9) < 3)
                    src.set(x, s, pick(0, 1) ? 0 : uint32_t(rng()) & 0xFFFFFF);
        const int mode = pick(1, 4);
        const int32_t surfaceW = pick(1, 70), surfaceH = pick(1, 70);
        Call c{pick(-5, 20), pick(-5, 20), pick(1, 80),    pick(1, 80),
               pick(-3, w),  pick(-3, h),  pick(1, w + 4), pick(1, h + 4)};
        // Unscaled axes take the row and column fast paths; spans of more than 64 scan
        // lines are combined in batches.
        if (pick(0, 3) == 0)
            c.destWidth = c.srcWidth;
        if (pick(0, 3) == 0)
            c.destHeight = c.srcHeight;
        if (pick(0, 9) == 0)
            c.destHeight = 1, c.srcHeight = h + pick(0, 4);
        Canvas canvas(surfaceW, surfaceH);
        std::vector<uint32_t> expected = canvas.copy();
        referenceStretch(expected, surfaceW, surfaceH, c, src, mode);
        SetStretchBltMode(canvas.dc, mode);
        const BITMAPINFO bi = src.info();
        StretchDIBits(canvas.dc, c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth, c.srcHeight,
                      src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        const std::vector<uint32_t> got = canvas.copy();
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i]) {
                ADD_FAILURE() << describe(c, mode, src) << ": at pane (" << i % surfaceW << "," << i / surfaceW
                              << ") expected " << std::hex << expected[i] << ", got " << got[i];
                break;
            }
    }
}

// The logical modes combine whole rows a register at a time (prefetching ahead) and
// then each column from the combined row, four loads a column for spans of up to four
// pixels; rows wide enough for the register loops and their tails, spans of every
// length from 1 to past the batch of four scan lines, and sources that end exactly at
// the last byte of their buffer (a read past it shows under the address sanitizer).
TEST(Stretch, LogicalShrinksOfWideRowsMatchThePlainTwin) {
    std::mt19937 rng(4500);
    struct Size {
        int32_t srcW, srcH, destW, destH;
    } sizes[] = {
        {450, 338, 120, 90}, // the pane ratio, 3.75
        {1001, 37, 267, 10}, // spans of 3 and 4 pixels, 3 and 4 scan lines
        {257, 9, 256, 2},    // one pixel in 256 dropped; spans of 4 and 5 scan lines
        {999, 3, 998, 1},    // a batch of three scan lines, 24-bit row end inside a word
        {130, 20, 26, 2},    // spans of 5 pixels: the looping columns, 10 scan lines
        {97, 13, 40, 13},    // spans of 2 and 3 pixels, rows used in place
        {64, 8, 17, 3},      // uneven spans of 3 and 4
        {33, 200, 11, 1},    // 200 scan lines into one row: batches of four
    };
    for (const Size& z : sizes)
        for (int bpp : {3, 4})
            for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
                Dib src(z.srcW, z.srcH, bpp);
                for (int32_t sl = 0; sl < z.srcH; ++sl)
                    for (int32_t x = 0; x < z.srcW; ++x)
                        if (rng() % 5 == 0)
                            src.set(x, sl, rng() % 2 ? 0 : uint32_t(rng()) & 0xFFFFFF);
                for (const Call& c : {Call{0, 0, z.destW, z.destH, 0, 0, z.srcW, z.srcH},
                                      Call{-3, 2, z.destW, z.destH, 1, 0, z.srcW - 1, z.srcH},
                                      Call{0, 0, z.destW, z.destH, -2, -1, z.srcW + 5, z.srcH + 2}}) {
                    Canvas canvas(z.destW + 2, z.destH + 3);
                    std::vector<uint32_t> expected = canvas.copy();
                    referenceStretch(expected, z.destW + 2, z.destH + 3, c, src, mode);
                    SetStretchBltMode(canvas.dc, mode);
                    const BITMAPINFO bi = src.info();
                    StretchDIBits(canvas.dc, c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth,
                                  c.srcHeight, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
                    const std::vector<uint32_t> got = canvas.copy();
                    for (size_t i = 0; i < got.size(); ++i)
                        if (got[i] != expected[i]) {
                            ADD_FAILURE()
                                << describe(c, mode, src) << ": at pane (" << i % (z.destW + 2) << ","
                                << i / (z.destW + 2) << ") expected " << std::hex << expected[i] << ", got " << got[i];
                            break;
                        }
                }
            }
}

TEST(Stretch, ShrinkingKeepsThinDarkLinesOnlyWhereTheModeCombines) {
    // A 1-pixel black vertical line in column 2 and a horizontal one in scan line 2 of
    // a white 8 x 8 image, shrunk to 2 x 2: each destination pixel combines 4 x 4.
    Dib src(8, 8, 3);
    for (int32_t i = 0; i < 8; ++i)
        src.set(2, i, 0), src.set(i, 2, 0);
    const BITMAPINFO bi = src.info();
    struct Case {
        int mode;
        uint32_t expected; // at the pixel that holds both lines' part
    } cases[] = {
        {BLACKONWHITE, 0xFF000000u}, {COLORONCOLOR, 0xFFFFFFFFu}, {HALFTONE, 0xFF8F8F8Fu}}; // 9 of 16 white: 143
    for (const Case& k : cases) {
        Canvas canvas(2, 2);
        EXPECT_EQ(SetStretchBltMode(canvas.dc, k.mode), BLACKONWHITE) << "the previous mode";
        EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 2, 2, 0, 0, 8, 8, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 8);
        // The lines lie in the bottom-left 4 x 4 block: pane pixel (0, 1).
        EXPECT_EQ(canvas.at(0, 1), k.expected) << "mode " << k.mode;
        EXPECT_EQ(canvas.at(1, 0), 0xFFFFFFFFu) << "mode " << k.mode << ": a white block stays white";
    }
    // However many scan lines a span holds: one dark pixel in the first of 200 shows.
    Dib tall(3, 200, 3);
    tall.set(1, 0, 0);
    const BITMAPINFO ti = tall.info();
    Canvas one(3, 1);
    StretchDIBits(one.dc, 0, 0, 3, 1, 0, 0, 3, 200, tall.bits.data(), &ti, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(one.at(1, 0), 0xFF000000u);
    EXPECT_EQ(one.at(0, 0), 0xFFFFFFFFu);
    // White lines on black survive with OR.
    Dib dark(8, 8, 4, 0);
    dark.set(5, 5, 0xFFFFFF);
    const BITMAPINFO di = dark.info();
    Canvas canvas(2, 2);
    SetStretchBltMode(canvas.dc, WHITEONBLACK);
    StretchDIBits(canvas.dc, 0, 0, 2, 2, 0, 0, 8, 8, dark.bits.data(), &di, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.at(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.at(0, 0), 0xFF000000u);
}

TEST(Stretch, NewDeviceContextsShrinkWithAnd) {
    Canvas canvas(1, 1);
    EXPECT_EQ(GetStretchBltMode(canvas.dc), BLACKONWHITE);
    Dib src(2, 1, 3);
    src.set(1, 0, 0x00FF00); // green beside white
    const BITMAPINFO bi = src.info();
    StretchDIBits(canvas.dc, 0, 0, 1, 1, 0, 0, 2, 1, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.at(0, 0), 0xFF00FF00u);
}

TEST(Stretch, SourceRectanglesCountRowsFromTheBottom) {
    // Top row blue, bottom row red (Dib::set takes the bytes B, G, R from low to high).
    Dib src(3, 4, 3);
    for (int32_t x = 0; x < 3; ++x)
        src.set(x, 3, 0x0000FF), src.set(x, 0, 0xFF0000);
    const BITMAPINFO bi = src.info();
    Canvas canvas(3, 1);
    // The top row of an image of height 4 is the rectangle at y = 4 - 1.
    StretchDIBits(canvas.dc, 0, 0, 3, 1, 0, 3, 3, 1, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.at(0, 0), 0xFF0000FFu);
    StretchDIBits(canvas.dc, 0, 0, 3, 1, 0, 0, 3, 1, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.at(2, 0), 0xFFFF0000u);
}

TEST(Stretch, DrawsNothingForBadHandlesSizesAndOutsideRectangles) {
    Dib src(4, 4, 3, 0);
    const BITMAPINFO bi = src.info();
    Canvas canvas(4, 4);
    const std::vector<uint32_t> before = canvas.copy();
    const Call bad[] = {
        {0, 0, 0, 4, 0, 0, 4, 4},  {0, 0, 4, -4, 0, 0, 4, 4}, {0, 0, 4, 4, 0, 0, 0, 4},
        {0, 0, 4, 4, 0, 0, 4, -1}, {0, 0, 4, 4, 4, 0, 4, 4},  {0, 0, 4, 4, 0, -4, 4, 4},
        {4, 0, 4, 4, 0, 0, 4, 4},  {0, -4, 4, 4, 0, 0, 4, 4}, {-9, 0, 4, 4, 0, 0, 4, 4},
    };
    for (const Call& c : bad) {
        EXPECT_EQ(StretchDIBits(canvas.dc, c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth,
                                c.srcHeight, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY),
                  0)
            << describe(c, 1, src);
        EXPECT_EQ(canvas.copy(), before) << describe(c, 1, src);
    }
    // Handles that are no device context, a bitmap among them; a bad header; no bits.
    EXPECT_EQ(StretchDIBits(canvas.bitmap, 0, 0, 4, 4, 0, 0, 4, 4, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(0x7FFFFFF0, 0, 0, 4, 4, 0, 0, 4, 4, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 0);
    BITMAPINFO eight = bi;
    eight.BMIHeader.biBitCount = 8;
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 4, 4, 0, 0, 4, 4, src.bits.data(), &eight, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(canvas.copy(), before);
}

TEST(Stretch, TellsTheWindowItsPixelsChanged) {
    struct Window : Surface {
        std::vector<uint32_t> px = std::vector<uint32_t>(4, 0xFF000000u);
        int changes = 0;
        PixelView pixels() override { return {px.data(), 2, 2, 2}; }
        void changed() override { ++changes; }
    } window;
    const HWND hwnd = RegisterWindow(&window);
    const HDC dc = GetWindowDC(hwnd);
    Dib src(1, 1, 3);
    const BITMAPINFO bi = src.info();
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 1, 1, src.bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(window.changes, 1);
    EXPECT_EQ(window.px, std::vector<uint32_t>(4, 0xFFFFFFFFu));
    ReleaseDC(hwnd, dc);
    UnregisterWindow(hwnd);
}
