// Paper space as R12 writers save it: viewports described only by their "ACAD" extended
// data, and the paper size from $PLIMMIN / $PLIMMAX. The two revisions in fixtures/ are
// written by fixtures/make_r12_viewport.py, which says what they hold.

#include "DxfFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dxftest;

namespace {

std::string fixturePath(const std::string& name) {
    const std::string real = realDrawingPath("");
    return real.substr(0, real.size() - std::string("data/real/").size()) + "dxf/fixtures/" + name;
}

bool inkNear(const Raster& r, int x, int y, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < r.width && y + dy < r.height && r.ink(x + dx, y + dy))
                return true;
    return false;
}

// The fixtures' paper is 420 x 297 mm: at 841 x 595 pixels one millimetre is two pixels
// and the paper's top-left corner is pixel (0, 0).
constexpr int kPaperW = 841, kPaperH = 595;
int colOf(double paperX) {
    return int(std::floor(0.5 + 2 * paperX));
}
int rowOf(double paperY) {
    return int(std::floor(0.5 + 2 * (297 - paperY)));
}
// Viewport 2 shows model (100, 50) at the paper's (210, 148.5), 1.25 mm per model unit.
double paperX(double modelX) {
    return 210 + 1.25 * (modelX - 100);
}
double paperY(double modelY) {
    return 148.5 + 1.25 * (modelY - 50);
}

TEST(R12Viewport, SheetsAreTheModelAndTheLimitsOfTheActivePaperSpace) {
    for (const char* name : {"r12_viewport_A.dxf", "r12_viewport_B.dxf"}) {
        SCOPED_TRACE(name);
        auto d = drawhost::dxf::openDxfDrawing(fixturePath(name));
        auto sheets = d->sheets();
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].name, "Model");
        EXPECT_DOUBLE_EQ(sheets[0].width, 200);
        EXPECT_DOUBLE_EQ(sheets[0].height, 100);
        EXPECT_FALSE(sheets[0].empty);
        EXPECT_EQ(sheets[1].name, "Layout1");
        EXPECT_DOUBLE_EQ(sheets[1].width, 420);
        EXPECT_DOUBLE_EQ(sheets[1].height, 297);
        EXPECT_EQ(sheets[1].units, "mm");
        EXPECT_FALSE(sheets[1].empty);
        EXPECT_EQ(d->initialSheet(), 1u) << "$TILEMODE 0 makes the paper space current";
    }
}

