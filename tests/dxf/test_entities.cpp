// The entities of current CAD programs: multileaders, multilines, tables, proxy graphics
// of ACIS bodies, shapes, complex linetypes, and what a sheet reports as skipped. The
// small drawings are written here; the fixtures of fixtures/ (ezdxf 0.18.1) show that
// whole files of each kind are drawn without skipping anything.

#include "DxfFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace dxftest;

namespace {

// A 100 x 100 frame: on 101 x 101 pixels one drawing unit is a pixel, y = 100 is row 0.
const std::string kFrame = line(0, 0, 100, 0) + line(100, 0, 100, 100) + line(100, 100, 0, 100) + line(0, 100, 0, 0);

// Puts the frame in front of the test's own entities, so the frame sets the scale and a drawing
// coordinate can be turned into a pixel by hand. Entities under test should stay within 0..100 for
// that to hold.
Raster draw(const std::string& entities, const std::string& blocks = "", const std::string& tables = "",
            const std::string& header = "") {
    return render(*open(drawing(kFrame + entities, blocks, tables, header)), 0, 101, 101);
}

// Takes drawing coordinates and flips y to a pixel row: (36, 39) looks at column 36, row 61. The
// default radius of 1 accepts ink anywhere in the 3 x 3 pixels around it; radius 0 asks for that
// exact pixel. Neighbours outside the raster are passed over, so points on the frame can be asked
// for too.
bool inkNear(const Raster& r, double x, double y, int radius = 1) {
    int cx = int(std::lround(x)), cy = int(std::lround(100 - y));
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (cx + dx >= 0 && cy + dy >= 0 && cx + dx < r.width && cy + dy < r.height && r.ink(cx + dx, cy + dy))
                return true;
    return false;
}

// Counts inked pixels in a rectangle of drawing units, both ends included: (20, 20) to (24, 24) is
// columns 20..24 and rows 76..80, 25 pixels. The larger y gives the smaller row, hence y1 starts
// the loop. There is no clipping here, so the rectangle must lie within the raster.
size_t inkIn(const Raster& r, double x0, double y0, double x1, double y1) {
    size_t n = 0;
    for (int y = int(std::lround(100 - y1)); y <= int(std::lround(100 - y0)); ++y)
        for (int x = int(std::lround(x0)); x <= int(std::lround(x1)); ++x)
            n += r.ink(x, y);
    return n;
}

// Cuts as many characters as "data/real/" has from the end of the real drawings' folder and goes
// to the fixtures from there, so it relies on realDrawingPath("") ending in exactly that.
std::string fixturePath(const std::string& name) {
    const std::string real = realDrawingPath("");
    return real.substr(0, real.size() - std::string("data/real/").size()) + "dxf/fixtures/" + name;
}

using Skipped = std::map<std::string, int64_t>;

// ---- MULTILEADER ----

// A multileader with its text "NOTE" at (61, 62), its leader from the arrow tip (20, 20)
// to (52, 58) and a dogleg of 8 to the right; `overrides` follow the context data.
std::string mleader(const std::string& overrides, const std::string& content = "290\n1\n304\nNOTE\n") {
    // The overrides come after the closing brace of the context data because the same codes mean
    // something else inside it: 91 in LEADER_LINE is the line's index, while 91 among the
    // overrides is the leader colour.
    return "0\nMULTILEADER\n8\n0\n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n40\n1\n10\n60\n20\n60\n41\n5\n"
           "140\n4\n145\n1\n" +
           content +
           "12\n61\n22\n62\n13\n1\n23\n0\n43\n0\n171\n1\n302\nLEADER{\n290\n1\n291\n1\n10\n52\n20\n58\n11\n1\n21\n0\n"
           "90\n0\n40\n8\n304\nLEADER_LINE{\n10\n20\n20\n20\n91\n0\n305\n}\n271\n0\n303\n}\n301\n}\n" +
           overrides;
}

TEST(MLeader, DrawsArrowLeaderDoglegAndText) {
    Raster r = draw(mleader("170\n1\n291\n1\n"));
    EXPECT_TRUE(inkNear(r, 20, 20)) << "arrow tip";
    // A bare line one pixel wide would cross these 25 pixels in about five, so a higher count
    // needs the filled head.
    EXPECT_GT(inkIn(r, 20, 20, 24, 24), 5u) << "the arrowhead is filled";
    // (36, 39) is the midpoint of the leader from (20, 20) to (52, 58).
    EXPECT_TRUE(inkNear(r, 36, 39)) << "leader line";
    // The dogleg starts where the leader ends and runs 8 to the right, from x = 52 to 60 at y =
    // 58.
    EXPECT_TRUE(inkNear(r, 56, 58)) << "dogleg";
    EXPECT_GT(inkIn(r, 61, 57, 80, 62), 20u) << "the text";
    // A control area that no part of the multileader reaches.
    EXPECT_EQ(inkIn(r, 70, 10, 90, 40), 0u);
}

// Each case changes one property and then checks leader, text and block, so a part that appears or
// vanishes by mistake shows up as well.
TEST(MLeader, LeaderTypeColourAndBlockContent) {
    struct Case {
        const char* what;
        std::string entity;
        bool leader;
        uint32_t leaderColour; // at the leader line, when drawn
        bool text, block;
    };
    // Replaces the text content: 290 = 0 switches the text off, 296 = 1 switches the block on, and
    // 341 names the block by handle, placed at (75, 30) with scale 1.
    const std::string blockContent = "290\n0\n296\n1\n341\nB1R\n15\n75\n25\n30\n16\n1\n26\n1\n46\n0\n";
    // The 91 values are signed 32-bit numbers with the kind of colour in the top byte: -1056964608
    // is 0xC1000000 (by block), -1023410175 is 0xC3000001 (ACI 1, red) and -1040187137 is
    // 0xC20000FF (true colour 0x0000FF). The case without leader lines keeps its leader geometry
    // in the context data, so 170 = 0 alone has to suppress it.
    const Case cases[] = {
        {"straight, by block", mleader("170\n1\n91\n-1056964608\n"), true, 0x000000, true, false},
        {"no leader lines", mleader("170\n0\n"), false, 0, true, false},
        {"leader in ACI red", mleader("170\n1\n91\n-1023410175\n"), true, 0xFF0000, true, false},
        {"leader in true colour", mleader("170\n1\n91\n-1040187137\n"), true, 0x0000FF, true, false},
        {"block content", mleader("170\n1\n", blockContent), true, 0x000000, false, true},
    };
    // The multileader refers to its block by the handle B1R, and this table is what ties that
    // handle to the name B1.
    std::string tables =
        groups({{0, "TABLE"}, {2, "BLOCK_RECORD"}, {0, "BLOCK_RECORD"}, {5, "B1R"}, {2, "B1"}, {0, "ENDTAB"}});
    std::string blocks = block("B1", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n5\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster r = draw(c.entity, blocks, tables);
        EXPECT_EQ(inkNear(r, 36, 39, 0) || inkNear(r, 36, 39), c.leader);
        if (c.leader) {
            bool coloured = false;
            // One exact match among the nine pixels is enough, as pixels at the edge of a slanted
            // line may be blended with the background.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    coloured |= r.at(36 + dx, 100 - 39 + dy) == c.leaderColour;
            EXPECT_TRUE(coloured) << "leader colour";
        }
        EXPECT_EQ(inkIn(r, 61, 57, 80, 62) > 20, c.text);
        // The block's circle has radius 5 around (75, 30), so (80, 30) is its rightmost point.
        EXPECT_EQ(inkNear(r, 80, 30), c.block) << "the block's circle";
    }
}

// ---- MLINE ----

TEST(MLine, ElementsRunAlongTheMitersWithTheirStyleAndCaps) {
    // Style: elements at +4 (red) and -4 (blue), square caps at both ends. The multiline
    // runs (20, 50) - (80, 50) - (80, 80); its file parameters give the offsets along the
    // miter (at the corner the miter is diagonal, so the offset there is 4 * sqrt 2).
    std::string objects = section("OBJECTS", groups({{0, "MLINESTYLE"},
                                                     {5, "S1"},
                                                     {100, "AcDbMlineStyle"},
                                                     {2, "TWO"},
                                                     {70, "272"},
                                                     {62, "256"},
                                                     {51, "90"},
                                                     {52, "90"},
                                                     {71, "2"},
                                                     {49, "4"},
                                                     {62, "1"},
                                                     {6, "BYLAYER"},
                                                     {49, "-4"},
                                                     {62, "5"},
                                                     {6, "BYLAYER"}}));
    const double d = 4 * std::sqrt(2.0);
    // Builds one MLINE vertex: its position, the direction of the segment, the miter direction,
    // then for each of the two elements one offset along the miter (74 = 1, 41) and no fill
    // parameters (75 = 0).
    auto vertex = [&](double x, double y, double dx, double dy, double mx, double my, double o1, double o2) {
        auto n = [](double v) { return std::to_string(v); };
        return groups({{11, n(x)},
                       {21, n(y)},
                       {31, "0"},
                       {12, n(dx)},
                       {22, n(dy)},
                       {32, "0"},
                       {13, n(mx)},
                       {23, n(my)},
                       {33, "0"},
                       {74, "1"},
                       {41, n(o1)},
                       {75, "0"},
                       {74, "1"},
                       {41, n(o2)},
                       {75, "0"}});
    };
    // Makes (-k, k) a unit vector for the corner's diagonal miter. An offset of d along it is (-4,
    // 4), so the red element turns at (76, 54), which is 4 above the first segment and 4 left of
    // the second.
    double k = std::sqrt(0.5);
    std::string ml = groups({{0, "MLINE"},
                             {8, "0"},
                             {100, "AcDbMline"},
                             {2, "TWO"},
                             {340, "S1"},
                             {40, "1"},
                             {70, "1"},
                             {71, "1"},
                             {72, "3"},
                             {73, "2"},
                             {10, "20"},
                             {20, "50"},
                             {30, "0"}}) +
                     vertex(20, 50, 1, 0, 0, 1, 4, -4) + vertex(80, 50, 0, 1, -k, k, d, -d) +
                     vertex(80, 80, 0, 1, -1, 0, 4, -4);
    std::string text = drawing(kFrame + ml);
    // The OBJECTS section with the style has to stand before the end marker; rfind takes the last
    // match, so the same characters earlier in the text do no harm.
    text.insert(text.rfind("0\nEOF"), objects);
    Raster r = render(*open(text), 0, 101, 101);
    EXPECT_EQ(r.at(50, 100 - 54), 0xFF0000u) << "red element 4 above the first segment";
    EXPECT_EQ(r.at(50, 100 - 46), 0x0000FFu) << "blue element 4 below";
    EXPECT_FALSE(r.ink(50, 100 - 50)) << "nothing on the vertices' own line";
    EXPECT_EQ(r.at(76, 100 - 65), 0xFF0000u) << "red element left of the second segment";
    EXPECT_EQ(r.at(84, 100 - 65), 0x0000FFu) << "blue element right of it";
    // The caps join the two elements across the ends: the first runs from (20, 46) to (20, 54),
    // the other from (76, 80) to (84, 80), so both pass through the vertex, where no element runs.
    EXPECT_TRUE(r.ink(20, 100 - 50)) << "start cap";
    EXPECT_TRUE(r.ink(80, 100 - 80)) << "end cap";
}

// The style NONE is defined nowhere and the vertices carry no offsets, so the lines can come only
// from the default offsets of 0.5 and -0.5 times the scale in group 40.
TEST(MLine, WithoutItsStyleIsTheStandardPairOfLines) {
    std::string ml =
        groups({{0, "MLINE"}, {8, "0"},   {100, "AcDbMline"}, {2, "NONE"}, {40, "10"}, {70, "1"}, {71, "1"}, {72, "2"},
                {73, "2"},    {10, "20"}, {20, "50"},         {11, "20"},  {21, "50"}, {12, "1"}, {22, "0"}, {13, "0"},
                {23, "1"},    {11, "80"}, {21, "50"},         {12, "1"},   {22, "0"},  {13, "0"}, {23, "1"}});
    Raster r = draw(ml);
    EXPECT_TRUE(inkNear(r, 50, 55)) << "0.5 x scale 10 above";
    EXPECT_TRUE(inkNear(r, 50, 45)) << "and below";
    EXPECT_FALSE(inkNear(r, 50, 50));
}

// ---- ACAD_TABLE ----

std::string table(const std::string& blockName) {
    // Two rows of height 10 and two columns of width 30 from the corner (10, 90), which puts the
    // grid lines at y = 90, 80, 70 and x = 10, 40, 70. The cells follow row by row, so AB is top
    // left and GH bottom right.
    return groups({{0, "ACAD_TABLE"}, {8, "0"},    {100, "AcDbEntity"}, {100, "AcDbBlockReference"},
                   {2, blockName},    {10, "10"},  {20, "90"},          {100, "AcDbTable"},
                   {11, "1"},         {21, "0"},   {91, "2"},           {92, "2"},
                   {141, "10"},       {141, "10"}, {142, "30"},         {142, "30"},
                   {171, "1"},        {1, "AB"},   {171, "1"},          {1, "CD"},
                   {171, "1"},        {1, "EF"},   {171, "1"},          {1, "GH"}});
}

TEST(Table, DrawsItsBlockOrElseTheGridOfItsCells) {
    // Placed at (10, 90), the block's line runs to (30, 70) through (20, 80). At (25, 80) it is
    // already 5 lower, so ink there would have to come from a row line of the grid.
    Raster withBlock = draw(table("*T1"), block("*T1", line(0, 0, 20, -20)));
    EXPECT_TRUE(inkNear(withBlock, 20, 80)) << "the block, placed at the table's corner";
    EXPECT_FALSE(inkNear(withBlock, 25, 80, 0)) << "and no grid of its own";

    // No block *T9 exists, which leaves the cell data as the only source.
    Raster grid = draw(table("*T9"));
    for (double y : {90.0, 80.0, 70.0})
        EXPECT_TRUE(inkNear(grid, 25, y, 0)) << "row line at " << y;
    for (double x : {10.0, 40.0, 70.0})
        EXPECT_TRUE(inkNear(grid, x, 75, 0)) << "column line at " << x;
    EXPECT_GT(inkIn(grid, 11, 81, 39, 89), 5u) << "text of the first cell";
    EXPECT_GT(inkIn(grid, 41, 71, 69, 79), 5u) << "text of the last cell";
    // Falling back to the grid counts as drawn, not as skipped.
    EXPECT_TRUE(open(drawing(kFrame + table("*T9")))->sheets()[0].skipped.empty());

    auto bare = open(drawing(kFrame + groups({{0, "ACAD_TABLE"}, {8, "0"}, {2, "*T9"}, {10, "1"}, {20, "1"}})));
    EXPECT_EQ(bare->sheets()[0].skipped, (Skipped{{"ACAD_TABLE", 1}})) << "no block and no cells";
}

// ---- proxy graphics ----

struct ProxyBytes {
    std::string bytes;
    // Writes the lowest byte first whatever the machine's own byte order: 7 becomes 07 00 00 00.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
    }
    // Copies the bits with memcpy, since reading a double through an integer pointer is undefined
    // behaviour, then writes them lowest byte first.
    void f64(double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes += char((b >> (8 * i)) & 0xFF);
    }
    // The size in front includes the 8 bytes of size and type: the circle's seven doubles are 56
    // bytes, so its command says 64.
    void command(uint32_t type, const ProxyBytes& data) {
        u32(uint32_t(8 + data.bytes.size()));
        u32(type);
        bytes += data.bytes;
    }
    std::string groups() const { // 92 and 310 hex lines of at most 127 bytes
        std::string all;
        ProxyBytes head;
        // This size counts its own 8-byte head too. With a polygon of 108 bytes and a circle of
        // 64, the whole is 180 bytes, written as one line of 127 bytes and one of 53.
        head.u32(uint32_t(8 + bytes.size()));
        head.u32(2);
        all = head.bytes + bytes;
        std::string out = "92\n" + std::to_string(all.size()) + "\n";
        for (size_t i = 0; i < all.size(); i += 127) {
            out += "310\n";
            for (size_t k = i; k < std::min(all.size(), i + 127); ++k) {
                char hex[3];
                // The cast matters where char is signed: a byte from 0x80 up would otherwise be
                // widened to a negative int and print as more than two digits.
                std::snprintf(hex, sizeof hex, "%02X", (unsigned char)all[k]);
                out += hex;
            }
            out += "\n";
        }
        return out;
    }
};

