// Saving a comparison as three BMP files and opening a saved set again: the names,
// the overlays in the saved difference image, identical pixels at full size, the
// colours taken back, and dialogs that are cancelled.

#include "CommandFixture.h"

#include <filesystem>

namespace {

using testsupport::CommandTest;
using testsupport::rgb;

namespace fs = std::filesystem;

// The two plans share the black pair in row 3, counted from 0. Plan 1 alone has the pixel at
// column 1, row 1, and plan 2 alone has columns 4 to 6 of row 4, so comparing them gives one
// removal and one addition that don't overlap. pixelOf counts from 1 in the tests below, which
// makes (2, 2) the removed pixel and (5, 5) an added one. Moving a '#' means changing those
// positions too.
const std::vector<std::string> kPlan1 = {"........", ".#......", "........", "...##...", "........", "........"};
const std::vector<std::string> kPlan2 = {"........", "........", "........", "...##...", "....###.", "........"};

// The files in a folder, by name.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing folder gives an empty list; without this check the iterator's constructor would
    // throw.
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    // directory_iterator promises no order, while callers compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The first pixel where two bitmaps differ, as "(x, y)" from the top-left; "" when they
// have the same size and colours, whatever their channel counts.
std::string firstDifference(const engine::clsBitmap& a, const engine::clsBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "sizes " + std::to_string(a.Width()) + " x " + std::to_string(a.Height()) + " and " +
               std::to_string(b.Width()) + " x " + std::to_string(b.Height());
    // Row 1 is the bottom row, so the scan runs upwards and the point returned lies in the lowest
    // differing row. In a bitmap 6 high, s = 1 is reported as y 5.
    for (int32_t s = 1; s <= a.Height(); ++s) {
        const auto ra = a.row(s), rb = b.row(s);
        // Each bitmap is indexed with its own channel count and the first three channels are
        // compared, so a fourth one can't cause a difference. Both bitmaps need at least three
        // channels.
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (ra[size_t(x * a.channels() + c)] != rb[size_t(x * b.channels() + c)])
                    return "(" + std::to_string(x) + ", " + std::to_string(a.Height() - s) + ")";
    }
    return {};
}

// Uses EXPECT because googletest's ASSERT macros need a function that returns void. After a failed
// read the caller still gets a non-null bitmap and the test goes on with it.
std::shared_ptr<engine::clsBitmap> readBmp(const std::string& path) {
    auto b = std::make_shared<engine::clsBitmap>();
    EXPECT_TRUE(b->SetBitmap2(path)) << path;
    return b;
}

TEST_F(CommandTest, SavedNamesFollowTheBaseNameRules) {
    struct Case {
        const char* chosen;
        const char* base;
    };
    // The endings are matched in any letter case, and ".compare.bmp" goes as a whole:
    // "plan.compare.bmp" gives "plan", not "plan.compare". From "plan.Original.BMP" just ".BMP" is
    // cut, so its first file is plan.Original.Original.BMP. Another extension such as ".txt" stays
    // part of the base.
    const Case cases[] = {{"plan", "plan"},     {"plan.compare.bmp", "plan"}, {"plan.COMPARE.Bmp", "plan"},
                          {"plan.BMP", "plan"}, {"plan.txt", "plan.txt"},     {"plan.Original.BMP", "plan.Original"}};
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Four of the cases share the base "plan". In one common folder they would overwrite each
        // other, and the count of three files would say nothing about a single save.
        const fs::path folder = files.path() / ("set" + std::to_string(n++));
        fs::create_directory(folder);
        w.SaveResults((folder / c.chosen).string());
        const std::string base = (folder / c.base).string();
        EXPECT_EQ(w.outcome.filesWritten,
                  (std::vector<std::string>{base + ".Original.BMP", base + ".Revised.BMP", base + ".Compare.BMP"}));
        EXPECT_EQ(filesIn(folder).size(), 3u) << "nothing else, no temporary file left";
    }
    EXPECT_TRUE(requests.empty()) << "a given name asks nothing";

    // An empty name asks through the save dialog, with the result filter only.
    fileAnswer = files.file("asked.Compare.BMP");
    w.SaveResults("");
    // An ASSERT, because the next lines index requests[0], which must exist.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::DialogKind::SaveFile);
    EXPECT_EQ(requests[0].filter, QStringLiteral("Bitmap (*.Compare.BMP)|*.Compare.BMP"));
    EXPECT_TRUE(requests[0].initialPath.isEmpty());
    EXPECT_TRUE(requests[0].defaultSuffix.isEmpty());
    // The answer already ends in .Compare.BMP. The ending is cut to get the base "asked" and then
    // added again, so the last file written has exactly the name that was chosen.
    EXPECT_EQ(w.outcome.filesWritten.back(), files.file("asked.Compare.BMP"));
}