TEST(R12Viewport, ShowsTheModelAtTheViewsScaleAndPlace) {
    auto d = drawhost::dxf::openDxfDrawing(fixturePath("r12_viewport_A.dxf"));
    Raster r = render(*d, 1, kPaperW, kPaperH);
    struct Case {
        const char* what;
        double modelX, modelY;
        bool ink;
    };
    const Case cases[] = {
        {"plate, left edge", 0, 50, true},
        {"plate, right edge", 200, 30, true},
        {"plate, top edge", 100, 100, true},
        {"plate, bottom edge", 120, 0, true},
        {"left hole, rightmost point", 52, 60, true},
        {"right hole, lowest point", 160, 48, true},
        {"line under the holes", 100, 40, true},
        {"left hole, centre", 40, 60, false},
        {"inside the frame, left of the plate", -10, 50, false},
        {"inside the frame, below the plate", 100, -6, false},
    };
    for (const Case& c : cases) {
        int x = colOf(paperX(c.modelX)), y = rowOf(paperY(c.modelY));
        EXPECT_EQ(inkNear(r, x, y), c.ink)
            << c.what << ": model (" << c.modelX << ", " << c.modelY << ") at pixel (" << x << ", " << y << ")";
    }
    // Nothing outside the viewport's frame (paper 60..360 x 73.5..223.5) and the plate's
    // ink spans the width it is scaled to.
    int left = kPaperW, right = -1;
    for (int y = 0; y < kPaperH; ++y)
        for (int x = 0; x < kPaperW; ++x)
            if (r.ink(x, y)) {
                ASSERT_TRUE(x >= colOf(60) && x <= colOf(360) && y >= rowOf(223.5) && y <= rowOf(73.5))
                    << "ink at (" << x << ", " << y << ") outside the viewport";
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR(left, colOf(paperX(0)), 1);
    EXPECT_NEAR(right, colOf(paperX(200)), 1);
}

TEST(R12Viewport, RevisionWithEightLabelsDiffersExactlyWhereTheLabelsAre) {
    auto a = drawhost::dxf::openDxfDrawing(fixturePath("r12_viewport_A.dxf"));
    auto b = drawhost::dxf::openDxfDrawing(fixturePath("r12_viewport_B.dxf"));
    Raster ra = render(*a, a->initialSheet(), kPaperW, kPaperH);
    Raster rb = render(*b, b->initialSheet(), kPaperW, kPaperH);
    EXPECT_GT(ra.inkCount(), 1000u);
    EXPECT_GT(rb.inkCount(), 1000u);
    // Label k ("H1" ... "H8", 5 high) starts at model (8 + 24 k, 20): a box around it.
    auto labelOf = [](int x, int y) {
        for (int k = 0; k < 8; ++k) {
            double x0 = 8 + 24 * k;
            if (x >= colOf(paperX(x0 - 1)) && x <= colOf(paperX(x0 + 14)) && y >= rowOf(paperY(27)) &&
                y <= rowOf(paperY(18)))
                return k;
        }
        return -1;
    };
    int changed[8] = {};
    for (int y = 0; y < kPaperH; ++y)
        for (int x = 0; x < kPaperW; ++x)
            if (ra.at(x, y) != rb.at(x, y)) {
                int k = labelOf(x, y);
                ASSERT_GE(k, 0) << "a difference at (" << x << ", " << y << "), away from the labels";
                ++changed[k];
            }
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(changed[k], 20) << "label H" << k + 1;
}

// An R12 drawing: paper 0..100 x 0..100, a model line from (0, 0) to (30, 0), and a
// viewport (id 2) centred on the paper, 80 x 80, whatever `view` says of its view.
std::string r12WithViewport(const std::string& view) {
    std::string header = groups({{9, "$ACADVER"},
                                 {1, "AC1009"},
                                 {9, "$TILEMODE"},
                                 {70, "0"},
                                 {9, "$PLIMMIN"},
                                 {10, "0"},
                                 {20, "0"},
                                 {9, "$PLIMMAX"},
                                 {10, "100"},
                                 {20, "100"}});
    std::string vp = "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n80\n41\n80\n68\n2\n69\n2\n" + view;
    return drawing(line(0, 0, 30, 0) + vp, "", "", header);
}

// The extended data of an R12 viewport, from its version to the back clip.
std::string mview(double twist, double height, double cx, double cy, const std::string& app = "ACAD") {
    auto n = [](double v) { return std::to_string(v); };
    return groups({{1001, app},   {1000, "MVIEW"},  {1002, "{"},  {1070, "16"}, {1010, "0"},      {1020, "0"},
                   {1030, "0"},   {1010, "0"},      {1020, "0"},  {1030, "1"},  {1040, n(twist)}, {1040, n(height)},
                   {1040, n(cx)}, {1040, n(cy)},    {1040, "50"}, {1040, "0"},  {1040, "0"},      {1070, "0"},
                   {1002, "{"},   {1003, "HIDDEN"}, {1002, "}"},  {1002, "}"}});
}

TEST(R12Viewport, ViewComesFromTheGroupCodesOrElseFromWellFormedExtendedData) {
    // On 101 x 101 pixels one paper unit is one pixel; the view centre (0, 0) sits at
    // paper (50, 50), so at scale 1 the model line runs to paper (80, 50) unturned, or
    // up to (50, 80) turned a quarter.
    const std::string groupCodes = "12\n0\n22\n0\n45\n80\n";
    struct Case {
        const char* what;
        std::string view;
        bool along, up; // ink at model (20, 0) unturned / turned a quarter
    };
    const Case cases[] = {
        {"extended data", mview(0, 80, 0, 0), true, false},
        {"extended data, twist in radians", mview(1.5707963267948966, 80, 0, 0), false, true},
        {"group code twist in degrees", groupCodes + "51\n90\n", false, true},
        {"group codes win over extended data", groupCodes + mview(0, 10, 500, 500), true, false},
        {"no view at all", "", false, false},
        {"another application's extended data", mview(0, 80, 0, 0, "OTHER"), false, false},
        {"extended data without the points",
         groups({{1001, "ACAD"}, {1000, "MVIEW"}, {1070, "16"}, {1040, "0"}, {1040, "80"}, {1040, "0"}, {1040, "0"}}),
         false, false},
        {"view height zero", mview(0, 0, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(r12WithViewport(c.view));
        ASSERT_EQ(d->sheets().size(), 2u);
        EXPECT_FALSE(d->sheets()[1].empty) << "a layout with a viewport is not empty";
        Raster r = render(*d, 1, 101, 101);
        EXPECT_EQ(inkNear(r, 70, 50), c.along);
        EXPECT_EQ(inkNear(r, 50, 30), c.up);
        if (!c.along && !c.up) {
            EXPECT_EQ(r.inkCount(), 0u);
        }
    }
}

TEST(R12Viewport, PaperSizeIsTheLimitsGrownToWhatIsDrawn) {
    struct Case {
        const char* what;
        std::string limits;
        double width, height;
    };
    auto limits = [](const char* x0, const char* y0, const char* x1, const char* y1) {
        return groups({{9, "$PLIMMIN"}, {10, x0}, {20, y0}, {9, "$PLIMMAX"}, {10, x1}, {20, y1}});
    };
    // Paper space draws a line from (10, 10) to (150, 30).
    const Case cases[] = {
        {"limits around the drawing", limits("0", "0", "420", "297"), 420, 297},
        {"drawing beyond the limits", limits("0", "0", "100", "50"), 150, 50},
        {"limits without area", limits("0", "0", "0", "297"), 140, 20},
        {"no limits", "", 140, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(drawing(line(0, 0, 5, 5) + line(10, 10, 150, 30, "67\n1\n"), "", "", c.limits));
        auto sheets = d->sheets();
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_DOUBLE_EQ(sheets[1].width, c.width);
        EXPECT_DOUBLE_EQ(sheets[1].height, c.height);
    }
}

// Paper 0..100 x 0..100 (R12 style, no LAYOUT objects) with viewports of a model that
// draws a line on layer A at y = -10, one on layer B at y = 10, and block K, inserted on
// layer B, whose layer-0 line lies at y = 0; all from x = -15 to 15.
std::string twoViewports(const std::string& vp1, const std::string& vp2, const std::string& tables = "") {
    std::string header = groups({{9, "$TILEMODE"},
                                 {70, "0"},
                                 {9, "$PLIMMIN"},
                                 {10, "0"},
                                 {20, "0"},
                                 {9, "$PLIMMAX"},
                                 {10, "100"},
                                 {20, "100"}});
    std::string layers = tables.empty() ? groups({{0, "TABLE"},
                                                  {2, "LAYER"},
                                                  {0, "LAYER"},
                                                  {5, "A1"},
                                                  {2, "A"},
                                                  {70, "0"},
                                                  {62, "7"},
                                                  {0, "LAYER"},
                                                  {5, "B1"},
                                                  {2, "B"},
                                                  {70, "0"},
                                                  {62, "7"},
                                                  {0, "ENDTAB"}})
                                        : tables;
    auto onLayer = [](std::string entity, const std::string& layer) {
        return entity.replace(entity.find("\n8\n0\n"), 5, "\n8\n" + layer + "\n");
    };
    std::string model =
        onLayer(line(-15, -10, 15, -10), "A") + onLayer(line(-15, 10, 15, 10), "B") + onLayer(insert("K", 0, 0), "B");
    auto vp = [](double cx, int id, const std::string& extra) {
        return "0\nVIEWPORT\n8\n0\n67\n1\n10\n" + std::to_string(cx) + "\n20\n50\n40\n40\n41\n40\n68\n" +
               std::to_string(id) + "\n69\n" + std::to_string(id) + "\n12\n0\n22\n0\n45\n40\n" + extra;
    };
    return drawing(model + vp(25, 2, vp1) + vp(75, 3, vp2), block("K", line(-15, 0, 15, 0)), layers, header);
}

TEST(ViewportLayers, LayersFrozenInOneViewportAreLeftOutThereOnly) {
    struct Case {
        const char* what;
        std::string freeze;
    };
    const Case cases[] = {
        {"by soft pointer (331)", "331\nB1\n"},
        {"by hard pointer (341)", "341\nB1\n"},
        {"by name in R12 extended data",
         groups({{1001, "ACAD"}, {1000, "MVIEW"}, {1002, "{"}, {1003, "B"}, {1002, "}"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(twoViewports("", c.freeze));
        ASSERT_EQ(d->sheets().size(), 2u);
        Raster r = render(*d, 1, 101, 101);
        // Viewport 1 (paper x 5..45) shows all three lines; viewport 2 (55..95) only A's,
        // since the insert on layer B hides its whole block.
        EXPECT_TRUE(inkNear(r, 25, 60)) << "layer A in viewport 1";
        EXPECT_TRUE(inkNear(r, 25, 40)) << "layer B in viewport 1";
        EXPECT_TRUE(inkNear(r, 25, 50)) << "block on layer B in viewport 1";
        EXPECT_TRUE(inkNear(r, 75, 60)) << "layer A in viewport 2";
        EXPECT_FALSE(inkNear(r, 75, 40)) << "layer B frozen in viewport 2";
        EXPECT_FALSE(inkNear(r, 75, 50)) << "the block inserted on layer B too";
    }
}

TEST(ViewportClip, AClipBoundaryEntityCutsTheViewNotItsFrame) {
    // A model filled solid far around; the viewport (paper 10..90 both ways) clipped by a
    // triangle with its corners at (10, 10), (90, 10) and (50, 90).
    std::string header = groups({{9, "$TILEMODE"}, {70, "0"}});
    std::string fill = "0\nHATCH\n8\n0\n70\n1\n91\n1\n92\n2\n72\n0\n73\n1\n93\n4\n10\n-500\n20\n-500\n10\n500\n"
                       "20\n-500\n10\n500\n20\n500\n10\n-500\n20\n500\n";
    std::string triangle =
        "0\nLWPOLYLINE\n5\nC1\n8\n0\n67\n1\n90\n3\n70\n1\n10\n10\n20\n10\n10\n90\n20\n10\n10\n50\n20\n90\n";
    auto viewport = [](const std::string& clip) {
        return "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n80\n41\n80\n68\n2\n69\n2\n12\n0\n22\n0\n45\n80\n" + clip;
    };
    struct Case {
        const char* what;
        std::string clip;
        bool cornersInked; // the viewport's top corners, outside the triangle
    };
    const Case cases[] = {
        {"clipped", "90\n65536\n340\nC1\n", false},
        {"boundary named, clipping flag off", "90\n0\n340\nC1\n", true},
        {"flag on, no such entity", "90\n65536\n340\nFFFF\n", true},
        {"a viewport never clips", "5\nV1\n90\n65536\n340\nV1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(drawing(fill + triangle + viewport(c.clip), "", "", header));
        auto sheets = d->sheets();
        ASSERT_EQ(sheets.size(), 2u);
        ASSERT_DOUBLE_EQ(sheets[1].width, 80);
        Raster r = render(*d, 1, 81, 81); // paper (10, 10) is pixel (0, 80)
        EXPECT_TRUE(r.ink(40, 60)) << "inside the triangle";
        EXPECT_EQ(r.ink(5, 5), c.cornersInked);
        EXPECT_EQ(r.ink(75, 5), c.cornersInked);
    }
}

TEST(ViewportView, TwistTurnsTheModelAboutTheViewTarget) {
    // Target (100, 0), view centre (0, 0): the target sits in the viewport's middle
    // (paper 50, 50); a quarter twist turns the model line from it towards +x upwards.
    std::string line1 = line(100, 0, 130, 0);
    std::string vp = "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n80\n41\n80\n68\n2\n69\n2\n"
                     "12\n0\n22\n0\n17\n100\n27\n0\n45\n80\n";
    std::string header = groups({{9, "$TILEMODE"},
                                 {70, "0"},
                                 {9, "$PLIMMIN"},
                                 {10, "0"},
                                 {20, "0"},
                                 {9, "$PLIMMAX"},
                                 {10, "100"},
                                 {20, "100"}});
    struct Case {
        const char* what;
        std::string twist;
        int x, y; // pixel (from the top) on the turned line
    };
    const Case cases[] = {{"no twist", "", 70, 50}, {"a quarter", "51\n90\n", 50, 30}, {"half", "51\n180\n", 30, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(drawing(line1 + vp + c.twist, "", "", header));
        Raster r = render(*d, 1, 101, 101);
        EXPECT_TRUE(inkNear(r, c.x, c.y));
        EXPECT_TRUE(inkNear(r, 50, 50)) << "the target";
        EXPECT_LT(r.inkCount(), 40u) << "only the line";
    }
}

} // namespace
