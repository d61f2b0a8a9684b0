// Sheets: Model first, layouts by tab order, the initial sheet, viewports, and the real
// drawings of tests/data/real.

#include "DxfFixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace dxftest;

namespace {

// Group 1 occurs under both subclass markers; the sheet's name is the one after AcDbLayout. The
// handle in 330 ties the layout to the block that holds its entities, so record must match a
// handle in the BLOCK_RECORD table.
std::string layoutObject(const std::string& name, int tab, const std::string& record) {
    return groups({{0, "LAYOUT"},
                   {5, "L" + name},
                   {100, "AcDbPlotSettings"},
                   {1, ""},
                   {72, "1"},
                   {100, "AcDbLayout"},
                   {1, name},
                   {71, std::to_string(tab)},
                   {330, record}});
}

// Model, an active layout "Sheet B" (*Paper_Space, entities with 67=1 in ENTITIES) and
// two more whose entities live in their blocks.
std::string layoutDrawing(int tileMode) {
    // These handles are what the LAYOUT objects point to: 21 leads Zeta to *Paper_Space0 and 22
    // leads Alpha to *Paper_Space1.
    std::string tables = groups({{0, "TABLE"},
                                 {2, "BLOCK_RECORD"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "1F"},
                                 {2, "*Model_Space"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "20"},
                                 {2, "*Paper_Space"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "21"},
                                 {2, "*Paper_Space0"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "22"},
                                 {2, "*Paper_Space1"},
                                 {0, "ENDTAB"}});
    std::string blocks = block("*Paper_Space0", line(0, 0, 10, 10)) + block("*Paper_Space1", line(0, 0, 20, 5));
    // The layouts are written out of order, and Zeta and Alpha share tab 2, so a reader that kept
    // the file's order would fail the order test.
    std::string objects = section("OBJECTS", layoutObject("Model", 0, "1F") + layoutObject("Zeta", 2, "21") +
                                                 layoutObject("Sheet B", 1, "20") + layoutObject("Alpha", 2, "22"));
    std::string header = groups({{9, "$TILEMODE"}, {70, std::to_string(tileMode)}});
    // A viewport on the active layout shows model space at half scale.
    std::string viewport = "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n60\n41\n100\n68\n1\n69\n2\n"
                           "12\n50\n22\n50\n45\n200\n";
    std::string text = drawing(line(0, 0, 100, 100) + line(0, 100, 100, 0) + line(-500, 50, 600, 50) + viewport +
                                   line(0, 0, 100, 0, "67\n1\n") + line(0, 100, 100, 100, "67\n1\n"),
                               blocks, tables, header);
    // The last six characters are the end marker "0\nEOF\n". It is cut off, the OBJECTS section is
    // added and the marker is put back, so that the section does not lie behind the end of the
    // file. The text from drawing must therefore end in exactly that marker.
    return text.substr(0, text.size() - 6) + objects + groups({{0, "EOF"}});
}

TEST(Sheets, ModelFirstThenLayoutsByTabOrderAndName) {
    auto d = open(layoutDrawing(1));
    auto sheets = d->sheets();
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[0].name, "Model");
    EXPECT_EQ(sheets[1].name, "Sheet B");
    // Alpha and Zeta have the same tab number, so the name decides between them.
    EXPECT_EQ(sheets[2].name, "Alpha");
    EXPECT_EQ(sheets[3].name, "Zeta");
    // With $TILEMODE 1 the drawing opens in model space, although Sheet B is the active layout.
    EXPECT_EQ(d->initialSheet(), 0u);
    EXPECT_DOUBLE_EQ(sheets[2].width, 20); // *Paper_Space1 holds a 20 x 5 line
    EXPECT_DOUBLE_EQ(sheets[3].width, 10);
}

TEST(Sheets, InitialSheetIsTheActiveLayoutWhenTileModeIsOff) {
    auto d = open(layoutDrawing(0));
    EXPECT_EQ(d->sheets()[d->initialSheet()].name, "Sheet B");
}

