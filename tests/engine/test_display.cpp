/*
 * Draws loaded pictures into device contexts and checks the pixels and zoom factors that come out.
 * FitImage's arithmetic is tested alone; the drawing tests load a generated picture through
 * Loaded, or adopt a bitmap handle, draw into a Canvas prefilled with one marker colour and read
 * single pixels back. patternAt names the colour of a source pixel and bgrxOf turns it into the
 * layout of bitmap memory, so an expectation says which source pixel must show at a place.
 * Rectangles given to the zoom calls count rows from the bottom, while patternAt and Canvas::at
 * count from the top.
 */
#include "engine/FitRect.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using automation::AutomationError;
using automation::Variant;
using engine::clsBitmap;
using namespace testsupport;

namespace {

Variant V(int32_t v) {
    return Variant::fromInt32(v);
}

// Gives 0 when f raises nothing, so comparing with 0 asserts success; an exception of another type
// passes through and fails the test.
int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

// A colour that tells every pixel apart: (x, y) from the top-left.
uint32_t patternAt(int32_t x, int32_t y) {
    // The third channel holds what the two bytes lose: x = 999, y = 300 gives 3 * 16 + 1 = 49.
    // Colours stay distinct while x and y are below 4096.
    return rgb(uint8_t(x), uint8_t(y), uint8_t(x / 256 * 16 + y / 256));
}
// Swaps the lowest and third bytes, because a colour value has red lowest and a bitmap pixel has
// blue there: 0x000002 becomes 0xFF020000.
uint32_t bgrxOf(uint32_t colorref) {
    return 0xFF000000u | (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

struct Canvas {
    // Must stay declared before bitmap: members are initialised in declaration order, and the
    // bitmap is created from dc.
    gdi::HDC dc;
    gdi::HBITMAP bitmap;
    // No pattern pixel has this colour: its blue is 0x56 = 86, while the largest picture here,
    // 1000 x 750, reaches only 3 * 16 + 2 = 50.
    static constexpr uint32_t kUntouched = 0xFF123456u;
    Canvas(int32_t w, int32_t h) : dc(gdi::CreateCompatibleDC(0)), bitmap(gdi::CreateCompatibleBitmap(dc, w, h)) {
        gdi::SelectObject(dc, bitmap);
        gdi::PixelView v = gdi::BitmapPixels(bitmap);
        for (int32_t y = 0; y < h; ++y)
            std::fill(v.row(y), v.row(y) + w, kUntouched);
    }
    ~Canvas() {
        // The context goes first, since GDI does not delete a bitmap that is still selected into
        // one.
        gdi::DeleteDC(dc);
        gdi::DeleteObject(bitmap);
    }
    Variant handle() const { return Variant::fromInt32(static_cast<int32_t>(dc)); }
    uint32_t at(int32_t x, int32_t y) const { return gdi::BitmapPixels(bitmap).row(y)[x]; }
};

struct Loaded {
    // Declared before image, so the folder outlives the object loaded from it.
    TempDir dir;
    clsBitmap image;
    Loaded(int32_t w, int32_t h) {
        const std::string path = dir.file("p.bmp");
        writeFile(path, makeBmp(w, h, patternAt));
        image.SetBitmap2(path);
    }
};

} // namespace

TEST(Display, FitKeepsProportionsAnchoredTopLeft) {
    // The a and d below are the width-to-height ratios of image and destination. If a > d the
    // width is filled and the height floored, else the height is filled and the width floored.
    const struct {
        int32_t imageW, imageH, destW, destH, w, h;
        double zoom;
    } cases[] = {
        {2000, 1500, 400, 400, 400, 300, 0.2}, // a > d
        {1000, 750, 300, 400, 300, 225, 0.3},  // h = floor(300 / 1.333...)
        // a = d takes the second branch, whose width floor(a x 1358) = 1392 is not the first's 1393.
        {199, 194, 1393, 1358, 1392, 1358, 1392.0 / 199},
        {4000, 3000, 600, 400, 533, 400, 533.0 / 4000}, // w = floor(533.33...)
        {1000, 750, 800, 300, 400, 300, 0.4},           // a < d
        {750, 1000, 300, 300, 225, 300, 0.3},           // portrait
        {3, 1, 2, 5, 2, 0, 2.0 / 3},                    // the fit may have no rows
    };
    for (const auto& c : cases) {
        const engine::FitResult r = engine::FitImage(c.imageW, c.imageH, c.destW, c.destH);
        EXPECT_EQ(r.widthPx, c.w) << c.imageW << "x" << c.imageH << " into " << c.destW << "x" << c.destH;
        EXPECT_EQ(r.heightPx, c.h) << c.imageW << "x" << c.imageH << " into " << c.destW << "x" << c.destH;
        // The zoom is the floored width over the image width: 4000 x 3000 into 600 x 400 gives 533
        // / 4000, not 400 / 3000.
        EXPECT_DOUBLE_EQ(r.zoomFactor, c.zoom) << c.imageW << "x" << c.imageH << " into " << c.destW << "x" << c.destH;
    }
    // Error 11 is division by zero: either height is the divisor of a ratio.
    EXPECT_EQ(errorOf([] { engine::FitImage(10, 0, 5, 5); }), 11);
    EXPECT_EQ(errorOf([] { engine::FitImage(10, 10, 5, 0); }), 11);
}

TEST(Display, DisplayImage2DrawsTheFitAndLeavesTheRest) {
    Loaded l(8, 4);
    Canvas canvas(6, 6);
    Variant zoom;
    // Sizes as variants round to the nearest integer, halves to even: 4.5 -> 4, 5.5 -> 6.
    l.image.DisplayImage2(canvas.handle(), Variant::fromDouble(4.5), Variant::fromDouble(5.5), zoom);
    // The 8 x 4 picture goes into 4 x 6: ratio 2 exceeds 4 / 6, so the fit is 4 x 2 and the zoom 4
    // / 8.
    EXPECT_EQ(zoom, Variant::fromDouble(0.5));
    // A new device context shrinks with AND: columns 2-3 of rows 0-1 give red 2 & 3, green 0 & 1.
    EXPECT_EQ(canvas.at(1, 0), bgrxOf(rgb(2, 0, 0)));
    EXPECT_NE(canvas.at(3, 1), Canvas::kUntouched) << "inside the 4 x 2 fit";
    EXPECT_EQ(canvas.at(4, 0), Canvas::kUntouched) << "right of the fit";
    EXPECT_EQ(canvas.at(0, 2), Canvas::kUntouched) << "below the fit";
    EXPECT_EQ(
        errorOf([&] { l.image.DisplayImage2(canvas.handle(), Variant::fromInt32(4), Variant::fromInt32(0), zoom); }),
        11);
    clsBitmap empty;
    EXPECT_EQ(errorOf([&] { empty.DisplayImage(canvas.handle()); }), 9);
    EXPECT_EQ(errorOf([&] { empty.DisplayZoomedImage(canvas.handle(), V(1), V(1), V(0), V(0), V(1), V(1)); }), 9);
}

TEST(Display, ZoomedImageTakesItsSourceRectangleFromTheBottom) {
    Loaded l(1000, 750);
    Canvas canvas(100, 100);
    // ULY 650 with height 100 is the top 100 rows.
    l.image.DisplayZoomedImage(canvas.handle(), V(100), V(100), V(0), V(650), V(100), V(100));
    // Steps of 33 visit 0, 33, 66 and 99, so the outermost rows and columns of the pane are
    // included.
    for (int32_t y = 0; y < 100; y += 33)
        for (int32_t x = 0; x < 100; x += 33)
            EXPECT_EQ(canvas.at(x, y), bgrxOf(patternAt(x, y))) << "pane (" << x << "," << y << ")";
    // Doubled: every image pixel covers 2 x 2 pane pixels.
    l.image.DisplayZoomedImage(canvas.handle(), Variant::fromDouble(100.0), V(100), V(10), V(700), V(50), V(50));
    // The source is columns 10-59 and, counted from the top, rows 750 - 700 - 50 = 0 to 49. Pane
    // (99, 99) halves to (49, 49), thus image pixel (59, 49).
    EXPECT_EQ(canvas.at(99, 99), bgrxOf(patternAt(59, 49)));
    EXPECT_EQ(canvas.at(2, 3), bgrxOf(patternAt(11, 1)));
}

TEST(Display, HandleAndFileLoadedImagesOfOnePictureLookTheSame) {
    Loaded file(5, 3);
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 5, 3);
    gdi::DeleteDC(dc);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            gdi::BitmapPixels(bmp).row(y)[x] = bgrxOf(patternAt(x, y));
    clsBitmap handle;
    // The object adopts bmp and deletes it later, so the test must not.
    handle.SetBitmap(static_cast<int32_t>(bmp));
    Canvas a(5, 3), b(5, 3);
    file.image.DisplayImage(a.handle());
    handle.DisplayImage(b.handle());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Checked against the pattern too, as two images drawn wrong in the same way would
            // still equal each other.
            EXPECT_EQ(a.at(x, y), bgrxOf(patternAt(x, y))) << x << "," << y;
            EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
        }
    // A handle that is no device context draws nothing and raises nothing.
    EXPECT_EQ(errorOf([&] { file.image.DisplayImage(Variant::fromInt32(static_cast<int32_t>(bmp) + 1000)); }), 0);
}