std::string solidWithProxyGraphics(bool truncated) {
    ProxyBytes square, circle, all;
    square.u32(4);
    for (auto [x, y] : {std::pair{10.0, 10.0}, {40.0, 10.0}, {40.0, 40.0}, {10.0, 40.0}}) {
        square.f64(x);
        square.f64(y);
        square.f64(0);
    }
    // Centre (70, 70, 0), radius 10 and normal (0, 0, 1).
    for (double v : {70.0, 70.0, 0.0, 10.0, 0.0, 0.0, 1.0})
        circle.f64(v);
    all.command(7, square); // polygon
    all.command(2, circle);
    std::string g = all.groups();
    // Announces 100 bytes but gives 40 hex digits, which are 20 bytes: the head, the polygon's
    // size and type, and its vertex count. The data ends before the first vertex.
    if (truncated)
        g = "92\n100\n310\n" + g.substr(g.find("310\n") + 4, 40) + "\n";
    return "0\n3DSOLID\n8\n0\n100\nAcDbEntity\n" + g + "100\nAcDbModelerGeometry\n70\n1\n1\nacis data\n";
}

TEST(ProxyGraphics, AnAcisBodyDrawsItsProxyGraphicsOrIsReported) {
    auto d = open(drawing(kFrame + solidWithProxyGraphics(false)));
    Raster r = render(*d, 0, 101, 101);
    EXPECT_TRUE(inkNear(r, 25, 10)) << "polygon edge";
    // Lies between the last vertex (10, 40) and the first (10, 10); the data does not repeat the
    // first, so the reader has to close the polygon itself.
    EXPECT_TRUE(inkNear(r, 10, 25)) << "its closing edge";
    EXPECT_TRUE(inkNear(r, 80, 70)) << "circle";
    EXPECT_FALSE(inkNear(r, 25, 25));
    EXPECT_TRUE(d->sheets()[0].skipped.empty());

    auto broken = open(drawing(kFrame + solidWithProxyGraphics(true)));
    EXPECT_EQ(broken->sheets()[0].skipped, (Skipped{{"3DSOLID", 1}}));
    // The border of 101 x 101 pixels is 4 * 101 - 4 = 400, the corners being shared. An exact
    // count rules out a partly drawn body.
    EXPECT_EQ(render(*broken, 0, 101, 101).inkCount(), 400u) << "only the frame";
}