TEST(Sheets, ViewportShowsModelSpaceAtItsScaleClippedToItsFrame) {
    auto d = open(layoutDrawing(0));
    // Paper: lines along y=0 and y=100 from x 0 to 100, and the viewport.
    auto sheets = d->sheets();
    // The model line from -500 to 600 must not widen the paper: only the paper lines and the
    // viewport's frame count.
    EXPECT_DOUBLE_EQ(sheets[1].width, 100);
    // The viewport is 100 high and shows 200 units of model around (50,50), so a model coordinate
    // m lands at 50 + (m - 50) / 2. The diagonals' ends at 0 and 100 therefore come to 25 and 75.
    Raster r = render(*d, 1, 101, 101);
    // The 60-wide frame spans x 20..80; model y=50 from -500 to 600 shows cut to it.
    EXPECT_TRUE(r.ink(25, 50));
    EXPECT_TRUE(r.ink(75, 50));
    // The halved model line would reach from -225 to 325, so it passes x = 10 and x = 90 too; only
    // clipping to the frame keeps them blank.
    EXPECT_FALSE(r.ink(10, 50));
    EXPECT_FALSE(r.ink(90, 50));
    // The model diagonals, halved around (50,50), run from (25,25) to (75,75).
    EXPECT_TRUE(r.ink(40, 40));
    EXPECT_TRUE(r.ink(60, 40));
    // This pixel is inside the frame but beyond the diagonal's end at 25. At full scale the
    // diagonal would run through it.
    EXPECT_FALSE(r.ink(22, 22));
}

