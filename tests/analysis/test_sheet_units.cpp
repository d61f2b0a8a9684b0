// Sheet units: the fit mirrors the drawing host's, and boxes go to units and back.

#include "analysis/AnalysisError.h"
#include "analysis/SheetUnits.h"
#include "drawhost/drawing/FitRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using analysis::Rect;
using analysis::Region;

// Checks the mapping between sheet units and the pixels of a picture in which the sheet is fitted
// and centred. sheetFit must give the same scale and margins as the drawing host's fitCentred, or
// boxes would drift from what is drawn. On that fit, unitBox turns a pixel region into left, top,
// right and bottom in sheet units, and pixelRect turns such a box back into pixels. The later
// tests cover the round trip, clamping and rounding, and refused input.
TEST(SheetUnits, TheFitIsTheDrawingHostsFit) {
    struct Case {
        double w, h;
        int32_t pw, ph;
    };
    const Case cases[] = {{1346.46, 1116.85, 4500, 3375}, {800, 800, 1000, 750}, {297, 210, 1000, 750},
                          {210, 297, 4500, 3375},         {1, 1000, 33, 17},     {254, 125.73, 2000, 1500}};
    for (const Case& c : cases) {
        const auto want = drawhost::fitCentred(c.w, c.h, c.pw, c.ph);
        const auto got = analysis::sheetFit(c.w, c.h, c.pw, c.ph);
        EXPECT_DOUBLE_EQ(got.scale, want.scale) << c.w << " x " << c.h << " in " << c.pw << " x " << c.ph;
        EXPECT_DOUBLE_EQ(got.leftPx, want.leftPx) << c.w << " x " << c.h << " in " << c.pw << " x " << c.ph;
        EXPECT_DOUBLE_EQ(got.topPx, want.topPx) << c.w << " x " << c.h << " in " << c.pw << " x " << c.ph;
    }
}

TEST(SheetUnits, BoxesGoToUnitsAndBack) {
    struct Case {
        const char* what;
        double w, h;
        int32_t pw, ph;
        Region region;
        std::array<double, 4> units;
    };
    // 800 x 800 px in 1000 x 750: scale 0.9375, 125 pixels of margin left and right.
    // 400 x 300 mm in 1000 x 750: 2.5 px a mm, no margin.
    const Case cases[] = {
        {"square sheet, margins left and right", 800, 800, 1000, 750, {125, 0, 75, 150, 1, 0}, {0, 0, 80, 160}},
        {"in the middle",
         800,
         800,
         1000,
         750,
         {500, 375, 1, 1, 0, 1},
         {400, 400, 401.0666666666667, 401.0666666666667}},
        {"no margin", 400, 300, 1000, 750, {10, 20, 5, 10, 1, 0}, {4, 8, 6, 12}},
        {"bottom-right corner", 400, 300, 1000, 750, {999, 749, 1, 1, 1, 0}, {399.6, 299.6, 400, 300}},
    };
    for (const Case& c : cases) {
        // For the region at (500, 375) the left edge is (500 - 125) / 0.9375 = 400 and the right
        // edge (501 - 125) / 0.9375 = 401.0667.
        const auto units = analysis::unitBox(c.region, c.w, c.h, c.pw, c.ph);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(units[size_t(k)], c.units[size_t(k)], 1e-9) << c.what << ", value " << k;
        // The way back must be exact although the units are rounded doubles: an edge that lands a
        // hair past pixel 501 must not take in another pixel. Rect holds corners, with x1 and y1
        // just past the last pixel.
        const Rect back = analysis::pixelRect(units, c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(back, (Rect{c.region.x, c.region.y, c.region.x + c.region.width, c.region.y + c.region.height}))
            << c.what << ": (" << back.x0 << ", " << back.y0 << ", " << back.x1 << ", " << back.y1 << ")";
    }
}

TEST(SheetUnits, MarginsClampAndPartPixelsCountWhole) {
    // A region in the left margin of a square sheet ends at the sheet's edge.
    const auto margin = analysis::unitBox({0, 0, 10, 10, 1, 0}, 800, 800, 1000, 750);
    // Pixels 0 to 10 lie wholly within the 125-pixel margin, so both edges clamp to 0 and the box
    // has no width.
    EXPECT_EQ(margin[0], 0);
    EXPECT_EQ(margin[2], 0);
    // A box that covers part of a pixel takes the pixel; one outside the sheet is clipped.
    EXPECT_EQ(analysis::pixelRect({4.1, 8.1, 4.3, 8.3}, 400, 300, 1000, 750), (Rect{10, 20, 11, 21}));
    EXPECT_EQ(analysis::pixelRect({-50, -50, 1000, 1000}, 400, 300, 1000, 750), (Rect{0, 0, 1000, 750}));
    // An empty box on a pixel edge stays empty: 4 x 2.5 = 10 for both sides.
    EXPECT_EQ(analysis::pixelRect({4, 8, 4, 8}, 400, 300, 1000, 750), (Rect{10, 20, 10, 20}));
}

TEST(SheetUnits, BadSizesAndBoxesAreErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto number = [](auto&& call) {
        try {
            call();
        } catch (const analysis::AnalysisError& e) {
            return e.number();
        }
        // Reached when nothing was thrown, so a missing error shows up as 0 against the expected
        // 5.
        return 0;
    };
    EXPECT_EQ(number([&] { analysis::sheetFit(0, 10, 100, 100); }), 5);
    EXPECT_EQ(number([&] { analysis::sheetFit(10, 10, 0, 100); }), 5);
    // Ordered comparisons with NaN are false, so a check written as w <= 0 would let it through.
    EXPECT_EQ(number([&] { analysis::sheetFit(nan, 10, 100, 100); }), 5);
    // The right edge lies left of the left one. Equal edges are allowed, as the test above shows.
    EXPECT_EQ(number([&] { analysis::pixelRect({5, 0, 4, 1}, 10, 10, 100, 100); }), 5);
    EXPECT_EQ(number([&] { analysis::pixelRect({0, nan, 4, 1}, 10, 10, 100, 100); }), 5);
}