// ---- what a sheet skips ----

TEST(Skipped, CountsEveryEntityLeftOutWhereItWouldShow) {
    // Flag 70 = 1 freezes the layer. The table goes into every case, but just one case puts an
    // entity on it.
    const std::string frozenLayer =
        groups({{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "OFF"}, {70, "1"}, {62, "7"}, {0, "ENDTAB"}});
    struct Case {
        const char* what;
        std::string entities, blocks;
        Skipped model, layout; // layout: the paper sheet, when the drawing has one
    };
    // The counts are of appearances, not of definitions: one BODY in a block inserted twice gives
    // 2, and a model body seen through a layout's viewport counts on both sheets.
    const Case cases[] = {
        {"bodies by type",
         "0\n3DSOLID\n8\n0\n0\n3DSOLID\n8\n0\n0\nREGION\n8\n0\n",
         "",
         {{"3DSOLID", 2}, {"REGION", 1}},
         {}},
        {"a body in a block inserted twice",
         insert("B", 10, 10) + insert("B", 20, 20),
         block("B", "0\nBODY\n8\n0\n"),
         {{"BODY", 2}},
         {}},
        {"on a frozen layer nothing shows, so nothing is missing", "0\n3DSOLID\n8\nOFF\n", "", {}, {}},
        {"a layout shows what its viewport shows",
         "0\n3DSOLID\n8\n0\n0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n20\n41\n20\n68\n2\n69\n2\n12\n0\n22\n0\n45\n"
         "20\n",
         "",
         {{"3DSOLID", 1}},
         {{"3DSOLID", 1}}},
        {"a layout without viewports does not",
         "0\n3DSOLID\n8\n0\n" + line(0, 0, 5, 5, "67\n1\n"),
         "",
         {{"3DSOLID", 1}},
         {}},
        {"shapes are stand-ins", "0\nSHAPE\n8\n0\n10\n30\n20\n30\n40\n10\n2\nBOX\n", "", {{"SHAPE", 1}}, {}},
        {"loose sequence parts and attribute definitions are no entities, so nothing is missing",
         "0\nVERTEX\n8\n0\n10\n1\n20\n1\n0\nSEQEND\n8\n0\n0\nATTRIB\n8\n0\n1\nX\n" + insert("A", 10, 10),
         block("A", "0\nATTDEF\n8\n0\n10\n0\n20\n0\n40\n2\n1\nX\n2\nTAG\n"),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(drawing(kFrame + c.entities, c.blocks, frozenLayer));
        auto sheets = d->sheets();
        EXPECT_EQ(sheets[0].skipped, c.model);
        // Sheet 0 is the model; the layout's counts are compared where the drawing has a second
        // sheet.
        if (sheets.size() > 1) {
            EXPECT_EQ(sheets[1].skipped, c.layout);
        }
    }
}

TEST(Skipped, TheFixturesOfCurrentEntitiesLeaveNothingOut) {
    for (const char* name : {"mleader.dxf", "mline.dxf", "mtext_columns.dxf", "mtext_styles.dxf", "viewports.dxf"}) {
        SCOPED_TRACE(name);
        auto d = drawhost::dxf::openDxfDrawing(fixturePath(name));
        for (const auto& s : d->sheets())
            EXPECT_TRUE(s.skipped.empty()) << s.name << ": " << (s.skipped.empty() ? "" : s.skipped.begin()->first);
        Raster r = render(*d, d->initialSheet(), 400, 300);
        // An empty skipped list alone would also fit a sheet on which nothing was drawn, so some
        // ink is required too.
        EXPECT_GT(r.inkCount(), 500u);
    }
}

// Size 10 at (30, 30) gives a square from 30 to 40 both ways. The points are the middles of its
// bottom, right and top sides, and its centre must stay empty.
TEST(Shape, IsASquareOfItsSizeAtItsPlace) {
    Raster r = draw("0\nSHAPE\n8\n0\n10\n30\n20\n30\n40\n10\n2\nBOX\n");
    EXPECT_TRUE(inkNear(r, 35, 30, 0));
    EXPECT_TRUE(inkNear(r, 40, 35, 0));
    EXPECT_TRUE(inkNear(r, 35, 40, 0));
    EXPECT_FALSE(inkNear(r, 35, 35, 1));
}

// ---- complex linetypes ----

TEST(ComplexLinetype, DrawsItsTextInTheGapsOfEveryRepeat) {
    // Dash 8, gap 4 with "G" 3 high, moved back 3.5 into the gap and down 1.5: period 12
    // from x = 10, so the letter stands at x 18.5 .. 20.5 of each repeat.
    auto tables = [](bool withText) {
        // These groups describe the dash element just before them, so they must directly follow
        // its 49 = -4. The gap ends at x = 22, and 3.5 back from there is 18.5. Group 340 finds
        // the text style by its handle ST1.
        std::string mark =
            withText
                ? groups(
                      {{74, "2"}, {75, "0"}, {340, "ST1"}, {46, "3"}, {50, "0"}, {44, "-3.5"}, {45, "-1.5"}, {9, "G"}})
                : groups({{74, "0"}});
        return groups({{0, "TABLE"},
                       {2, "STYLE"},
                       {0, "STYLE"},
                       {5, "ST1"},
                       {2, "STANDARD"},
                       {3, "txt"},
                       {0, "ENDTAB"},
                       {0, "TABLE"},
                       {2, "LTYPE"},
                       {0, "LTYPE"},
                       {5, "L1"},
                       {2, "GAS"},
                       {72, "65"},
                       {73, "2"},
                       {40, "12"},
                       {49, "8"},
                       {74, "0"},
                       {49, "-4"}}) +
               mark + groups({{0, "ENDTAB"}});
    };
    std::string gasLine = line(10, 50, 86, 50, "6\nGAS\n");
    Raster plain = draw(gasLine, "", tables(false));
    Raster marked = draw(gasLine, "", tables(true));
    // The rounding in inkIn makes 18.5 .. 20.5 into columns 19..21, inside the gap from 18 to 22
    // and clear of the dash ends. The plain linetype is the control: the gap is empty there, so
    // ink in the marked one is the letter's.
    for (double x0 : {18.5, 30.5, 42.5, 54.5, 66.5}) {
        EXPECT_EQ(inkIn(plain, x0, 48, x0 + 2, 52), 0u) << "a gap at " << x0;
        EXPECT_GT(inkIn(marked, x0, 48, x0 + 2, 52), 2u) << "a letter in the gap at " << x0;
    }
    // x = 14 is the middle of the first dash, which runs from 10 to 18.
    EXPECT_TRUE(inkNear(marked, 14, 50, 0)) << "the dashes are still drawn";
}

} // namespace
