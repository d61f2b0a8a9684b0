// Change regions in the viewer: the steps from one to the next and the views they
// show, outlines on the screen only, the comparison options of the user's own
// comparisons (never of the automated one), ignore areas drawn with the mouse, the
// sidecar of a saved set and a reopened one, and a save that fails leaving the old set.

#include "CommandFixture.h"

#include "viewer/ChangeNavigation.h"
#include "viewer/ComparisonOptions.h"

#include "addin/Application.h"
#include "comparison/SidecarFile.h"
#include "platform/gdi/Gdi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::CommandTest;
using testsupport::rgb;

// ---- the arithmetic

TEST(ChangeNavigation, RegionViewsHoldTheRegionWithAMarginAtThePaneAspectInsideTheBitmap) {
    struct Case {
        const char* what;
        analysis::Region region;
        int32_t width, height;
        viewer::ViewRect expected; // lower edge counted up from the bottom row
    };
    const Case cases[] = {
        // 1 pixel: the narrowest view, 120 x 90, centred on it.
        {"a pixel in the middle", {1000, 700, 1, 1}, 2000, 1500, {941, 1500 - 656 - 90, 120, 90}},
        {"a pixel at the top-left corner: kept inside", {0, 0, 1, 1}, 2000, 1500, {0, 1500 - 90, 120, 90}},
        {"a wide region: a quarter of its width around it",
         {100, 100, 400, 20},
         2000,
         1500,
         {0, 1500 - 0 - 450, 600, 450}},
        {"larger than the bitmap: the whole bitmap", {0, 0, 100, 75}, 100, 75, {0, 0, 100, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const viewer::ViewRect v = viewer::RegionView(c.region, c.width, c.height, 400, 300);
        EXPECT_EQ(v, c.expected) << v.ulx << ", " << v.uly << ", " << v.srcWidth << " x " << v.srcHeight;
        // Whatever the case, the region is inside the view and the view inside the bitmap.
        const int32_t top = c.height - v.uly - v.srcHeight;
        EXPECT_LE(v.ulx, c.region.x);
        EXPECT_GE(v.ulx + v.srcWidth, c.region.x + std::min(c.region.width, c.width));
        EXPECT_LE(top, c.region.y);
        EXPECT_GE(v.ulx, 0);
        EXPECT_GE(v.uly, 0);
        EXPECT_LE(v.ulx + v.srcWidth, c.width);
        EXPECT_LE(v.uly + v.srcHeight, c.height);
    }
}

TEST(ChangeNavigation, StepsGoRoundAndBoxesComeBackAsTheirPixels) {
    EXPECT_EQ(viewer::StepRegion(std::nullopt, 0, true), std::nullopt);
    EXPECT_EQ(viewer::StepRegion(std::nullopt, 3, true), 0u);
    EXPECT_EQ(viewer::StepRegion(std::nullopt, 3, false), 2u);
    EXPECT_EQ(viewer::StepRegion(2, 3, true), 0u);
    EXPECT_EQ(viewer::StepRegion(0, 3, false), 2u);
    EXPECT_EQ(viewer::StepRegion(1, 3, true), 2u);

    // A region at zoom 2 in a view whose top row is 10.
    const viewer::ViewRect view{5, 80, 50, 10}; // rows 10..19 of a 100-row bitmap
    EXPECT_EQ(viewer::RegionInPane({7, 12, 3, 2}, view, 2.0, 100), (viewer::PaneBox{4, 4, 10, 8}));

    // An area drawn over a pane is kept as per cent of the sheet and gives back the
    // same pixels, for a sheet that is known and for one that is not (the picture).
    const analysis::Rect box{1234, 567, 2001, 1333};
    for (const viewer::SheetSize sheet : {viewer::SheetSize{420, 297}, viewer::SheetSize{4500, 3375}}) {
        const auto percent = viewer::BitmapBoxToSheetPercent(box, 4500, 3375, sheet);
        const auto text = viewer::IgnoreAreaText(percent);
        const auto parsed = viewer::ParseIgnoreAreas(text + ";bad;1,2,3,4mm");
        ASSERT_EQ(parsed.size(), 1u) << text;
        EXPECT_EQ(viewer::SheetPercentToBitmapBox(parsed[0], 4500, 3375, sheet), box) << text;
    }
    // A band over a pane at zoom 2 showing columns from 10 and rows from 20.
    EXPECT_EQ(viewer::BandToBitmapBox(9, 1, 2, 6, {10, 100 - 20 - 40, 40, 40}, 2.0, 100, 100),
              (analysis::Rect{11, 20, 15, 24}));
    EXPECT_EQ(viewer::BandToBitmapBox(0, 0, 5, 5, {0, 0, 10, 10}, 0, 10, 10), std::nullopt);
}

// ---- the window

// 40 x 20 pictures: two changes far apart (two regions), and a horizontal stroke that
// drawing 2 draws a pixel thicker.
std::vector<std::string> picture(bool revised) {
    std::vector<std::string> rows(20, std::string(40, '.'));
    for (int x = 8; x < 32; ++x)
        rows[10][x] = '#';
    if (revised) {
        rows[2][3] = rows[2][4] = '#'; // an addition at the top left
        rows[17][35] = '#';            // one at the bottom right
        for (int x = 8; x < 32; ++x)
            rows[11][x] = '#'; // the stroke widened by a pixel
    }
    return rows;
}

size_t entries(const automation::Variant& list) {
    const auto* l = dynamic_cast<const automation::DifferenceList*>(list.array().get());
    return l ? l->size() : 0;
}

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool paneHasColour(viewer::frmPixViewer& w, int pane, uint32_t bgrx) {
    const gdi::PixelView v = gdi::DCPixels(w.Pix[pane]->hDC());
    for (int32_t y = 0; y < v.height; ++y)
        for (int32_t x = 0; x < v.width; ++x)
            if ((v.row(y)[x] & 0xFFFFFF) == (bgrx & 0xFFFFFF))
                return true;
    return false;
}

class ChangeRegionsTest : public CommandTest {
protected:
    viewer::frmPixViewer& compared() {
        viewer::frmPixViewer& w = load();
        w.txtDraw1Text->SetText(QString::fromStdString(drawing("a.pdf", picture(false))));
        w.txtDraw2Text->SetText(QString::fromStdString(drawing("b.pdf", picture(true))));
        w.ViewToolbar_ButtonClick(8); // the user's Compare
        EXPECT_TRUE(w.outcome.compared);
        return w;
    }
    std::string regionsText() const { return window->lblStatusRegions->text().toStdString(); }
};

TEST_F(ChangeRegionsTest, NextAndPreviousStepThroughTheRegionsInReadingOrder) {
    viewer::frmPixViewer& w = compared();
    // The exact rule: the widened stroke is a region of its own between the two.
    ASSERT_EQ(w.Regions().size(), 3u);
    EXPECT_EQ(w.Regions()[0], (analysis::Region{3, 2, 2, 1, 2, 0}));
    EXPECT_EQ(w.Regions()[1], (analysis::Region{8, 11, 24, 1, 24, 0}));
    EXPECT_EQ(w.Regions()[2], (analysis::Region{35, 17, 1, 1, 1, 0}));
    EXPECT_EQ(regionsText(), "Regions: 3");

    w.actNextChange->trigger(); // N
    EXPECT_EQ(w.CurrentRegion(), 0u);
    EXPECT_EQ(regionsText(), "Change 1 of 3");
    EXPECT_EQ(w.ULX, 0) << "the 120-pixel view is kept inside the 40-pixel picture";
    w.ViewToolbar_ButtonClick(viewer::frmPixViewer::kButtonPreviousChange);
    EXPECT_EQ(w.CurrentRegion(), 2u) << "round to the last";
    EXPECT_EQ(regionsText(), "Change 3 of 3");
    w.actPreviousChange->trigger(); // P
    EXPECT_EQ(w.CurrentRegion(), 1u);

    // The outlines are on the screen only: the pane shows them, the saved image not.
    EXPECT_TRUE(paneHasColour(w, 0, 0xE0201B)) << "the current region's outline";
    EXPECT_TRUE(paneHasColour(w, 1, 0xFF9A1E)) << "the others' outlines, over drawing 1 too";
    fileAnswer = results.file("set");
    w.ViewToolbar_ButtonClick(2);
    ASSERT_EQ(w.outcome.filesWritten.size(), 3u) << w.outcome.saveFailureReason;
    engine::clsBitmap saved;
    ASSERT_TRUE(saved.SetBitmap2(results.file("set.Compare.BMP")));
    for (int y = 1; y <= saved.Height(); ++y)
        for (int x = 1; x <= saved.Width(); ++x) {
            const uint32_t c = pixelOf(saved, x, y);
            ASSERT_TRUE(c == 0xFFFFFF || c == rgb(0, 255, 0)) << "(" << x << ", " << y << ") " << std::hex << c;
        }
    EXPECT_FALSE(std::filesystem::exists(results.file("set.Compare.json"))) << "no options, no sidecar";
}

TEST_F(ChangeRegionsTest, OptionsApplyToTheUsersCompareAndTheSidecarBringsThemBack) {
    store("Tolerance", "1");
    viewer::frmPixViewer& w = compared();
    // The widened stroke is tolerated; the two real changes stay.
    EXPECT_EQ(entries(w.CompareArrayNew), 3u);
    ASSERT_EQ(w.Regions().size(), 2u);
    ASSERT_TRUE(w.ShownOptions());
    EXPECT_EQ(w.ShownOptions()->outcome.toleratedAdditions, 24);
    EXPECT_EQ(w.lblStatusOptions->text().toStdString(), "Tolerance 1 px");
    EXPECT_EQ(w.lblStatusCounts->text().toStdString(), "Additions: 3   Removals: 0");

    // An ignore area drawn with the mouse over the top-left change, in its own mode.
    w.SetZoomAreaMode(1);
    w.ViewToolbar->SetButtonValue(viewer::frmPixViewer::kButtonIgnoreArea, 1);
    w.ViewToolbar_ButtonClick(viewer::frmPixViewer::kButtonIgnoreArea);
    EXPECT_TRUE(w.IgnoreAreaMode());
    EXPECT_FALSE(w.ZoomAreaMode) << "the two modes exclude each other";
    const double z = w.ZoomFactor;
    emit w.Pix[0]->MouseDown(1, 0, 1 * z, 1 * z);
    emit w.Pix[0]->MouseMove(1, 0, 7 * z, 4 * z);
    emit w.Pix[0]->MouseUp(1, 0, 7 * z, 4 * z);
    EXPECT_EQ(viewer::LoadComparisonOptions().ignore.size(), 1u);
    EXPECT_EQ(entries(w.CompareArrayNew), 1u) << "applied to the shown comparison at once";
    EXPECT_EQ(w.ShownOptions()->outcome.ignoredAdditions, 2);
    ASSERT_EQ(w.Regions().size(), 1u);
    EXPECT_TRUE(paneHasColour(w, 0, 0x7A7A7A)) << "the area's outline";
    w.SetZoomAreaMode(1);
    EXPECT_FALSE(w.IgnoreAreaMode());

    fileAnswer = results.file("opts");
    w.ViewToolbar_ButtonClick(2);
    ASSERT_EQ(w.outcome.filesWritten.size(), 3u) << w.outcome.saveFailureReason;
    std::string why;
    const auto sidecar = comparison::readSidecar(results.file("opts.Compare.json"), why);
    ASSERT_TRUE(sidecar) << why;
    EXPECT_EQ(sidecar->options.tolerance, 1);
    ASSERT_EQ(sidecar->options.ignore.size(), 1u);
    EXPECT_EQ(sidecar->options.ignore[0].unit, "%");
    ASSERT_TRUE(sidecar->ignorePixels);
    EXPECT_EQ(sidecar->ignorePixels->at(0), (analysis::Rect{1, 1, 8, 5}));
    EXPECT_EQ(sidecar->additions, 1);
    EXPECT_EQ(sidecar->ignoredAdditions, 2);
    EXPECT_EQ(sidecar->regions.size(), 1u);

    // Other options stored since do not change what the set reopens with.
    store("Tolerance", "0");
    store("IgnoreAreas", "");
    viewer::frmPixViewer& other = load();
    other.OpenResultSet(results.file("opts.Compare.BMP"));
    EXPECT_EQ(entries(other.CompareArrayNew), 1u);
    ASSERT_EQ(other.Regions().size(), 1u);
    EXPECT_EQ(other.Regions()[0], (analysis::Region{35, 17, 1, 1, 1, 0}));
    ASSERT_TRUE(other.ShownOptions());
    EXPECT_EQ(other.lblStatusOptions->text().toStdString(), "Tolerance 1 px, Ignore areas 1");

    // Saved again without options: the old sidecar goes with the old files.
    other.ComparisonOptionsChanged();
    EXPECT_FALSE(other.ShownOptions());
    fileAnswer = results.file("opts");
    other.ViewToolbar_ButtonClick(2);
    EXPECT_FALSE(std::filesystem::exists(results.file("opts.Compare.json")));
}

TEST_F(ChangeRegionsTest, ABadSidecarIsNamedAndTheSetOpensAsCompared) {
    viewer::frmPixViewer& w = compared();
    fileAnswer = results.file("bad");
    w.ViewToolbar_ButtonClick(2);
    ASSERT_EQ(w.outcome.filesWritten.size(), 3u);
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "{"},
        {"tolerance 9", R"({"schema": 1, "options": {"tolerance": 9}})"},
        {"another size", R"({"schema": 1, "options": {"tolerance": 1}, "width": 7, "height": 7})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        std::ofstream(results.file("bad.Compare.json"), std::ios::trunc) << text;
        viewer::frmPixViewer& reopened = load();
        reopened.OpenResultSet(results.file("bad.Compare.BMP"));
        EXPECT_EQ(entries(reopened.CompareArrayNew), 27u) << "the exact differences";
        EXPECT_FALSE(reopened.ShownOptions());
        EXPECT_NE(reopened.statusBar()->currentMessage().toStdString().find("bad.Compare.json"), std::string::npos)
            << reopened.statusBar()->currentMessage().toStdString();
    }
}

TEST_F(ChangeRegionsTest, TheAutomatedComparisonIgnoresTheOptionsAndWritesNoSidecar) {
    store("Tolerance", "2");
    store("Align", "1");
    const std::string d1 = drawing("a.pdf", picture(false)), d2 = drawing("b.pdf", picture(true));
    // A sidecar left by an earlier save of the user's under the same name.
    std::ofstream(results.file("job.Compare.json")) << R"({"schema": 1, "options": {"tolerance": 2}})";
    auto app = std::make_shared<host::addin::Application>();
    host::addin::ComparisonRequest request;
    request.Filename1 = d1;
    request.Filename2 = d2;
    request.Results = results.file("job");
    const host::addin::ComparisonOutcome out = app->runComparison(request);
    EXPECT_EQ(out.filesWritten.size(), 3u);
    EXPECT_EQ(out.additions, 27) << "the exact rule";
    EXPECT_FALSE(std::filesystem::exists(results.file("job.Compare.json")));

    // The same drawings compared by the user in a window do get the options.
    viewer::frmPixViewer& w = compared();
    EXPECT_EQ(entries(w.CompareArrayNew), 3u);
}

TEST_F(ChangeRegionsTest, ASaveThatFailsLeavesTheOldSetAndNoTemporaries) {
    viewer::frmPixViewer& w = compared();
    w.SaveResults(results.file("keep"));
    ASSERT_EQ(w.outcome.filesWritten.size(), 3u);
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(results.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    const std::vector<char> original = bytesOf(results.file("keep.Original.BMP"));

    // The new drawings differ; the difference image is gone, so the third file fails
    // after the first two were written under their staged names.
    w.bmpDraw1 = w.bmpDraw2;
    w.bmpCompare.reset();
    w.SaveResults(results.file("keep"));
    EXPECT_TRUE(w.outcome.filesWritten.empty());
    EXPECT_NE(w.outcome.saveFailureReason.find("keep.Compare.BMP"), std::string::npos) << w.outcome.saveFailureReason;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(bytesOf(results.file("keep.Original.BMP")), original);

    // A folder that does not exist: nothing at all.
    w.SaveResults(results.file("gone/keep"));
    EXPECT_TRUE(w.outcome.filesWritten.empty());
    EXPECT_FALSE(w.outcome.saveFailureReason.empty());
}

} // namespace
