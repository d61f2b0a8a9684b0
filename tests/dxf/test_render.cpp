// Geometry, colours, layers, blocks and fills land on the pixels they should.

#include "DxfFixture.h"

#include "drawhost/dxf/HatchPattern.h"
#include "drawhost/dxf/Palette.h"
#include "drawhost/dxf/Renderer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dxftest;

namespace {

// A 100 x 100 frame of lines makes the sheet's extents (0,0)-(100,100), so that on a
// 101 x 101 raster one drawing unit is one pixel and y = 100 is row 0.
const std::string kFrame = line(0, 0, 100, 0) + line(100, 0, 100, 100) + line(100, 100, 0, 100) + line(0, 100, 0, 0);

// The entity moved from layer "0" to `layer`.
std::string onLayer(std::string entity, const std::string& layer) {
    // Replaces the first layer group only: "\n8\n0\n" is five characters, and its leading newline
    // makes sure that 8 is a whole line and not the end of another number. An entity without that
    // group makes find return npos, and replace then throws std::out_of_range.
    return entity.replace(entity.find("\n8\n0\n"), 5, "\n8\n" + layer + "\n");
}

// Renders sheet 0 with the frame placed before the entities. The scale of one pixel per unit holds
// only while the entities stay within 0..100; a point (x, y) is then read at column x, row 100 -
// y.
Raster draw(const std::string& entities, const std::string& blocks = "", const std::string& tables = "",
            const std::string& header = "") {
    auto d = open(drawing(kFrame + entities, blocks, tables, header));
    return render(*d, 0, 101, 101);
}

TEST(Render, FrameLinesLandOnTheOuterPixelsAndTheRestIsWhite) {
    Raster r = draw("");
    for (int i = 0; i <= 100; i += 10) {
        EXPECT_EQ(r.at(i, 0), 0u) << "top at x=" << i;
        EXPECT_EQ(r.at(i, 100), 0u) << "bottom at x=" << i;
        EXPECT_EQ(r.at(0, i), 0u) << "left at y=" << i;
        EXPECT_EQ(r.at(100, i), 0u) << "right at y=" << i;
    }
    // Four sides of 101 pixels share four corners: 4 * 101 - 4 = 400. The loop samples every tenth
    // pixel; this total rules out thicker lines and stray ink elsewhere.
    EXPECT_EQ(r.inkCount(), 400u);
}

TEST(Render, SameFileWithAnyLineEndingGivesTheSamePixels) {
    std::string lf = drawing(kFrame + "0\nCIRCLE\n8\n0\n10\n50\n20\n50\n40\n20\n");
    std::string crlf, cr;
    // Builds the CR LF and the lone CR variant from the same LF text, so the line ending is the
    // only difference between the three drawings.
    for (char ch : lf) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        cr += ch == '\n' ? '\r' : ch;
    }
    Raster a = render(*open(lf), 0, 101, 101);
    EXPECT_EQ(a.px, render(*open(crlf), 0, 101, 101).px);
    EXPECT_EQ(a.px, render(*open(cr), 0, 101, 101).px);
}

TEST(Render, CircleArcAndEllipsePassThroughTheirPoints) {
    Raster r = draw("0\nCIRCLE\n8\n0\n10\n50\n20\n50\n40\n20\n"
                    "0\nARC\n8\n0\n10\n50\n20\n50\n40\n40\n50\n0\n51\n90\n"
                    "0\nELLIPSE\n8\n0\n10\n50\n20\n50\n11\n45\n21\n0\n40\n0.2\n41\n0\n42\n6.283185307\n");
    // Circle r=20: (70,50) (50,70) (30,50); rows count from the top.
    EXPECT_TRUE(r.ink(70, 50));
    EXPECT_TRUE(r.ink(50, 30));
    EXPECT_TRUE(r.ink(30, 50));
    // Arc r=40 from 0 to 90 degrees: (90,50) and (50,90) but not (10,50).
    EXPECT_TRUE(r.ink(90, 50));
    EXPECT_TRUE(r.ink(50, 10));
    EXPECT_FALSE(r.ink(10, 50));
    // Ellipse 45 x 9: (95,50) and (50,41).
    EXPECT_TRUE(r.ink(95, 50));
    EXPECT_TRUE(r.ink(50, 59));
    // Row 75 is y = 25, which lies below the circle (lowest point y = 30) and the ellipse (y =
    // 41), while the arc covers only the upper right quarter.
    EXPECT_FALSE(r.ink(50, 75));
}