TEST(Display, ZoomBitmapDrawsIntoTheObjectsOwnDeviceContext) {
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 4, 4);
    gdi::DeleteDC(dc);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            gdi::BitmapPixels(bmp).row(y)[x] = bgrxOf(patternAt(x, y));
    clsBitmap b;
    b.SetBitmap(static_cast<int32_t>(bmp));
    const std::vector<uint8_t> before(b.bits(), b.bits() + b.rowBytes() * 4);
    // The bottom-left 2 x 2 pixels, blown up over the whole 4 x 4 picture.
    b.ZoomBitmap(Variant(), 0, 0, 2, 2);
    const gdi::PixelView shown = gdi::BitmapPixels(static_cast<gdi::HBITMAP>(b.BMPSource()));
    // The source is columns 0-1 of rows 2-3 from the top, doubled, so the corners of the result
    // show (0, 2) and (1, 3).
    EXPECT_EQ(shown.row(0)[0], bgrxOf(patternAt(0, 2)));
    EXPECT_EQ(shown.row(3)[3], bgrxOf(patternAt(1, 3)));
    EXPECT_EQ(std::vector<uint8_t>(b.bits(), b.bits() + b.rowBytes() * 4), before) << "the array is not changed";
    // Error 6 is overflow: rectangle values at the 32-bit limits must raise it instead of wrapping
    // round.
    EXPECT_EQ(errorOf([&] { b.ZoomBitmap2(4, 4, -1, 0, INT32_MAX, 1); }), 6);
    EXPECT_EQ(errorOf([&] { b.ZoomBitmap2(4, 4, 0, INT32_MIN, 1, 1); }), 6);
}