// Which sheets hold nothing, and which sheet is current then.
TEST(Sheets, EmptySheetsAreMarkedAndNeverCurrentWhileAnotherHoldsSomething) {
    const std::string paperLine = line(0, 0, 20, 5, "67\n1\n");
    // The viewport with id 1 in group 69 stands for the paper sheet itself, so a layout holding
    // nothing else counts as empty.
    const std::string ownViewport = "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n100\n41\n100\n68\n1\n69\n1\n";
    // Status 0 in group 68 turns this viewport off. With id 2 it is still something placed on the
    // sheet, so the layout does not count as empty.
    const std::string offViewport = "0\nVIEWPORT\n8\n0\n67\n1\n10\n50\n20\n50\n40\n80\n41\n80\n68\n0\n69\n2\n"
                                    "12\n0\n22\n0\n45\n80\n";
    auto tileMode = [](int mode) { return groups({{9, "$TILEMODE"}, {70, std::to_string(mode)}}); };
    // LAYOUT objects: Layout1 is the active one (*Paper_Space), Layout2 keeps its
    // entities in the block *Paper_Space0.
    auto withLayouts = [](std::string text, const std::string& layout2Entities) {
        std::string tables = groups({{0, "TABLE"},
                                     {2, "BLOCK_RECORD"},
                                     {0, "BLOCK_RECORD"},
                                     {5, "1F"},
                                     {2, "*Model_Space"},
                                     {0, "BLOCK_RECORD"},
                                     {5, "20"},
                                     {2, "*Paper_Space"},
                                     {0, "BLOCK_RECORD"},
                                     {5, "21"},
                                     {2, "*Paper_Space0"},
                                     {0, "ENDTAB"}});
        std::string objects = section("OBJECTS", layoutObject("Model", 0, "1F") + layoutObject("Layout1", 1, "20") +
                                                     layoutObject("Layout2", 2, "21"));
        std::string blocks = section("BLOCKS", block("*Paper_Space0", layout2Entities));
        // The tables and blocks go in just before ENTITIES, so the reader meets them before the
        // entities. If that heading were not found, insert would throw std::out_of_range.
        size_t entities = text.find("0\nSECTION\n2\nENTITIES\n");
        text.insert(entities, section("TABLES", tables) + blocks);
        return text.substr(0, text.size() - 6) + objects + groups({{0, "EOF"}});
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, bool>> sheets; // name, empty
        std::string current;
    };
    // The expected choice: take Model for $TILEMODE 1 or the active layout for 0; if that sheet is
    // empty, take the first one in sheet order that holds something; if none does, take Model. In
    // the fifth case both Model and the active Layout1 are empty, which leaves Layout2.
    const Case cases[] = {
        {"R12 paper space holding only its own viewport",
         drawing(line(0, 0, 10, 10) + ownViewport, "", "", tileMode(0)),
         {{"Model", false}, {"Layout1", true}},
         "Model"},
        {"R12 paper space holding a viewport that is off",
         drawing(line(0, 0, 10, 10) + offViewport, "", "", tileMode(0)),
         {{"Model", false}, {"Layout1", false}},
         "Layout1"},
        {"empty active layout, another holding a line",
         withLayouts(drawing(line(0, 0, 10, 10), "", "", tileMode(0)), line(0, 0, 5, 5)),
         {{"Model", false}, {"Layout1", true}, {"Layout2", false}},
         "Model"},
        {"empty model space, $TILEMODE 1",
         drawing(paperLine, "", "", tileMode(1)),
         {{"Model", true}, {"Layout1", false}},
         "Layout1"},
        {"empty model space and active layout",
         withLayouts(drawing(ownViewport, "", "", tileMode(0)), line(0, 0, 5, 5)),
         {{"Model", true}, {"Layout1", true}, {"Layout2", false}},
         "Layout2"},
        {"nothing anywhere",
         withLayouts(drawing("", "", "", tileMode(0)), ""),
         {{"Model", true}, {"Layout1", true}, {"Layout2", true}},
         "Model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open(c.text);
        auto sheets = d->sheets();
        // An assertion rather than an expectation, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(sheets.size(), c.sheets.size());
        for (size_t i = 0; i < sheets.size(); ++i) {
            EXPECT_EQ(sheets[i].name, c.sheets[i].first);
            EXPECT_EQ(sheets[i].empty, c.sheets[i].second) << sheets[i].name;
        }
        EXPECT_EQ(sheets[d->initialSheet()].name, c.current);
    }
}

TEST(Sheets, EmptyDrawingStillHasAModelSheetThatRendersWhite) {
    auto d = open(drawing(""));
    ASSERT_EQ(d->sheets().size(), 1u);
    Raster r = render(*d, 0, 20, 10);
    EXPECT_EQ(r.inkCount(), 0u);
    // The only sheet has index 0, so index 1 must be refused with the reader's own error type.
    EXPECT_THROW(render(*d, 1, 20, 10), drawhost::DrawingError);
}

// Tells only whether the file can be opened; it reads nothing from it.
bool readable(const std::string& path) {
    return std::ifstream(path).good();
}

// Every real DXF drawing opens, renders its sheets, and re-opening it (as ForceRebuild
// does) gives the same sheet names and pixels.
TEST(RealDrawings, OpenRenderAndReopenTheSame) {
    const char* files[] = {"dxf-panel-hole-diameter/A_16n-131-top_25421ec.dxf",
                           "dxf-panel-hole-diameter/B_16n-131-top_f1f75fb.dxf",
                           "dxf-eurorack-panel-holes/A_E951_Panel_Rev_2_9899c43.dxf",
                           "dxf-eurorack-panel-holes/B_E951_Panel_Rev_2_5407a7d.dxf",
                           "singles/X03_freecad_A4_Landscape_ISO7200.dxf",
                           "singles/X05_ezdxf_dimension_in_block.dxf",
                           "singles/X06_ezdxf_hatches_1.dxf"};
    for (const char* rel : files) {
        std::string path = realDrawingPath(rel);
        // Checked before opening, so that a missing test file is reported with its path and not as
        // a failure of the reader.
        ASSERT_TRUE(readable(path)) << path;
        // Two separate openings of the same file. Names or pixels that depended on memory
        // addresses or on state left by the first opening could differ in the second.
        auto a = drawhost::dxf::openDxfDrawing(path);
        auto b = drawhost::dxf::openDxfDrawing(path);
        auto sa = a->sheets(), sb = b->sheets();
        ASSERT_EQ(sa.size(), sb.size()) << rel;
        EXPECT_EQ(sa[0].name, "Model") << rel;
        for (size_t i = 0; i < sa.size(); ++i)
            EXPECT_EQ(sa[i].name, sb[i].name) << rel;
        Raster ra = render(*a, a->initialSheet(), 400, 300);
        // Guards the comparison below, which two blank rasters would also pass.
        EXPECT_GT(ra.inkCount(), 200u) << rel;
        EXPECT_EQ(ra.px, render(*b, b->initialSheet(), 400, 300).px) << rel;
    }
}

// Writers add default layouts that nobody drew on: listed, marked empty, never current.
TEST(RealDrawings, UnusedDefaultLayoutsAreEmpty) {
    // The list names the layouts a file must have besides Model, in sheet order; all of them are
    // expected to be empty.
    struct Case {
        const char* file;
        std::vector<std::string> emptyLayouts;
    };
    const Case cases[] = {
        {"dxf-panel-hole-diameter/A_16n-131-top_25421ec.dxf", {}},
        {"dxf-panel-hole-diameter/B_16n-131-top_f1f75fb.dxf", {"Layout1"}},
        {"dxf-eurorack-panel-holes/A_E951_Panel_Rev_2_9899c43.dxf", {}},
        {"singles/X03_freecad_A4_Landscape_ISO7200.dxf", {}},
        {"singles/X05_ezdxf_dimension_in_block.dxf", {"Layout1", "Layout2"}},
        {"singles/X06_ezdxf_hatches_1.dxf", {"Layout1", "Layout2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto d = drawhost::dxf::openDxfDrawing(realDrawingPath(c.file));
        auto sheets = d->sheets();
        // Model plus the listed layouts must be the whole list, so an extra layout fails here, and
        // the indexing by i + 1 below stays in range.
        ASSERT_EQ(sheets.size(), 1 + c.emptyLayouts.size());
        EXPECT_EQ(sheets[0].name, "Model");
        EXPECT_FALSE(sheets[0].empty);
        for (size_t i = 0; i < c.emptyLayouts.size(); ++i) {
            EXPECT_EQ(sheets[i + 1].name, c.emptyLayouts[i]);
            EXPECT_TRUE(sheets[i + 1].empty) << sheets[i + 1].name;
        }
        // Model holds something in each of these files, so it has to be the current sheet.
        EXPECT_EQ(d->initialSheet(), 0u);
    }
}

TEST(RealDrawings, RevisionsThatMovedHolesRenderDifferently) {
    auto a = drawhost::dxf::openDxfDrawing(realDrawingPath("dxf-eurorack-panel-holes/A_E951_Panel_Rev_2_9899c43.dxf"));
    auto b = drawhost::dxf::openDxfDrawing(realDrawingPath("dxf-eurorack-panel-holes/B_E951_Panel_Rev_2_5407a7d.dxf"));
    // Both rasters have the same size, so the vectors can differ only in their pixels; a single
    // moved pixel is enough.
    EXPECT_NE(render(*a, 0, 300, 600).px, render(*b, 0, 300, 600).px);
    auto c = drawhost::dxf::openDxfDrawing(realDrawingPath("dxf-panel-hole-diameter/A_16n-131-top_25421ec.dxf"));
    // Copies the entry, so s stays valid after the list returned by sheets() is gone.
    auto s = c->sheets()[0];
    // The size is 10 by 4.95 inches given in millimetres: 4.95 * 25.4 = 125.73. Mixing up the two
    // units would be wrong by a factor of 25.4, far outside the tolerance of 0.5.
    EXPECT_NEAR(s.width, 254, 0.5);
    EXPECT_NEAR(s.height, 125.73, 0.5);
    EXPECT_EQ(s.units, "mm");
}

} // namespace
