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
