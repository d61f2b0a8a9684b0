// The built-in host on the sample drawings and on real drawings that other programs
// wrote: every sheet renders, deterministically, and comparisons find what changed.

#include "DrawingFixtures.h"
#include "drawhost/BuiltInHost.h"
#include "drawhost/drawing/Bands.h"
#include "drawhost/interface/DrawingFormats.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/HostState.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DifferenceList.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Lists the PDF, SVG and DXF files below folder, or nothing when the folder is absent. Suffixes
// match in lower case only. The list is sorted because directory iteration has no fixed order, and
// the revision pairs are taken from it by index.
std::vector<std::string> drawingsUnder(const std::string& folder) {
    std::vector<std::string> out;
    if (!std::filesystem::is_directory(folder))
        return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".pdf" || ext == ".svg" || ext == ".dxf"))
            out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Anything but DXF counts as supported; DXF depends on whether the host lists its pattern. The
// length check comes first because path.size() - 4 would wrap for a shorter path and substr would
// throw.
bool supported(const std::string& path) {
    return path.size() < 4 || path.substr(path.size() - 4) != ".dxf" ||
           drawhost::drawingFilePatterns().find("*.dxf") != std::string::npos;
}

TEST(Drawings, EverySheetOfTheSampleAndRealDrawingsRendersTwiceToTheSamePixels) {
    auto files = drawingsUnder(fixtures::examples());
    const auto real = drawingsUnder(fixtures::realDrawings());
    // Without this check an absent data folder would add nothing to the loop, and the test could
    // pass without any real drawing.
    ASSERT_FALSE(real.empty()) << "no real drawings under " << fixtures::realDrawings();
    files.insert(files.end(), real.begin(), real.end());
    for (const auto& path : files) {
        if (!supported(path))
            continue;
        SCOPED_TRACE(path);
        std::unique_ptr<drawhost::Drawing> drawing;
        ASSERT_NO_THROW(drawing = drawhost::openDrawing(path));
        const auto sheets = drawing->sheets();
        ASSERT_FALSE(sheets.empty());
        for (size_t i = 0; i < sheets.size(); ++i) {
            SCOPED_TRACE(sheets[i].name);
            // Both passes use the same open drawing, so state that the first render leaves behind
            // would show in the second picture.
            drawhost::Raster first(1000, 750), second(1000, 750);
            drawing->render(i, first.view());
            drawing->render(i, second.view());
            // Other sheets may be empty (a DXF's unused paper-space layouts); the one a
            // comparison renders must show the drawing.
            if (i == drawing->initialSheet()) {
                // 1000 pixels are about 0.13 percent of the 750,000 in the raster, so thin line
                // work is enough to pass.
                EXPECT_GT(fixtures::darkPixels(first), 1000u) << "the sheet came out (nearly) empty";
            }
            for (int y = 0; y < 750; ++y)
                ASSERT_TRUE(std::equal(first.row(y), first.row(y) + 1000, second.row(y))) << "row " << y;
        }
    }
}

// Sheets are drawn in bands on parallel threads; the pixels must not depend on it,
// at the supersampled size and above it.
TEST(Drawings, BandsGiveThePixelsOfTheWholePicture) {
    const std::string files[] = {fixtures::examples() + "/bracket_B.svg", fixtures::examples() + "/bracket_B.pdf"};
    for (const auto& path : files)
        for (auto [w, h] : {std::pair{1500, 1125}, std::pair{3000, 2250}}) {
            SCOPED_TRACE(path + " at " + std::to_string(w));
            const auto drawing = drawhost::openDrawing(path);
            drawhost::Raster one(w, h), many(w, h);
            drawhost::setMaxBands(1);
            drawing->render(0, one.view());
            // Neither 1125 nor 2250 rows divide evenly by 7, so seven bands of whole rows cannot
            // all be equally high.
            drawhost::setMaxBands(7);
            drawing->render(0, many.view());
            // Set before the comparison, because a failing ASSERT returns at once and would skip a
            // later reset, leaving the limit of 7 for other tests.
            drawhost::setMaxBands(0);
            for (int y = 0; y < h; ++y)
                ASSERT_TRUE(std::equal(one.row(y), one.row(y) + w, many.row(y))) << "row " << y;
        }
}