TEST_F(CommandTest, SavedDifferenceImageShowsBothClassesWhateverTheBoxesSay) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    w.chkAdds->SetValue(0);
    // Makes sure the pane really hides the additions before the save; otherwise green in the saved
    // file would prove nothing about the boxes.
    ASSERT_EQ(pixelOf(*w.bmpCompare, 5, 5), testsupport::kWhite);
    const std::string base = files.file("plan");
    w.SaveResults(base);
    const auto saved = readBmp(base + ".Compare.BMP");
    EXPECT_EQ(pixelOf(*saved, 5, 5), rgb(0, 255, 0));
    EXPECT_EQ(pixelOf(*saved, 2, 2), rgb(0, 0, 255));
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), testsupport::kWhite) << "the pane hides the additions again";
    // The two drawings are saved without any overlay, so they must equal the bitmaps in memory
    // pixel for pixel.
    EXPECT_EQ(firstDifference(*readBmp(base + ".Original.BMP"), *w.bmpDraw1), "");
    EXPECT_EQ(firstDifference(*readBmp(base + ".Revised.BMP"), *w.bmpDraw2), "");
}

TEST_F(CommandTest, SavesThatCannotWriteLeaveNoFile) {
    viewer::frmPixViewer& w = load();
    w.SaveResults(files.file("early")); // before any comparison
    EXPECT_TRUE(w.outcome.filesWritten.empty());
    EXPECT_NE(w.outcome.saveFailureReason.find("nothing has been compared"), std::string::npos);
    compare(kPlan1, kPlan2);
    // The folder doesn't exist, so the files can't be created. The reason has to contain the full
    // path of the file that failed.
    w.SaveResults(files.file("no/such/folder/plan"));
    EXPECT_TRUE(w.outcome.filesWritten.empty());
    EXPECT_NE(w.outcome.saveFailureReason.find("no/such/folder/plan.Original.BMP"), std::string::npos)
        << w.outcome.saveFailureReason;
    w.SaveResults(files.file("plan"));
    EXPECT_EQ(w.outcome.filesWritten.size(), 3u);
    // A save that succeeds clears the reason left by the failed one before it.
    EXPECT_EQ(w.outcome.saveFailureReason, "");
    // The exact list shows that neither failed save left anything behind: no file named "early"
    // and no folder named "no".
    EXPECT_EQ(filesIn(files.path()), (std::vector<std::string>{"d1.bmp", "d2.bmp", "plan.Compare.BMP",
                                                               "plan.Original.BMP", "plan.Revised.BMP"}));
}

TEST_F(CommandTest, LargeSetReopensAtFullSizeWithIdenticalPixels) {
    // Black and white blocks of 7 x 5 pixels, one block in eleven black along a row. A shift of 3
    // moves the pattern 3 pixels left: in the top row picture(0) is black at x 0 to 6 and
    // picture(3) at 0 to 3, so 4 to 6 are removed. At the next black block, 77 to 83 against 74 to
    // 80, 74 to 76 are added. Both classes therefore occur.
    const auto picture = [](int shift) {
        return [shift](int32_t x, int32_t y) -> uint32_t {
            return ((x + shift) / 7 + y / 5) % 11 == 0 ? testsupport::kBlack : testsupport::kWhite;
        };
    };
    const std::string p1 = files.file("big1.bmp"), p2 = files.file("big2.bmp");
    testsupport::writeFile(p1, testsupport::makeBmp(2000, 1500, picture(0)));
    testsupport::writeFile(p2, testsupport::makeBmp(2000, 1500, picture(3)));
    viewer::frmPixViewer& w = load();
    w.bmpDraw1 = readBmp(p1);
    w.bmpDraw2 = readBmp(p2);
    w.bmpCompare = readBmp(p1);
    automation::Variant add, remove;
    // The window's bitmaps are set by hand here, so the lists of differences must be filled by
    // hand too, before the save paints from them. Drawing 2 is passed before drawing 1, matching
    // the order of the New and BL lists.
    w.bmpCompare->Compare(w.bmpDraw2.get(), w.bmpDraw1.get(), add, remove, w.CompareArrayNew, w.CompareArrayBL);
    w.bmpPane = {w.bmpCompare, w.bmpDraw1, w.bmpDraw2};
    w.chkAdds->SetValue(1);
    w.chkRemoves->SetValue(1);
    const std::string base = files.file("big");
    w.SaveResults(base);
    ASSERT_EQ(w.outcome.filesWritten.size(), 3u);
    const auto savedCompare = readBmp(base + ".Compare.BMP");
    // Drops the first window, so the set is reopened by one that holds none of its bitmaps or
    // lists. Don't use w after this line.
    window.reset();

    viewer::frmPixViewer& again = load();
    fileAnswer = base + ".Compare.BMP";
    again.OpenResults();
    ASSERT_TRUE(again.bmpCompare && again.bmpDraw1 && again.bmpDraw2);
    EXPECT_EQ(again.bmpCompare->Width(), 2000);
    EXPECT_EQ(again.bmpCompare->Height(), 1500);
    EXPECT_EQ(firstDifference(*again.bmpDraw1, *readBmp(p1)), "");
    EXPECT_EQ(firstDifference(*again.bmpDraw2, *readBmp(p2)), "");
    EXPECT_EQ(firstDifference(*again.bmpCompare, *savedCompare), "") << "compared again and both classes painted";
    // These compare pointers, not pixels: each pane must share the bitmap object of its member
    // instead of holding a copy.
    EXPECT_EQ(again.bmpPane[0], again.bmpCompare);
    EXPECT_EQ(again.bmpPane[1], again.bmpDraw1);
    EXPECT_EQ(again.bmpPane[2], again.bmpDraw2);
    EXPECT_EQ(again.SrcWidth, 2000) << "each shown pane shows its whole bitmap";
}

