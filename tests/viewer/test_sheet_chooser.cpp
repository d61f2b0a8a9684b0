// The sheet chooser of the user's comparisons in the built-in host (the chosen pair is
// compared by the next Compare, CompareDrawings never sees the choice, a connected
// host gets no chooser), and the other sheet pairs of a run offered with an opened set.

#include "CommandFixture.h"

#include "addin/Application.h"
#include "comparison/RunFile.h"
#include "drawhost/BuiltInHost.h"

#include <QComboBox>

#include <cstring>

namespace {

using testsupport::CommandTest;

// The three strings are built in the order they stand in, as kA and kB need kSchematic to be
// ready.
const std::string kSchematic = std::string(TAVRELLO_SOURCE_TREE) + "/tests/data/real/pdf-schematic-two-pages/";
const std::string kA = kSchematic + "A_16n_schematic_28a305e.pdf";
const std::string kB = kSchematic + "B_16n_schematic_48e60a4.pdf";

// Stricter than a comparison of colours: the channel counts must match too. The sizes are tested
// first so that memcmp can't read past the smaller bitmap, and each factor is widened to size_t
// before multiplying. One memcmp over everything relies on rows that follow each other without
// padding.
bool samePixels(const engine::clsBitmap& a, const engine::clsBitmap& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.channels() == b.channels() &&
           std::memcmp(a.bits(), b.bits(), size_t(a.Width()) * size_t(a.Height()) * size_t(a.channels())) == 0;
}

class SheetChooserTest : public CommandTest {
protected:
    // The base class must be set up first, so that its own setup can't put a host back after the
    // reset.
    void SetUp() override {
        CommandTest::SetUp();
        host::HostApp.reset(); // no host connected: the built-in one
        drawhost::registerBuiltInHost();
    }
    // Returns the window with both paths typed in but nothing compared yet. The tests start the
    // comparison with ViewToolbar_ButtonClick(8).
    viewer::frmPixViewer& window2(const std::string& d1, const std::string& d2) {
        viewer::frmPixViewer& w = load();
        w.ResolutionOverride = 1;
        w.txtDraw1Text->SetText(QString::fromStdString(d1));
        w.txtDraw2Text->SetText(QString::fromStdString(d2));
        return w;
    }
};

TEST_F(SheetChooserTest, TheChosenPairIsComparedByTheNextCompareAndNeverByCompareDrawings) {
    viewer::frmPixViewer& w = window2(kA, kB);
    w.ViewToolbar_ButtonClick(8);
    ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    // Keeps the first pages for the later checks, as the window's own pointer moves on to another
    // bitmap at the next compare.
    const viewer::BitmapRef page1 = w.bmpDraw1; // each compare loads new bitmaps
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // isVisibleTo asks whether the box would show if the window did, so the test doesn't
        // depend on the window being on screen.
        ASSERT_TRUE(w.cboSheet[i]->isVisibleTo(&w));
        ASSERT_EQ(w.cboSheet[i]->count(), 2);
        EXPECT_EQ(w.cboSheet[i]->currentIndex(), 0) << "the current sheet preselected";
    }
    EXPECT_EQ(host::HostApp, nullptr) << "the window's host is lent for its compare only";

    // Page 2 of drawing 1 against page 2 of drawing 2.
    emit w.cboSheet[0]->activated(1);
    emit w.cboSheet[1]->activated(1);
    EXPECT_EQ(w.ChosenSheet(0), w.cboSheet[0]->itemText(1).toStdString());
    w.ViewToolbar_ButtonClick(8);
    ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    EXPECT_FALSE(samePixels(*w.bmpDraw1, *page1)) << "the chosen sheet was rendered";
    EXPECT_EQ(w.cboSheet[0]->currentIndex(), 1) << "the choice stays";
    const viewer::BitmapRef page2 = w.bmpDraw1;

    // CompareDrawings meanwhile compares the current sheets of freshly opened drawings.
    auto app = std::make_shared<host::addin::Application>();
    host::addin::ComparisonRequest request{kA, kB, results.file("job"), 0, 1, std::nullopt};
    const host::addin::ComparisonOutcome out = app->runComparison(request);
    ASSERT_EQ(out.filesWritten.size(), 3u) << out.failureReason;
    engine::clsBitmap automated;
    ASSERT_TRUE(automated.SetBitmap2(results.file("job.Original.BMP")));
    // The window has page 2 chosen at this moment. Equality with page1 shows that the choice
    // doesn't reach a comparison run through Application.
    EXPECT_TRUE(samePixels(automated, *page1));