TEST(Render, BulgesAndMirroredExtrusionsPlaceArcsRight) {
    // A bulge of 1 from (20,50) to (60,50) turns counter-clockwise: a half circle below.
    // A circle written with extrusion (0,0,-1) at OCS (-70,50) lies at world (70,50).
    Raster r = draw("0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n20\n20\n50\n42\n1\n10\n60\n20\n50\n"
                    "0\nCIRCLE\n8\n0\n10\n-70\n20\n50\n40\n10\n210\n0\n220\n0\n230\n-1\n");
    // The bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees: centre
    // (40,50), radius 20, lowest point (40,30). The next check looks at (40,70), where the arc
    // would pass if it turned the other way.
    EXPECT_TRUE(r.ink(40, 100 - 30));
    EXPECT_FALSE(r.ink(40, 100 - 70));
    // The extrusion (0,0,-1) negates x, which puts the circle of radius 10 at (70,50), from x = 60
    // to 80. This point is the one that proves it, because (60,50) is also the end of the
    // polyline.
    EXPECT_TRUE(r.ink(80, 50));
    EXPECT_TRUE(r.ink(60, 50));
    EXPECT_FALSE(r.ink(30, 40));
}

TEST(Render, ColoursFromEntityLayerTrueColourAndBlock) {
    std::string tables = groups({{0, "TABLE"},
                                 {2, "LAYER"},
                                 {0, "LAYER"},
                                 {2, "GREEN"},
                                 {70, "0"},
                                 {62, "3"},
                                 {0, "LAYER"},
                                 {2, "WHITE"},
                                 {70, "0"},
                                 {62, "7"},
                                 {0, "ENDTAB"}});
    // Colour 0 means BYBLOCK: the line has no colour of its own and takes that of the insert which
    // places it.
    std::string blocks = block("B", line(0, 0, 10, 0, "62\n0\n"));
    Raster r = draw(line(10, 90, 30, 90, "62\n1\n") +            // ACI red
                        onLayer(line(10, 80, 30, 80), "GREEN") + // BYLAYER green
                        line(10, 70, 30, 70, "420\n1193046\n") + // true colour 0x123456
                        onLayer(line(10, 60, 30, 60), "WHITE") + // colour 7 prints black
                        insert("B", 10, 50, "62\n5\n"),          // BYBLOCK takes the insert's blue
                    blocks, tables);
    // The lines lie at y = 90, 80, 70, 60 and 50, hence rows 10 to 50. The background is white, so
    // the black expected for colour 7 cannot come from a line that was not drawn.
    EXPECT_EQ(r.at(20, 10), 0xFF0000u);
    EXPECT_EQ(r.at(20, 20), 0x00FF00u);
    EXPECT_EQ(r.at(20, 30), 0x123456u);
    EXPECT_EQ(r.at(20, 40), 0x000000u);
    EXPECT_EQ(r.at(15, 50), 0x0000FFu);
}

TEST(Render, LayersOffOrFrozenAreHiddenButNonPlottingLayersAreDrawn) {
    // Three different switches: a negative colour in group 62 turns a layer off, bit 1 of group 70
    // freezes it, and 290 = 0 excludes it from plotting. Only the first two hide entities here.
    std::string tables = groups({{0, "TABLE"},
                                 {2, "LAYER"},
                                 {0, "LAYER"},
                                 {2, "OFF"},
                                 {70, "0"},
                                 {62, "-1"},
                                 {0, "LAYER"},
                                 {2, "FROZEN"},
                                 {70, "1"},
                                 {62, "1"},
                                 {0, "LAYER"},
                                 {2, "NOPLOT"},
                                 {70, "0"},
                                 {62, "1"},
                                 {290, "0"},
                                 {0, "ENDTAB"}});
    // Layer "0" entities of a block follow the insert's layer.
    std::string blocks = block("B", line(0, 0, 10, 0));
    Raster r = draw(onLayer(line(10, 90, 30, 90), "OFF") + onLayer(line(10, 80, 30, 80), "FROZEN") +
                        onLayer(line(10, 70, 30, 70), "NOPLOT") + onLayer(insert("B", 10, 60), "OFF"),
                    blocks, tables);
    EXPECT_FALSE(r.ink(20, 10));
    EXPECT_FALSE(r.ink(20, 20));
    EXPECT_TRUE(r.ink(20, 30));
    // The block's line is on layer "0", which is not off itself; it disappears because its insert
    // is on OFF.
    EXPECT_FALSE(r.ink(15, 40));
}

