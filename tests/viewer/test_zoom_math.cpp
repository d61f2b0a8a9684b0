#include "viewer/ZoomMath.h"

#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace viewer {
void PrintTo(const ZoomBox& b, std::ostream* o) {
    *o << "{left " << b.left << ", right " << b.right << ", bottom " << b.bottom << ", top " << b.top << "}";
}
} // namespace viewer

TEST(ZoomMath, OnlyALeftDragOfMoreThanTenPixelsInZoomModeZooms) {
    struct Case {
        int16_t button;
        bool mode;
        ZoomBand band;
        bool zooms;
    };
    const Case cases[] = {
        {1, true, {10, 10, 21, 21}, true},     // 11 x 11
        {1, true, {21, 21, 10, 10}, true},     // dragged up and left
        {1, true, {10, 10, 20, 20}, false},    // 10 x 10
        {1, true, {10, 10, 21, 20}, false},    // 11 x 10
        {1, true, {10, 10, 10, 10}, false},    // a click
        {2, true, {10, 10, 100, 100}, false},  // right button
        {3, true, {10, 10, 100, 100}, false},  // both buttons
        {1, false, {10, 10, 100, 100}, false}, // mode off: the band only shows
    };
    for (const Case& c : cases)
        EXPECT_EQ(BandZooms(c.button, c.mode, c.band), c.zooms)
            << "button " << c.button << " mode " << c.mode << " band " << c.band.x1 << "," << c.band.y1 << " - "
            << c.band.x2 << "," << c.band.y2;
}

TEST(ZoomMath, BandsGrowToThePaneAspectAndShiftBackIntoThePane) {
    // A 400 x 300 pane (aspect 4:3). Worked by hand from the release rules.
    struct Case {
        const char* what;
        ZoomBand band;
        ZoomBox grown;
    };
    const Case cases[] = {
        // w 50, h 100: t = Int((100 * 4/3 - 50) / 2) = 41 on each side.
        {"tall band widened equally", {100, 100, 150, 200}, {59, 191, 100, 200}},
        // w 28, t = 52: left -50 moves the box right to start at 0.
        {"tall band at the left edge", {2, 100, 30, 200}, {0, 132, 100, 200}},
        // w 18, t = 57: right 455 moves the box left to end at 400.
        {"tall band at the right edge", {380, 100, 398, 200}, {268, 400, 100, 200}},
        // w 200, h 20: t = Int((200 / (4/3) - 20) / 2) = 65 up and down.
        {"flat band heightened equally", {100, 140, 300, 160}, {100, 300, 75, 225}},
        // bottom 2, top 15, h 13: t = 68; bottom -66 moves the box up to start at 0.
        {"flat band at the bottom edge", {100, 285, 300, 298}, {100, 300, 0, 149}},
        // bottom 285, top 298: t = 68; top 366 moves the box down to end at 300,
        // bottom = 300 - 366 + 217.
        {"flat band at the top edge", {100, 2, 300, 15}, {100, 300, 151, 300}},
        // w 40, h 30: exactly the pane's aspect, t = 0.
        {"band of the pane's aspect", {10, 10, 50, 40}, {10, 50, 260, 290}},
    };
    for (const Case& c : cases) {
        const ZoomBox box = GrowBoxToPaneAspect(BandToBox(c.band, 300), 400, 300);
        EXPECT_EQ(box, c.grown) << c.what;
    }
}

TEST(ZoomMath, TheNewViewComesFromTheOldZoomFactorAndCorner) {
    // 2000 x 1500 bitmap fitted at 0.25 into 500 x 375; a box of 100 x 75 at (40, 60).
    ViewRect v = ViewFromBox({40, 140, 60, 135}, 0.25, 0, 0);
    EXPECT_EQ(v, (ViewRect{160, 240, 400, 300}));
    // Zooming again from there at 1.25 pane pixels per bitmap pixel adds to the corner.
    v = ViewFromBox({50, 150, 25, 100}, 1.25, 160, 240);
    EXPECT_EQ(v, (ViewRect{200, 260, 80, 60}));
    EXPECT_THROW(ViewFromBox({0, 10, 0, 10}, 0, 0, 0), automation::AutomationError);
}