    // The window's next compare still has its choice.
    w.ViewToolbar_ButtonClick(8);
    EXPECT_TRUE(samePixels(*w.bmpDraw1, *page2));
}

TEST_F(SheetChooserTest, OneSheetOrAConnectedHostGetsNoChooser) {
    const std::string one = std::string(TAVRELLO_SOURCE_TREE) + "/examples/bracket_A.pdf";
    viewer::frmPixViewer& w = window2(one, std::string(TAVRELLO_SOURCE_TREE) + "/examples/bracket_B.pdf");
    w.ViewToolbar_ButtonClick(8);
    ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    EXPECT_FALSE(w.cboSheet[0]->isVisibleTo(&w));
    // The result is an optional, and without a chooser it is empty.
    EXPECT_FALSE(w.ChosenSheet(0));

    viewer::frmPixViewer& connected = window2(kA, kB);
    host::HostApp = scripted;
    // The scripted host serves the same two paths that got a chooser in the test above, so it is
    // the connected host that makes the difference here, not the file names.
    scripted->addFile(testsupport::drawingAt(kA, testsupport::asciiBmp({"#.", ".."})));
    scripted->addFile(testsupport::drawingAt(kB, testsupport::asciiBmp({"##", ".."})));
    connected.ViewToolbar_ButtonClick(8);
    ASSERT_TRUE(connected.outcome.compared) << connected.outcome.failureReason;
    EXPECT_FALSE(connected.cboSheet[0]->isVisibleTo(&connected));
    // Unlike the built-in host, a connected one must still be in place after the compare.
    EXPECT_EQ(host::HostApp, scripted);
}

TEST_F(SheetChooserTest, AnOpenedSetOfARunOffersTheOtherPairs) {
    // Three sets of one run, as the command line writes them.
    comparison::RunFile run{kA, kB, {}};
    const char* pairs[][2] = {{"1", "1"}, {"2", "3"}, {"3", "2"}};
    viewer::frmPixViewer& w = load();
    // No comparison is run: saving needs just the three bitmaps, and one small picture serves for
    // all of them.
    w.bmpDraw1 = std::make_shared<engine::clsBitmap>();
    w.bmpDraw2 = std::make_shared<engine::clsBitmap>();
    w.bmpCompare = std::make_shared<engine::clsBitmap>();
    const std::string picture = testsupport::writeAsciiBmp(files, "p.bmp", {"#..", "..."});
    for (const auto& p : pairs) {
        const std::string base = results.file(std::string("run.") + p[0] + "-" + p[1]);
        // The list holds copies of the shared pointers, so loading through b fills the window's
        // own bitmaps.
        for (const auto& b : {w.bmpDraw1, w.bmpDraw2, w.bmpCompare})
            ASSERT_TRUE(b->SetBitmap2(picture));
        w.SaveResults(base);
        ASSERT_EQ(w.outcome.filesWritten.size(), 3u) << w.outcome.saveFailureReason;
        run.sets.push_back({p[0], p[1], base + ".Compare.BMP"});
    }
    // Written once all three sets are listed, into the folder that holds them.
    comparison::writeRunFile(results.file("run.run.json"), run);

    w.OpenResultSet(run.sets[1].compareFile);
    ASSERT_TRUE(w.cboRunSets->isVisibleTo(&w));
    ASSERT_EQ(w.cboRunSets->count(), 3);
    EXPECT_EQ(w.cboRunSets->currentIndex(), 1);
    // The label gives the position counted from 1, then the two sheet names: index 1 is pair 2 of
    // 3, sheet 2 against sheet 3.
    EXPECT_EQ(w.cboRunSets->itemText(1).toStdString(), "Sheet pair 2 of 3: 2 \u2194 3");
    w.stepRunSet(true);
    EXPECT_EQ(w.cboRunSets->currentIndex(), 2);
    // A result of 0 means the title starts with the name of the set now open, so the step loaded
    // the set and didn't just move the box.
    EXPECT_EQ(w.windowTitle().toStdString().find("run.3-2"), 0u) << w.windowTitle().toStdString();
    w.stepRunSet(true); // the last: stays
    EXPECT_EQ(w.cboRunSets->currentIndex(), 2);
    emit w.cboRunSets->activated(0);
    EXPECT_EQ(w.cboRunSets->currentIndex(), 0);

    // A set outside any run offers nothing.
    w.SaveResults(results.file("single"));
    w.OpenResultSet(results.file("single.Compare.BMP"));
    EXPECT_FALSE(w.cboRunSets->isVisibleTo(&w));
}

} // namespace
