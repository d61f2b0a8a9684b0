// The run through a scripted host: which calls it makes, what a sheet that fails to
// render does to its pair and to the rest, and hosts that do not list their sheets.

#include "comparison/SheetRun.h"

#include "support/BmpFixture.h"
#include "support/ScriptedHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// 8 x 6 white with a dark square whose place sets what the sheet shows.
std::vector<uint8_t> sheetPicture(int32_t at) {
    // The square covers columns at and at + 1 in rows 2 and 3. Squares at 1 and 3 therefore share
    // no pixel, and sheets drawn with them differ.
    return makeBmp(8, 6,
                   [at](int32_t x, int32_t y) { return x >= at && x < at + 2 && y >= 2 && y < 4 ? kBlack : kWhite; });
}

// Each test gets its own host and its own two folders. A test first adds its drawings to the host,
// then calls run, and afterwards reads the result, the recorded calls and the output folder.
class SheetRun : public testing::Test {
protected:
    // A detached run names the same path for both drawings. The size matches the 8 x 6 of the
    // scripted pictures. Without a sheet the request leaves the choice to the run.
    comparison::RunResult run(std::optional<std::string> sheet = std::nullopt, bool detached = false) {
        comparison::RunRequest r;
        r.drawing1 = "/d/a.dxf";
        r.drawing2 = detached ? r.drawing1 : "/d/b.dxf";
        r.detached = detached;
        r.resultsBase = out.file("job");
        r.renderingsFolder = renderings.path().string();
        r.width = 8;
        r.height = 6;
        r.sheet = std::move(sheet);
        return comparison::runSheets(*host, r);
    }
    // rfind with position 0 matches only at the start of a call. The opening bracket in the
    // prefixes used below ends the method's name, so longer names are not counted.
    size_t count(const std::string& prefix) const {
        return static_cast<size_t>(std::count_if(host->calls.begin(), host->calls.end(),
                                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    TempDir out, renderings;
};

TEST_F(SheetRun, ASheetThatFailsToRenderIsReportedInItsPairAndTheOthersAreStillWritten) {
    ScriptedDrawing a = drawingAt("/d/a.dxf", sheetPicture(1));
    a.sheetList = {"Plan", "Detail", "Notes"};
    ScriptedDrawing b = drawingAt("/d/b.dxf", sheetPicture(3));
    b.sheetList = {"Plan", "Detail", "Notes"};
    host->addFile(a);
    host->addFile(b);
    host->failAt("a.dxf.SaveBMP", 2); // drawing 1's "Detail"

    const comparison::RunResult r = run();
    // The failure decides the exit code, although the two other pairs are compared and differ.
    // Other tests here get 0 for equal sheets and 1 for differences.
    EXPECT_EQ(r.exitCode(), 2);
    ASSERT_EQ(r.pairs.size(), 3u);
    EXPECT_NE(r.pairs[1].error.find("scripted failure"), std::string::npos) << r.pairs[1].error;
    EXPECT_FALSE(r.pairs[1].compared);
    for (size_t k : {size_t(0), size_t(2)}) {
        EXPECT_TRUE(r.pairs[k].compared) << k;
        EXPECT_EQ(r.pairs[k].files.size(), 3u) << k;
        EXPECT_EQ(r.pairs[k].pairedBy, comparison::PairedBy::Name);
    }
    EXPECT_TRUE(fs::exists(out.file("job.Notes-Notes.Compare.BMP")));
    EXPECT_FALSE(fs::exists(out.file("job.Detail-Detail.Compare.BMP")));
    // Each drawing is opened once and closed again; every sheet rendered once.
    EXPECT_EQ(count("OpenDoc6("), 2u);
    EXPECT_EQ(count("CloseDoc("), 2u);
    // Three renderings for drawing 2 mean that its "Detail" was rendered too, although its partner
    // failed.
    EXPECT_EQ(count("b.dxf.SaveBMP("), 3u);
}

TEST_F(SheetRun, AHostThatListsNoSheetsHasItsCurrentOne) {
    // No sheetList is set on either drawing, so the run has just one pair. Its files then carry no
    // sheet names: "job.Compare.BMP" instead of the form "job.Notes-Notes.Compare.BMP".
    host->addFile(drawingAt("/d/a.dxf", sheetPicture(1)));
    host->addFile(drawingAt("/d/b.dxf", sheetPicture(1)));
    const comparison::RunResult r = run();
    EXPECT_EQ(r.exitCode(), 0);
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_TRUE(r.singleSet);
    EXPECT_EQ(r.filesWritten, (std::vector<std::string>{out.file("job.Original.BMP"), out.file("job.Revised.BMP"),
                                                        out.file("job.Compare.BMP")}));
}

TEST_F(SheetRun, DetachedRendersEverySheetAgainAfterOneRebuild) {
    ScriptedDrawing a = drawingAt("/d/a.dxf", sheetPicture(1), sheetPicture(4));
    a.sheetList = {"Plan", "Detail"};
    host->addFile(a);
    const comparison::RunResult r = run(std::nullopt, true);
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_EQ(count("a.dxf.ForceRebuild("), 1u);
    // Two sheets, each rendered before and after the single rebuild, make four.
    EXPECT_EQ(count("a.dxf.SaveBMP("), 4u);
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_GT(r.pairs[1].additions, 0);
}

TEST_F(SheetRun, AnUnknownSheetIsABadArgumentAndNothingIsWritten) {
    ScriptedDrawing a = drawingAt("/d/a.dxf", sheetPicture(1));
    a.sheetList = {"Plan"};
    host->addFile(a);
    host->addFile(drawingAt("/d/b.dxf", sheetPicture(1)));
    const comparison::RunResult r = run("Elevation");
    EXPECT_EQ(r.exitCode(), 2);
    EXPECT_NE(r.reason.find("no sheet named 'Elevation'"), std::string::npos) << r.reason;
    // Checked both in the result and on disk. The renderings have a folder of their own, so the
    // output folder holds nothing but results.
    EXPECT_TRUE(r.filesWritten.empty());
    EXPECT_TRUE(fs::is_empty(out.path()));
}

} // namespace