TEST(ZoomMath, ViewsAreConfinedToTheBitmap) {
    struct Case {
        const char* what;
        ViewRect in;
        std::optional<ViewRect> out;
    };
    const Case cases[] = {
        {"inside", {10, 20, 100, 50}, ViewRect{10, 20, 100, 50}},
        {"past the right edge", {950, 0, 100, 50}, ViewRect{900, 0, 100, 50}},
        {"below zero", {-30, -5, 100, 50}, ViewRect{0, 0, 100, 50}},
        {"wider than the bitmap", {0, 0, 1500, 50}, ViewRect{0, 0, 1000, 50}},
        {"zero extents become one pixel", {5, 5, 0, 0}, ViewRect{5, 5, 1, 1}},
        {"beside the image", {1000, 10, 50, 50}, std::nullopt},
        {"above the image", {10, 750, 50, 50}, std::nullopt},
        {"left of the image", {-60, 10, 50, 50}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfineToBitmap(c.in, 1000, 750), c.out) << c.what;
}

TEST(ZoomMath, StepsGoByAQuarterAndStopAtTheFitAndAtTheMost) {
    struct Case {
        double zoom;
        int steps;
        double fit;
        double expected;
    };
    const Case cases[] = {
        {1, 1, 0.5, 1.25},      {1, 2, 0.5, 1.5625}, {1, -1, 0.5, 0.8}, {0.6, -1, 0.5, 0.5},     {0.5, -1, 0.5, 0.5},
        {30, 1, 0.5, kMaxZoom}, {40, 1, 0.5, 40},    {40, -1, 0.5, 32}, {0.25, 1, 0.25, 0.3125},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StepZoom(c.zoom, c.steps, c.fit), c.expected)
            << c.zoom << " by " << c.steps << " steps, fit " << c.fit;
    EXPECT_DOUBLE_EQ(FitZoom(500, 375, 2000, 1000), 0.25) << "the width decides";
    EXPECT_DOUBLE_EQ(FitZoom(500, 375, 1000, 1500), 0.25) << "the height decides";
    EXPECT_THROW(FitZoom(500, 375, 0, 10), automation::AutomationError);
}

TEST(ZoomMath, ZoomingAroundAPointKeepsItsPixelUnderThePointer) {
    // A 2000 x 1500 bitmap in a 500 x 375 pane.
    struct Case {
        const char* what;
        ViewRect view;
        double zoom, newZoom, x, y;
        ViewRect expected;
    };
    const Case cases[] = {
        // Fitted at 0.25; pointer at (100, 75) is bitmap column 400, row 300 from the top.
        // At 0.5 the pane holds 1000 x 750 and column 400 stays 200 pane pixels in.
        {"in from the fit", {0, 0, 2000, 1500}, 0.25, 0.5, 100, 75, {200, 600, 1000, 750}},
        {"around the centre", {0, 0, 2000, 1500}, 0.25, 0.5, 250, 187.5, {500, 375, 1000, 750}},
        // At the top-left corner the view would start left of the bitmap: kept inside.
        {"at the corner", {0, 0, 2000, 1500}, 0.25, 1, 0, 0, {0, 1125, 500, 375}},
        // Out near the far corner: the view would reach past the bitmap's right and
        // bottom edges, and is moved back inside.
        {"kept inside at the far corner", {1500, 0, 500, 375}, 1, 0.5, 400, 300, {1000, 0, 1000, 750}},
        // Out again: the pane holds more than the bitmap, which is shown whole.
        {"out beyond the bitmap", {500, 375, 1000, 750}, 0.5, 0.2, 250, 187.5, {0, 0, 2000, 1500}},
        // One row of the bitmap is never less than one pixel of view.
        {"at the most", {0, 0, 2000, 1500}, 0.25, 1000, 100, 75, {400, 1199, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewRect v = ZoomAround(c.view, c.zoom, c.newZoom, 500, 375, c.x, c.y, 2000, 1500);
        EXPECT_EQ(v, c.expected);
        const BitmapPointF before = PaneToBitmap(c.view, c.zoom, 1500, c.x, c.y);
        const BitmapPointF after = PaneToBitmap(v, c.newZoom, 1500, c.x, c.y);
        if (v.ulx > 0 && v.ulx + v.srcWidth < 2000 && v.srcWidth > 1) {
            EXPECT_NEAR(after.x, before.x, 1) << "the point stays where it was unless an edge stops it";
        }
    }
    EXPECT_THROW(ZoomAround({0, 0, 10, 10}, 1, 0, 10, 10, 0, 0, 10, 10), automation::AutomationError);
}

TEST(ZoomMath, APanMovesThePictureWithThePointer) {
    EXPECT_EQ(PanScroll({100, 100}, -40, -20, 2), (ScrollValues{120, 110})) << "dragged left and up";
    EXPECT_EQ(PanScroll({100, 100}, 30, 45, 0.5), (ScrollValues{40, 10})) << "dragged right and down";
    EXPECT_EQ(PanScroll({0, 0}, 0, 0, 1), (ScrollValues{0, 0}));
    EXPECT_THROW(PanScroll({0, 0}, 1, 1, 0), automation::AutomationError);
}