TEST(Display, AutomationCallsConvertVariantsAndHandBackTheZoomFactor) {
    Loaded l(8, 4);
    Canvas canvas(8, 8);
    std::vector<Variant> args{canvas.handle(), Variant::fromString("4"), Variant::fromDouble(8.0), Variant()};
    l.image.invokeByName("DisplayImage2", automation::InvokeKind::Method, args);
    EXPECT_EQ(args[3], Variant::fromDouble(0.5)) << "ZoomFactor is passed back by reference";
    // DisplayZoomedImage takes its ZoomFactor or not, and ignores it.
    std::vector<Variant> zoomed{canvas.handle(), V(8), V(4), V(0), V(0), V(8), V(4)};
    l.image.invokeByName("DisplayZoomedImage", automation::InvokeKind::Method, zoomed);
    zoomed.push_back(Variant::fromDouble(3.0));
    l.image.invokeByName("DisplayZoomedImage", automation::InvokeKind::Method, zoomed);
    // The pane is 8 x 4 for an 8 x 4 source, so pixels map one to one and row 4 stays free,
    // whatever factor was passed.
    EXPECT_EQ(canvas.at(7, 3), bgrxOf(patternAt(7, 3)));
    EXPECT_EQ(canvas.at(0, 4), Canvas::kUntouched);
}