TEST(Render, InsertScalesRotatesAndRepeatsItsBlock) {
    // Block: a 10-unit line along x from its base point (5,0).
    std::string blocks = block("B", line(5, 0, 15, 0), 5, 0);
    Raster r = draw(insert("B", 20, 20, "41\n2\n42\n2\n50\n90\n") +             // 20 up from (20,20)
                        insert("B", 50, 80, "70\n3\n71\n2\n44\n15\n45\n-10\n"), // 3 x 2 array
                    blocks);
    // The base point (5,0) is subtracted first, then the scale of 2 and the turn apply, so the
    // line runs from (20,20) to (20,40). The samples at y = 35 and 39 would be blank without the
    // scale, as the line would end at y = 30.
    EXPECT_TRUE(r.ink(20, 80 - 15));
    EXPECT_TRUE(r.ink(20, 80 - 19));
    EXPECT_FALSE(r.ink(25, 80 - 10));
    // Columns are 15 apart and rows -10, so the cells start at x = 50, 65, 80 and y = 80, 70. Each
    // sample is the middle of a 10-unit line, such as (70,70) for column 1, row 1.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 2; ++row)
            EXPECT_TRUE(r.ink(55 + 15 * c, 100 - (80 - 10 * row))) << "cell " << c << "," << row;
}

TEST(Render, SolidHatchFillsByEvenOddSoIslandsStayEmpty) {
    // Gives one closed polyline path with the vertices (a,a), (b,a), (b,b), (a,b). Group 91 of the
    // hatch must equal the number of paths appended, here 2.
    auto square = [](double a, double b) {
        std::ostringstream s;
        s << "92\n3\n72\n0\n73\n1\n93\n4\n10\n"
          << a << "\n20\n"
          << a << "\n10\n"
          << b << "\n20\n"
          << a << "\n10\n"
          << b << "\n20\n"
          << b << "\n10\n"
          << a << "\n20\n"
          << b << "\n97\n0\n";
        return s.str();
    };
    std::string hatch = "0\nHATCH\n8\n0\n62\n1\n10\n0\n20\n0\n30\n0\n2\nSOLID\n70\n1\n71\n0\n91\n2\n" + square(10, 90) +
                        square(40, 60) + "75\n0\n76\n1\n98\n0\n";
    Raster r = draw(hatch);
    // Even-odd by example: going right from (20,80) only the outer edge at x = 90 is crossed, so
    // the point is filled. From (50,50) the edges at 60 and 90 are crossed, an even count, so it
    // stays empty.
    EXPECT_EQ(r.at(20, 20), 0xFF0000u);
    EXPECT_EQ(r.at(50, 50), 0xFFFFFFu) << "the island";
    EXPECT_EQ(r.at(80, 80), 0xFF0000u);
}

TEST(Render, PatternHatchDrawsItsLinesOnlyInsideTheBoundary) {
    // One family of horizontal lines 10 apart inside the square 20..80.
    std::string hatch = "0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n2\nLINES\n70\n0\n71\n0\n91\n1\n"
                        "92\n1\n93\n4\n72\n1\n10\n20\n20\n20\n11\n80\n21\n20\n72\n1\n10\n80\n20\n20\n11\n80\n21\n80\n"
                        "72\n1\n10\n80\n20\n80\n11\n20\n21\n80\n72\n1\n10\n20\n20\n80\n11\n20\n21\n20\n97\n0\n"
                        "75\n0\n76\n1\n52\n0\n41\n1\n77\n0\n78\n1\n53\n0\n43\n0\n44\n5\n45\n0\n46\n10\n79\n0\n98\n0\n";
    Raster r = draw(hatch);
    // The family starts at (0,5) and steps by (0,10), so its lines lie at y = 45 and 55 and leave
    // 50 blank. The last check is on the line y = 45 but left of the square.
    EXPECT_TRUE(r.ink(50, 100 - 45));
    EXPECT_TRUE(r.ink(50, 100 - 55));
    EXPECT_FALSE(r.ink(50, 100 - 50));
    EXPECT_FALSE(r.ink(10, 100 - 45)) << "outside the boundary";
}