TEST_F(CommandTest, OpeningTakesBackTheSavedColoursAndChecksBothBoxes) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    // The colours change after the comparison, so the save has to paint with the buttons' present
    // colours. Opening can then find them in the pixels of the saved image.
    w.cmdNewColor->SetBackColor(rgb(200, 0, 100));
    w.cmdBaselineColor->SetBackColor(rgb(10, 120, 30));
    const std::string base = files.file("plan");
    w.SaveResults(base);
    window.reset();

    viewer::frmPixViewer& again = load();
    // Puts the window into a state that opening must undo: additions hidden and zoom-to-area
    // switched on.
    again.chkAdds->SetValue(0);
    again.SetZoomAreaMode(1);
    fileAnswer = base + ".Compare.BMP";
    again.OpenResults();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::DialogKind::OpenFile);
    EXPECT_FALSE(requests[0].existingOnly) << "the open dialog accepts any name";
    EXPECT_EQ(again.cmdNewColor->BackColor(), rgb(200, 0, 100));
    EXPECT_EQ(again.cmdBaselineColor->BackColor(), rgb(10, 120, 30));
    EXPECT_EQ(again.AddColor, int32_t(rgb(200, 0, 100)));
    EXPECT_EQ(again.colorRevised, int32_t(rgb(0, 255, 0))) << "the remembered colours stay";
    EXPECT_EQ(again.chkAdds->Value(), 1);
    EXPECT_EQ(again.chkRemoves->Value(), 1);
    EXPECT_FALSE(again.ZoomAreaMode);
    EXPECT_EQ(again.ViewToolbar->ButtonValue(6), 0);
    EXPECT_TRUE(again.ScrollRedraw);
    EXPECT_EQ(pixelOf(*again.bmpCompare, 5, 5), rgb(200, 0, 100));
    // ZoomFactor is the number of pane pixels for each bitmap pixel. Half a cell is added to hit
    // the middle of the fifth column and row: with a cell of 10 the point is 45, inside 40 to 49.
    const int cell = static_cast<int>(again.ZoomFactor);
    EXPECT_EQ(again.Pix[0]->image().pixelColor(4 * cell + cell / 2, 4 * cell + cell / 2), QColor(200, 0, 100));
}

