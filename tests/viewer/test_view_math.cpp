// The viewer's layout and view arithmetic against numbers worked out by hand.

#include "viewer/ViewMath.h"

#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

#include <ostream>

namespace viewer {
// Both operators stand in namespace viewer because googletest finds them there through the
// argument's type. Without them a failed comparison would print raw bytes instead of the numbers.
std::ostream& operator<<(std::ostream& os, const RectTwips& r) {
    return os << "{" << r.leftTwips << ", " << r.topTwips << ", " << r.widthTwips << ", " << r.heightTwips << "}";
}
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
    return os << "{ulx " << r.ulx << ", uly " << r.uly << ", " << r.srcWidth << " x " << r.srcHeight << "}";
}
} // namespace viewer

namespace {

using viewer::RectTwips;
using viewer::ViewRect;

// The labels start 50 twips below the toolbar, 525 + 50 = 575, and the path boxes one label height
// further down, 575 + 240 = 815.
TEST(LayoutHeader, LabelsBelowToolbarPathBoxesBelowLabels) {
    const viewer::HeaderTops h = viewer::LayoutHeader(525, 240, 240);
    EXPECT_EQ(h.lblBrowse1Twips, 575);
    EXPECT_EQ(h.lblBrowse2Twips, 575);
    EXPECT_EQ(h.txtDraw1Twips, 815);
    EXPECT_EQ(h.txtDraw2Twips, 815);
}

// One call of LayoutPanes and its result: view, cw and ch go in, the rest is expected. Where
// applied is false the other results are not looked at, and c1 and c2 count only with three panes.
struct PaneCase {
    const char* what;
    int16_t view;
    double cw, ch;
    bool applied;
    int count;
    double w, h;
    RectTwips c0, c1, c2;
};

// T = 525 throughout.
TEST(LayoutPanes, Cases) {
    // With three panes the room for each is Aw = (cw - 1400) / 2 and Ah = (ch - T - 2230) / 2;
    // with one pane it is cw - 570 and ch - T - 1530. The picture is the largest 4:3 rectangle
    // inside. For 16000 x 11755 that is 7300 x 4500, giving 6000 x 4500. The second column starts
    // at 285 + 6000 + 700 = 6985, the second row at 1705 + 4500 + 800 = 7005. A width of 1400
    // leaves no room, so nothing is applied.
    const PaneCase cases[] = {
        // Aw = 7300, Ah = 4500: the height limits, W = 6000.
        PaneCase{"three panes, height-limited",
                 2,
                 16000,
                 11755,
                 true,
                 3,
                 6000,
                 4500,
                 {285, 1705, 6000, 4500},
                 {285, 7005, 6000, 4500},
                 {6985, 7005, 6000, 4500}},
        // Aw = 4000, Ah = 4500: 6000 > 4000, the width limits, H = 3000.
        PaneCase{"three panes, width-limited",
                 2,
                 9400,
                 11755,
                 true,
                 3,
                 4000,
                 3000,
                 {285, 1705, 4000, 3000},
                 {285, 5505, 4000, 3000},
                 {4985, 5505, 4000, 3000}},
        PaneCase{"three panes, client width 1400", 2, 1400, 11755, false, 0, 0, 0, {}, {}, {}},
        PaneCase{"three panes, client height T + 2230", 2, 16000, 2755, false, 0, 0, 0, {}, {}, {}},
        // Aw = 9430, Ah = 6945: 9260 <= 9430.
        PaneCase{"one pane, height-limited", 0, 10000, 9000, true, 1, 9260, 6945, {285, 1805, 9260, 6945}, {}, {}},
        // Aw = 6000, Ah = 6945.
        PaneCase{"one pane, width-limited", 0, 6570, 9000, true, 1, 6000, 4500, {285, 1805, 6000, 4500}, {}, {}},
        // Any view but 2 is the one-pane view, and it is placed even when negative.
        PaneCase{"view 1 counts as one pane", 1, 6570, 9000, true, 1, 6000, 4500, {285, 1805, 6000, 4500}, {}, {}},
        PaneCase{"one pane, too narrow", 0, 500, 9000, true, 1, -70, -52.5, {285, 1805, -70, -52.5}, {}, {}}};
    for (const PaneCase& c : cases) {
        SCOPED_TRACE(c.what);
        const viewer::PaneGeometry g = viewer::LayoutPanes(c.view, c.cw, c.ch, 525);
        ASSERT_EQ(g.applied, c.applied);
        if (!c.applied)
            continue;
        EXPECT_EQ(g.paneCount, c.count);
        // Exact comparison of doubles works here because the expected numbers, even -52.5, have
        // exact binary values.
        EXPECT_EQ(g.widthTwips, c.w);
        EXPECT_EQ(g.heightTwips, c.h);
        EXPECT_EQ(g.container[0], c.c0);
        if (c.count == 3) {
            EXPECT_EQ(g.container[1], c.c1);
            EXPECT_EQ(g.container[2], c.c2);
        }
    }
}

// The frame lies 120 twips outside the picture on each side, and the wide one has 2400 more at the
// right: 6000 + 240 + 2400 = 8640. The tab sits on top of it, 1585 - 360 = 1225. The check boxes
// start at 6885, between the picture's right edge at 6285 and the frame's at 8805, one 400 twips
// below the other.
TEST(LayoutPaneFrame, WideFrameOfPaneZeroHoldsTheCheckBoxes) {
    const viewer::PaneFrame f = viewer::LayoutPaneFrame({285, 1705, 6000, 4500}, true, 192);
    EXPECT_EQ(f.shape, (RectTwips{165, 1585, 8640, 4740}));
    EXPECT_EQ(f.tab, (RectTwips{165, 1225, 8640, 360}));
    EXPECT_EQ(f.labelLeftTwips, 120);
    // The tab's height less the label's, 360 - 192.
    EXPECT_EQ(f.labelTopTwips, 168);
    EXPECT_EQ(f.chkAddsLeftTwips, 6885);
    EXPECT_EQ(f.chkAddsTopTwips, 2830);
    EXPECT_EQ(f.chkRemovesTopTwips, 3230);
}

// Without the extra 2400 the frame is the picture's width plus 120 on both sides, 6240.
TEST(LayoutPaneFrame, NarrowFrame) {
    const viewer::PaneFrame f = viewer::LayoutPaneFrame({285, 7005, 6000, 4500}, false, 192);
    EXPECT_FALSE(f.wide);
    EXPECT_EQ(f.shape, (RectTwips{165, 6885, 6240, 4740}));
    EXPECT_EQ(f.tab, (RectTwips{165, 6525, 6240, 360}));
}

// The bar's height comes off first, 4450 - 250 = 4200, and the width follows as 4200 * 4 / 3 =
// 5600. The vertical bar keeps to the right edge, 5940 - 250 = 5690, so 90 twips stay free beside
// the picture. Neither bar covers the 250 x 250 corner.
TEST(LayoutZoomedPane, PictureAboveTheBarIn4To3) {
    const viewer::ZoomedPaneLayout z = viewer::LayoutZoomedPane(5940, 4450, 250, 250);
    EXPECT_EQ(z.pixHeightTwips, 4200);
    EXPECT_EQ(z.pixWidthTwips, 5600);
    EXPECT_EQ(z.hScroll, (RectTwips{0, 4200, 5690, 250}));
    EXPECT_EQ(z.vScroll, (RectTwips{5690, 0, 250, 4200}));
}

TEST(ComputeScrollRanges, Cases) {
    struct Case {
        const char* what;
        ViewRect view;
        // An empty optional means that no value is given for that property, which is not the same
        // as 0.
        std::optional<int32_t> vMax, vLarge, hMax, hLarge;
        int32_t vValue, hValue;
    };
    // For a bitmap of 200 x 152. uly counts from the bottom while the scroll value counts from the
    // top, so in the first case the value is 152 - 75 - 30 = 47 and the maximum 152 - 75 = 77. In
    // the last case 152 - 60 - 100 is -8, which is raised to 0.
    const Case cases[] = {
        {"zoomed in", {20, 30, 100, 75}, 77, 75, 100, 100, 47, 20},
        {"whole bitmap: nothing to scroll", {0, 0, 200, 152}, {}, {}, {}, {}, 0, 0},
        {"empty rectangle: large change 10", {0, 0, 0, 0}, 152, 10, 200, 10, 152, 0},
        {"top edge above the bitmap: value 0", {0, 100, 50, 60}, 92, 60, 150, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const viewer::ScrollRanges r = viewer::ComputeScrollRanges(c.view, 200, 152);
        EXPECT_EQ(r.vMax, c.vMax);
        EXPECT_EQ(r.vLargeChange, c.vLarge);
        EXPECT_EQ(r.hMax, c.hMax);
        EXPECT_EQ(r.hLargeChange, c.hLarge);
        EXPECT_EQ(r.vValue, c.vValue);
        EXPECT_EQ(r.hValue, c.hValue);
    }
}

// Values outside the range stop at its ends; a plain conversion to 16 bits would wrap 40000 round
// to a negative number.
TEST(ClampScroll, SixteenBitRange) {
    EXPECT_EQ(viewer::ClampScroll(40000), 32767);
    EXPECT_EQ(viewer::ClampScroll(-40000), -32768);
    EXPECT_EQ(viewer::ClampScroll(1234), 1234);
}

TEST(ResizeKeepZoom, Cases) {
    struct Case {
        const char* what;
        ViewRect view;
        double zoom, paneW, paneH;
        int32_t bw, bh;
        ViewRect expected;
        double destW, destH;
    };
    // The top edge, uly + srcHeight, must not move. In the first case it is 200 + 100 = 300 before
    // and 210 + 90 = 300 after; in the third it stays at 76, which forces uly down to -76. The new
    // size is the pane divided by the zoom, limited to the bitmap: 500 / 2 = 250 becomes 200.
    const Case cases[] = {
        // Pane at most as large as the bitmap: half the pane at factor 2; the top row
        // stays, so ULY rises by the 10 rows lost.
        {"pane within the bitmap", {100, 200, 150, 100}, 2, 250, 180, 1000, 750, {100, 210, 125, 90}, 250, 180},
        // 124.5 and 90.5 round to the even neighbour.
        {"halves to even", {100, 200, 150, 100}, 2, 249, 181, 1000, 750, {100, 210, 124, 90}, 249, 181},
        // Wider and taller than both the rectangle and the bitmap: the whole bitmap at
        // factor 2, drawn twice its size; the top edge stays on its row.
        {"pane beyond the bitmap", {0, 0, 100, 76}, 2, 500, 400, 200, 152, {0, -76, 200, 152}, 400, 304},
        // Growing at the same factor shows more rows: ULY falls by the rows gained.
        {"window grows", {10, 50, 100, 75}, 2, 300, 200, 1000, 750, {10, 25, 150, 100}, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const viewer::PaneView p = viewer::ResizeKeepZoom(c.view, c.zoom, c.paneW, c.paneH, c.bw, c.bh);
        EXPECT_EQ(p.rect, c.expected);
        EXPECT_EQ(p.zoomFactor, c.zoom);
        EXPECT_EQ(p.destWidthPx, c.destW);
        EXPECT_EQ(p.destHeightPx, c.destH);
    }
}

TEST(ResizeKeepZoom, ZeroZoomFactorIsDivisionByZero) {
    // A try block and not EXPECT_THROW, because the error's number has to be checked as well.
    try {
        viewer::ResizeKeepZoom({0, 0, 100, 75}, 0, 300, 200, 1000, 750);
        FAIL() << "no error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), 11);
    }
}

// The rectangle stays and the factor changes with the pane: 400 / 100 = 4. A rectangle of width 0
// would mean dividing by zero, so it throws.
TEST(ResizeKeepRect, ZoomFollowsPaneWidth) {
    const viewer::PaneView p = viewer::ResizeKeepRect({10, 20, 100, 75}, 400, 300);
    EXPECT_EQ(p.rect, (ViewRect{10, 20, 100, 75}));
    EXPECT_EQ(p.zoomFactor, 4);
    EXPECT_EQ(p.destWidthPx, 400);
    EXPECT_EQ(p.destHeightPx, 300);
    EXPECT_THROW(viewer::ResizeKeepRect({0, 0, 0, 75}, 400, 300), automation::AutomationError);
}

TEST(Refit, Cases) {
    struct Case {
        const char* what;
        ViewRect view;
        double paneW, paneH;
        ViewRect expected;
        double destW, destH, zoom;
    };
    // The destination is cut to whole pixels but the factor is not: 200 * 300 / 152 is 394.7,
    // expected as 394, while the zoom stays 300.0 / 152. An empty rectangle is made 1 x 1 before
    // the division, so its zoom is 300 and no error comes up.
    const Case cases[] = {
        // 200 / 152 < 4 / 3: fills the height, a band stays at the right.
        {"relatively taller", {0, 0, 200, 152}, 400, 300, {0, 0, 200, 152}, 394, 300, 300.0 / 152},
        // 2 > 4 / 3: fills the width, a band stays below.
        {"relatively wider", {3, 4, 200, 100}, 400, 300, {3, 4, 200, 100}, 400, 200, 2},
        // Equal aspects count as "not wider".
        {"same aspect", {0, 0, 100, 75}, 400, 300, {0, 0, 100, 75}, 400, 300, 4},
        {"empty rectangle becomes 1 x 1", {5, 5, 0, 0}, 300, 300, {5, 5, 1, 1}, 300, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const viewer::PaneView p = viewer::Refit(c.view, c.paneW, c.paneH);
        EXPECT_EQ(p.rect, c.expected);
        EXPECT_EQ(p.destWidthPx, c.destW);
        EXPECT_EQ(p.destHeightPx, c.destH);
        EXPECT_EQ(p.zoomFactor, c.zoom);
    }
    // The pane's height is a divisor too, so 0 throws.
    EXPECT_THROW(viewer::Refit({0, 0, 10, 10}, 300, 0), automation::AutomationError);
}

// 101 * 1.5 = 151.5 is kept as it is, whereas Refit cuts its destination to whole pixels.
TEST(KeepZoom, UnroundedDestination) {
    const viewer::PaneView p = viewer::KeepZoom({0, 0, 101, 75}, 1.5);
    EXPECT_EQ(p.destWidthPx, 151.5);
    EXPECT_EQ(p.destHeightPx, 112.5);
}

} // namespace

namespace {

TEST(LayoutHeaderRow, WrapsOnlyWhenTheDesignedRowDoesNotFit) {
    // The designed row ends at 12564 twips, plus a margin of 120.
    struct Case {
        double clientWidth;
        bool wrapped;
    };
    // The limit itself still fits: 12564 + 120 = 12684 stays on one row, and one twip less wraps.
    // The 6192 moves drawing 2's group so that it ends at 12564 - 6192 = 6372.
    for (const Case c : {Case{15900, false}, Case{12684, false}, Case{12683, true}, Case{6800, true}}) {
        const viewer::HeaderRow r = viewer::LayoutHeaderRow(c.clientWidth);
        EXPECT_EQ(r.wrapped, c.wrapped) << c.clientWidth;
        EXPECT_EQ(r.group2ShiftLeftTwips, c.wrapped ? 6192 : 0);
        EXPECT_EQ(r.extraHeightTwips, c.wrapped ? 600 : 0);
    }
}

// The minimum must agree with LayoutPanes, so the size is fed back into it. The width of 6492 is
// below the wrapping limit, hence the 600 for the second header row both in the height and in the
// top passed on. Three panes then get (5515 - 1125 - 2230) / 2 = 1080 twips of height, exactly the
// least allowed.
TEST(MinimumClientSize, HoldsTheWrappedHeaderAndBothViews) {
    const viewer::SizeTwips s = viewer::MinimumClientSize(525);
    // The wrapped header: drawing 1's group ends at 6372, drawing 2's moved under it too.
    EXPECT_EQ(s.widthTwips, 6372 + 120);
    // Three panes of 72 pixels (1080 twips) under the toolbar and the two header rows.
    EXPECT_EQ(s.heightTwips, 525 + 600 + 2230 + 2 * 1080);
    const viewer::PaneGeometry three = viewer::LayoutPanes(2, s.widthTwips, s.heightTwips, 525 + 600);
    ASSERT_TRUE(three.applied);
    EXPECT_GE(three.heightTwips, 1080);
    const viewer::PaneGeometry one = viewer::LayoutPanes(0, s.widthTwips, s.heightTwips, 525 + 600);
    EXPECT_GT(one.widthTwips, 0);
}

TEST(ScrollBarsNeeded, OnlyForAPartLeftOutOfAtLeastTwoPanePixels) {
    struct Case {
        ViewRect view;
        double zoom;
        bool needed;
    };
    // What counts is the part left out times the zoom. With 799 of 800 columns at 0.5 half a pane
    // pixel is missing, which needs no bars; with 796 it is 4 * 0.5 = 2, which does. At zoom 4 a
    // single missing row already makes 4. A rectangle larger than the bitmap leaves nothing out.
    const Case cases[] = {
        {{0, 0, 800, 600}, 0.5, false}, {{0, -1, 802, 601}, 0.5, false}, // a resize at the fit rounds
        {{0, 0, 799, 600}, 0.5, false}, {{0, 0, 796, 600}, 0.5, true},
        {{0, 0, 800, 599}, 4, true},    {{10, 10, 200, 150}, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::ScrollBarsNeeded(c.view, c.zoom, 800, 600), c.needed) << c.view << " at " << c.zoom;
    // The step is a tenth of the first argument, 300 / 10 = 30. For 20 that would be 2, so the
    // second argument takes over.
    EXPECT_EQ(viewer::ArrowStep(300, 5), 30);
    EXPECT_EQ(viewer::ArrowStep(20, 5), 5) << "at least the small change";
}

TEST(PixelUnderPanePoint, CountsFromOneAndOnlyOverThePicture) {
    // Rows 100..249 from the top of a 400 x 300 bitmap, columns 50..249, at zoom 2.
    const ViewRect v{50, 300 - 100 - 150, 200, 150};
    struct Case {
        double x, y;
        std::optional<viewer::PixelPosition> pixel;
    };
    // The position is divided by the zoom and rounded down, then the rectangle's left or top
    // offset and 1 are added: 399 / 2 gives 199, and 50 + 199 + 1 = 250. At 400 the point is just
    // past the 200 columns. The -1 case matters because -0.5 cut towards zero would land on the
    // first column.
    const Case cases[] = {
        {0, 0, viewer::PixelPosition{51, 101}},
        {1.9, 1.9, viewer::PixelPosition{51, 101}},
        {2, 2, viewer::PixelPosition{52, 102}},
        {399, 299, viewer::PixelPosition{250, 250}},
        {400, 10, std::nullopt},
        {10, 300, std::nullopt},
        {-1, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto p = viewer::PixelUnderPanePoint(v, 2, c.x, c.y, 400, 300);
        EXPECT_EQ(p.has_value(), c.pixel.has_value()) << c.x << ", " << c.y;
        // The check above doesn't end the test on a mismatch, so both optionals are tested before
        // they are read.
        if (p && c.pixel) {
            EXPECT_EQ(*p, *c.pixel) << c.x << ", " << c.y << ": got " << p->column << ", " << p->row;
        }
    }
    EXPECT_FALSE(viewer::PixelUnderPanePoint(v, 0, 1, 1, 400, 300)) << "no zoom factor yet";
}

TEST(PixelToSheet, TheSheetIsFittedAndCentredInTheRendering) {
    // An A4 landscape sheet, 297 x 210 mm, rendered into 2000 x 1500: scale 2000/297,
    // a white band of (1500 - 210 * scale) / 2 = 42.9 pixels above and below. Units
    // from the sheet's top-left corner, y down, as the change regions' boxes.
    const double scale = 2000.0 / 297;
    const double band = (1500 - 210 * scale) / 2;
    struct Case {
        viewer::PixelPosition pixel;
        std::optional<std::pair<double, double>> mm;
    };
    // A pixel stands for its centre, so column 1 is at 0.5 and row 44 at 43.5. Row 44 is the first
    // on the sheet, as the centre of row 43, 42.5, is still above the band's edge at 42.9. At the
    // bottom the sheet ends at 1457.07, which makes row 1457 the last.
    const Case cases[] = {
        {{1, 44}, std::pair{0.5 / scale, (43.5 - band) / scale}},
        {{1000, 750}, std::pair{999.5 / scale, (749.5 - band) / scale}},
        {{2000, 1500 - 43}, std::pair{1999.5 / scale, (1456.5 - band) / scale}},
        {{1000, 10}, std::nullopt}, // in the band above the sheet
        {{1000, 1490}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto p = viewer::PixelToSheet(c.pixel, 2000, 1500, 297, 210);
        // An ASSERT, so that c.mm is known to hold a value wherever p does.
        ASSERT_EQ(p.has_value(), c.mm.has_value()) << c.pixel.column << ", " << c.pixel.row;
        if (p) {
            // A tolerance, because the same formula worked out in another order can differ in the
            // last digits.
            EXPECT_NEAR(p->x, c.mm->first, 1e-9);
            EXPECT_NEAR(p->y, c.mm->second, 1e-9);
        }
    }
    EXPECT_FALSE(viewer::PixelToSheet({1, 1}, 2000, 1500, 0, 210)) << "a sheet without area";
}

} // namespace