TEST(Render, PatternHatchWithAFarOffBaseEnds) {
    // At 1e17 a double's step is 16: counting the parallels by adding 1 to a double
    // never moved past the first, which misses the boundary.
    drawhost::dxf::HatchE hatch;
    // One family at angle 0, based at (0, 1e17), with parallels 1 apart and no dashes. The ring
    // only spans y = 20 to 30.
    hatch.pattern.push_back({0, {0, 1e17}, {0, 1}, {}});
    const std::vector<std::vector<drawhost::dxf::Vec2>> rings{{{0, 20}, {10, 20}, {10, 30}, {0, 30}}};
    // Starts as true, so the check below also shows that the function writes its result.
    bool tooDense = true;
    auto dashes = drawhost::dxf::hatchPatternSegments(hatch, rings, 1000, &tooDense);
    EXPECT_FALSE(tooDense);
    // Parallels 1 apart across a height of 10 give about 11 lines. Only an upper bound is asked
    // for, since positions computed from so distant a base are rounded.
    EXPECT_LE(dashes.size(), 17u);
}

TEST(Render, TextIsDrawnAtItsAlignmentPoint) {
    // Right-aligned text ending at x=90, and centred text around x=30.
    Raster r = draw("0\nTEXT\n8\n0\n10\n0\n20\n0\n11\n90\n21\n50\n40\n10\n1\nHHHH\n72\n2\n"
                    "0\nTEXT\n8\n0\n10\n0\n20\n0\n11\n30\n21\n20\n40\n10\n1\nHH\n72\n1\n");
    // Counts inked pixels in one row, both ends included. The ranges below stop at x = 99 to leave
    // out the frame's right side at x = 100.
    auto rowInk = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += r.ink(x, y);
        return n;
    };
    // The baseline is y = 50 and the height 10, so this row cuts the capitals at half height. Both
    // texts have (0,0) in groups 10 and 20, so a reader that ignored the alignment point in 11 and
    // 21 would draw them elsewhere.
    int yMid = 100 - 55;
    EXPECT_GT(rowInk(yMid, 60, 90), 0);
    EXPECT_EQ(rowInk(yMid, 92, 99), 0) << "nothing right of the alignment point";
    EXPECT_GT(rowInk(100 - 25, 20, 29), 0);
    EXPECT_GT(rowInk(100 - 25, 31, 40), 0);
    EXPECT_EQ(rowInk(100 - 25, 45, 99), 0);
}

TEST(Render, MTextInARotatedInsertRestsItsDescenderOnTheAttachmentPoint) {
    // Bottom-centre "pH" in a block turned by 90 degrees: the text's down is +x on the
    // sheet, so the descender of "p" reaches x = 50 and nothing lies beyond it.
    std::string mtext = "0\nMTEXT\n8\n0\n10\n0\n20\n0\n40\n20\n71\n8\n1\npH\n";
    Raster r = draw(insert("B", 50, 50, "50\n90\n"), block("B", mtext));
    // Rows 0 and 100 are left out because the frame would add ink to every column.
    auto columnInk = [&](int x) {
        int n = 0;
        for (int y = 1; y < 100; ++y)
            n += r.ink(x, y);
        return n;
    };
    EXPECT_GT(columnInk(49), 0) << "the descender comes down to the point";
    // Starts at 52, which leaves the pixels right at the attachment point unchecked, and ends
    // before the frame's side at x = 100.
    for (int x = 52; x < 99; ++x)
        EXPECT_EQ(columnInk(x), 0) << "ink below the box at x = " << x;
    EXPECT_GT(columnInk(40), 0) << "the capitals stand above it";
}