TEST_F(CommandTest, AClassTheOpenedImageGivesNoColourForKeepsItsColour) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    w.cmdNewColor->SetBackColor(rgb(200, 0, 100));
    w.cmdBaselineColor->SetBackColor(rgb(10, 120, 30));
    const std::string base = files.file("plan");
    w.SaveResults(base);

    // Drawing 1's file chosen by mistake: where drawing 2 added, it is white.
    fileAnswer = base + ".Original.BMP";
    // Cutting 12 characters from "plan.Original.BMP" leaves "plan." instead of "plan", because
    // this ending has 13. The set's other files are not found that way, and the image is compared
    // with the drawings already loaded.
    w.OpenResults();
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(200, 0, 100)) << "white, the background, is never taken";
    EXPECT_NE(w.cmdBaselineColor->BackColor(), testsupport::kWhite);
    compare(kPlan1, kPlan2);
    w.UpdateOverlay(1, 1); // the boxes were checked already: no click paints the overlays
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(200, 0, 100)) << "the next comparison still shows its additions";
    window.reset();

    // A set without differences yields no colour at all: a fresh window keeps its own.
    viewer::frmPixViewer& fresh = load();
    // Equal plans leave both lists of differences empty, so there is no pixel to read a colour
    // from. The buttons must then keep their colours and not fall to a zero value, which would be
    // black.
    compare(kPlan1, kPlan1);
    fresh.SaveResults(files.file("same"));
    window.reset();
    viewer::frmPixViewer& again = load();
    fileAnswer = files.file("same.Compare.BMP");
    again.OpenResults();
    EXPECT_EQ(again.cmdNewColor->BackColor(), rgb(0, 255, 0)) << "not black";
    EXPECT_EQ(again.cmdBaselineColor->BackColor(), rgb(0, 0, 255)) << "not black";
}

TEST_F(CommandTest, OpeningAnyNameLoadsItAsTheDifferenceImage) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    const std::string base = files.file("plan");
    w.SaveResults(base);
    // Holding the pointer keeps the old bitmap alive, so a newly loaded one can't get the same
    // address and pass for it in the comparisons below.
    const auto earlierDraw1 = w.bmpDraw1;

    // Siblings are named from the path without its last 12 characters, which here
    // cuts into the folder's name: none is found.
    fs::copy_file(base + ".Compare.BMP", files.file("x.bmp"));
    fileAnswer = files.file("x.bmp");
    w.OpenResults();
    EXPECT_NE(w.bmpCompare, w.bmpPane[1]);
    EXPECT_EQ(w.bmpDraw1, earlierDraw1) << "no sibling found: drawing 1 stays";
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0)) << "compared with the earlier drawings";

    // A sibling that exists but can't be read keeps what the pane showed too, and the
    // lists of a comparison that can't run are not painted onto the image.
    const fs::path job = files.path() / "job";
    fs::create_directory(job);
    fs::copy_file(base + ".Compare.BMP", job / "j.Compare.BMP");
    // Four bytes that begin like a bitmap but end long before a full header, so the file exists
    // and its reading fails.
    testsupport::writeFile((job / "j.Original.BMP").string(), {'B', 'M', 0, 0});
    testsupport::writeFile(files.file("tiny.bmp"), testsupport::asciiBmp({"..", ".."}));
    // A 2 x 2 drawing 2 can't be compared with the 8 x 6 drawing 1 that stays loaded. This is what
    // keeps the comparison from running.
    fs::copy_file(files.file("tiny.bmp"), job / "j.Revised.BMP");
    fileAnswer = (job / "j.Compare.BMP").string();
    w.OpenResults();
    EXPECT_EQ(w.bmpDraw1, earlierDraw1);
    EXPECT_EQ(w.bmpDraw2->Width(), 2) << "the readable sibling is loaded";
    EXPECT_EQ(w.bmpCompare->Width(), 8);
    EXPECT_EQ(pixelOf(*w.bmpCompare, 3, 3), testsupport::kWhite);
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0)) << "the image as saved, not blanked";
}

TEST_F(CommandTest, CancellingEitherDialogChangesNothing) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    // Opening a set checks both boxes, so one is cleared here; a cancelled dialog that still
    // touched the boxes would show up as a 1.
    w.chkRemoves->SetValue(0);
    const auto draw1 = w.bmpDraw1, compared = w.bmpCompare;
    // QImage shares its pixels between copies; copy() makes a separate image for the comparison at
    // the end.
    const QImage pane = w.Pix[0]->image().copy();
    const std::vector<std::string> before = filesIn(files.path());

    // No fileAnswer has been set in this test, so both dialogs return without a name.
    w.SaveResults("");
    EXPECT_TRUE(w.outcome.filesWritten.empty());
    w.SetZoomAreaMode(1);
    w.OpenResults();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(filesIn(files.path()), before);
    EXPECT_EQ(w.bmpDraw1, draw1);
    EXPECT_EQ(w.bmpCompare, compared);
    EXPECT_EQ(w.bmpPane[0], compared);
    EXPECT_EQ(w.chkAdds->Value(), 1);
    EXPECT_EQ(w.chkRemoves->Value(), 0);
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(0, 255, 0));
    EXPECT_EQ(w.Pix[0]->image(), pane);
    EXPECT_FALSE(w.ZoomAreaMode) << "opening leaves zoom-to-area mode first";
}

} // namespace