// Runs whole comparisons with the built-in host registered. Each test starts from a reset host
// state, and compareFiles leaves its outcome in the members, which the assertions then read
// through list() and anyNear().
class CompareThroughBuiltInHost : public ::testing::Test {
protected:
    void SetUp() override {
        host::resetHostState();
        drawhost::registerBuiltInHost();
    }
    // The registry is one shared instance, so the host is taken out again lest later tests find
    // it.
    void TearDown() override { automation::ClassRegistry::instance().unregisterClass(host::kHostProgId); }

    // False means the comparison failed, and reason is then printed. The default size is the one
    // that the pixel positions in the tests below are worked out for.
    bool compareFiles(const std::string& a, const std::string& b, int16_t w = 1500, int16_t h = 1125) {
        int32_t add = 0x00FF00, remove = 0xFF0000;
        return host::RenderAndCompare(a, b, dir.path().string(), w, h, draw1, draw2, result, add, remove, additions,
                                      removals, 0, &reason);
    }
    // The cast is unchecked: v must hold a difference list, so call this only after compareFiles
    // returned true.
    const automation::DifferenceList& list(const automation::Variant& v) const {
        return static_cast<const automation::DifferenceList&>(*v.array());
    }
    // Whether any entry lies within `radius` pixels of (x, y) (pane pixels from the top).
    bool anyNear(const automation::Variant& v, int x, int y, int radius) const {
        // The area is a square, not a circle: radius 35 around (707, 436) takes x from 672 to 742
        // and y from 401 to 471, edges included.
        for (const auto& e : list(v).entries())
            if (std::abs(e.x - x) <= radius && std::abs(e.y - y) <= radius)
                return true;
        return false;
    }

    testsupport::TempDir dir;
    engine::clsBitmap draw1, draw2, result;
    automation::Variant additions, removals;
    std::string reason;
};

TEST_F(CompareThroughBuiltInHost, IdenticalFilesGiveEmptyLists) {
    for (const char* name : {"bracket_A.pdf", "bracket_A.svg"}) {
        SCOPED_TRACE(name);
        const std::string path = fixtures::examples() + "/" + name;
        ASSERT_TRUE(compareFiles(path, path)) << reason;
        EXPECT_EQ(list(additions).size(), 0u);
        EXPECT_EQ(list(removals).size(), 0u);
    }
}

// At 1500 x 1125 the A4 sheet is 1500 x 1061 pixels, 32 from the top, about 5.05
// pixels a millimetre: the moved hole was at about (707, 436) and is now at (758, 436),
// the new note sits around (101..450, 840), the left hole (404, 436) stays.
TEST_F(CompareThroughBuiltInHost, TheSampleRevisionsDifferWhereTheyChanged) {
    for (const char* format : {"pdf", "svg"}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(
            compareFiles(fixtures::examples() + "/bracket_A." + format, fixtures::examples() + "/bracket_B." + format))
            << reason;
        // The hole moved by 51 pixels, about 10 mm. With radius 35 the box around the old place
        // ends at x = 742, so an entry at the new place, 758, cannot satisfy it.
        EXPECT_TRUE(anyNear(removals, 707, 436, 35)) << "the hole's old place";
        EXPECT_TRUE(anyNear(additions, 758, 436, 35)) << "the hole's new place";
        EXPECT_TRUE(anyNear(additions, 200, 840, 100)) << "the note";
        EXPECT_FALSE(anyNear(removals, 404, 436, 25)) << "the left hole did not change";
        EXPECT_FALSE(anyNear(additions, 404, 436, 25)) << "the left hole did not change";
    }
}

TEST_F(CompareThroughBuiltInHost, TheRealRevisionPairsDiffer) {
    for (const char* pair : {"pdf-sheet-holes-moved", "svg-clamp-holes", "svg-bulkhead-hole"}) {
        SCOPED_TRACE(pair);
        // Sorting fixes which file comes first. The check below adds both lists, so it does not
        // depend on which of the two is the older revision.
        auto files = drawingsUnder(fixtures::realDrawings() + "/" + pair);
        ASSERT_EQ(files.size(), 2u);
        ASSERT_TRUE(compareFiles(files[0], files[1])) << reason;
        EXPECT_GT(list(additions).size() + list(removals).size(), 0u);
    }
}

} // namespace