TEST(Render, WipeoutCoversWhatLiesBelowIt) {
    std::string wipeout = "0\nWIPEOUT\n8\n0\n10\n20\n20\n20\n11\n60\n21\n0\n12\n0\n22\n60\n13\n1\n23\n1\n71\n1\n91\n2\n"
                          "14\n-0.5\n24\n-0.5\n14\n0.5\n24\n0.5\n";
    // The wipeout spans 20..80 in both directions and follows the line in the file, so it hides
    // the line's middle. At x = 10 the line is outside it and stays visible.
    Raster r = draw(line(0, 50, 100, 50) + wipeout);
    EXPECT_TRUE(r.ink(10, 50));
    EXPECT_FALSE(r.ink(50, 50));
}

TEST(Render, XLineCountsOnlyItsBasePointAndCrossesTheSheet) {
    auto d = open(drawing(kFrame + "0\nXLINE\n8\n0\n10\n50\n20\n50\n11\n1\n21\n1\n"));
    auto sheets = d->sheets();
    // The frame alone sets the width: the base point (50,50) lies inside it and the endless line
    // adds nothing. The line still has to reach (5,5) and (95,95).
    EXPECT_DOUBLE_EQ(sheets[0].width, 100);
    Raster r = render(*d, 0, 101, 101);
    EXPECT_TRUE(r.ink(5, 95));
    EXPECT_TRUE(r.ink(95, 5));
}

struct LineweightCase {
    double mm, pxPerMm, expected;
};

TEST(Lineweight, ThinBelowThirtyHundredthsThenScaledAndRounded) {
    // Below 0.30 mm the result is 1 at any scale: 0.29 mm at 100 would otherwise be 29. From there
    // on the product is rounded, 3.5 to 4 and 4.4 to 4, and is at least 1, as 2.0 * 0.2 = 0.4
    // shows.
    const LineweightCase cases[] = {{-1, 10, 1},   {0, 10, 1},   {0.25, 10, 1}, {0.29, 100, 1}, {0.30, 10, 3},
                                    {0.35, 10, 4}, {0.50, 1, 1}, {2.0, 0.2, 1}, {1.0, 4.4, 4}};
    for (auto c : cases)
        EXPECT_EQ(drawhost::dxf::lineweightPixels(c.mm, c.pxPerMm), c.expected) << c.mm << " mm at " << c.pxPerMm;
}

// Index 7 is expected as black, which is what the colour test above relies on for its WHITE layer.
TEST(Palette, KnownIndexes) {
    EXPECT_EQ(drawhost::dxf::aciToRgb(1), 0xFF0000u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(5), 0x0000FFu);
    EXPECT_EQ(drawhost::dxf::aciToRgb(7), 0x000000u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(10), 0xFF0000u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(30), 0xFF7F00u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(8), 0x808080u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(11), 0xFF7F7Fu);
    EXPECT_EQ(drawhost::dxf::aciToRgb(22), 0xA52900u);
    EXPECT_EQ(drawhost::dxf::aciToRgb(250), 0x333333u);
}

} // namespace

namespace {

TEST(Render, RowsHandedOverAreThoseOfRender) {
    auto d = open(drawing(kFrame + "0\nCIRCLE\n8\n0\n62\n1\n10\n50\n20\n50\n40\n20\n"));
    // Width and height differ, so rows and columns that were swapped would show up in the
    // comparison.
    Raster whole = render(*d, 0, 61, 37);
    std::vector<uint32_t> rows(whole.px.size(), 0);
    // ASSERT in this lambda returns from the lambda only. The test then goes on to compare
    // whatever rows were copied, with the failure already recorded.
    bool direct = d->renderRows(0, 61, 37, [&](const drawhost::RowSource& src) {
        ASSERT_EQ(src.bytesPerPixel, 4);
        for (int32_t y = 0; y < src.height; ++y) {
            // Set to -1 so that the checks below show that row() filled them in: each row must
            // start at column 0 and be complete.
            int32_t left = -1, count = -1;
            const uint8_t* p = src.row(y, left, count);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(left, 0);
            ASSERT_EQ(count, 61);
            std::memcpy(&rows[size_t(y) * 61], p, 61 * 4);
        }
    });
    ASSERT_TRUE(direct);
    // The mask drops the top byte, so only the 24 colour bits have to agree.
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i] & 0xFFFFFF, whole.px[i] & 0xFFFFFF) << "pixel " << i % 61 << "," << i / 61;
}

} // namespace
