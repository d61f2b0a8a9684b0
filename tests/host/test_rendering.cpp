// Rendering and comparing through the host, checked call by call against a scripted
// host: which documents are opened, rebuilt and closed, in what order, and what is
// loaded afterwards.

#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/HostState.h"
#include "platform/automation/ClassRegistry.h"
#include "support/BmpFixture.h"
#include "support/ScriptedHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::ScriptedDrawing;
using testsupport::ScriptedHost;
using Calls = std::vector<std::string>;

// Both the size of the test pictures and the size asked of the host, so a dot's column in a test
// picture is also its column in the rendering.
const int16_t W = 4, H = 2;

// A white 4 x 2 picture with one black pixel at `column` (from 0) of the top row.
std::vector<uint8_t> dotAt(int32_t column) {
    return testsupport::makeBmp(W, H, [column](int32_t x, int32_t y) {
        return x == column && y == 0 ? testsupport::kBlack : testsupport::kWhite;
    });
}

// The calls of one rendering from reading the title to SaveBMP.
Calls renderSteps(const std::string& title, const std::string& bmpPath) {
    // The order matters to expectCalls, which compares whole logs: the sheet is activated before
    // it is selected, the zoom works on that selection, and the redraw comes before the picture is
    // saved. Calls on a document are logged under its title, calls on its sheet under title.sheet.
    return {title + ".GetTitle()",
            title + ".GetCurrentSheet()",
            title + ".sheet.GetName()",
            title + ".ActivateSheet(Sheet1)",
            title + ".SelectByID(Sheet1,SHEET,0,0,0)",
            title + ".ViewZoomToSelection()",
            title + ".GraphicsRedraw2()",
            title + ".SaveBMP(" + bmpPath + "," + std::to_string(W) + "," + std::to_string(H) + ")"};
}

// Takes the left side by value, so a chain such as Calls{...} + renderSteps(...) + Calls{...}
// grows a temporary and leaves the named lists as they were.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string joined(const Calls& calls) {
    std::string s;
    for (const auto& c : calls)
        s += "  " + c + "\n";
    return s;
}

// Runs RenderAndCompare in a fresh temporary folder against a scripted host registered under the
// real host's class name. Tests put drawings into `scripted`, call run, then check the call log,
// the loaded bitmaps and the reported differences.
class RenderAndCompareTest : public ::testing::Test {
protected:
    // The host state is reset first, so a HostApp left from elsewhere can't stand in for the host
    // a run is expected to create. base and current are the two names under which RenderAndCompare
    // has its pictures saved in the folder; tests plant old files there.
    void SetUp() override {
        host::resetHostState();
        testsupport::registerScriptedHost(scripted);
        folder = dir.path().string();
        base = folder + "/Compare.base.bmp";
        current = folder + "/Compare.current.bmp";
        a = folder + "/drawings/a.pdf";
        b = folder + "/drawings/b.pdf";
    }
    // The class registry and the host state belong to the process, not to the fixture, so they are
    // cleared here or the next test would meet this test's host.
    void TearDown() override {
        automation::ClassRegistry::instance().unregisterClass(host::kHostProgId);
        host::resetHostState();
    }

    // Empties both lists before the run, so a count read afterwards comes from this run alone. The
    // three bitmaps are not reset here: an isLoaded check that expects false relies on a new
    // fixture object.
    bool run(const std::string& path1, const std::string& path2, int16_t detached = 0) {
        int16_t w = W, h = H;
        additions = automation::Variant();
        removals = automation::Variant();
        return host::RenderAndCompare(path1, path2, folder, w, h, draw1, draw2, compare, addColor, removeColor,
                                      additions, removals, detached, &reason);
    }
    // Rows count from 1, so the upper bound of the first dimension is the number of differences,
    // and 0 means none. The list must hold an array, so this is used after a successful run, where
    // both lists have one even when nothing differs.
    size_t count(const automation::Variant& list) const { return static_cast<size_t>(list.array()->upperBound(1)); }
    // Compares the complete log, so a call too many fails as surely as a missing or misplaced one.
    void expectCalls(const Calls& expected) const {
        EXPECT_EQ(scripted->calls, expected) << "expected:\n"
                                             << joined(expected) << "got:\n"
                                             << joined(scripted->calls);
    }

    testsupport::TempDir dir;
    // Shared with the class registry, so the log read here is that of the very object the run gets
    // when it creates a host.
    std::shared_ptr<ScriptedHost> scripted = std::make_shared<ScriptedHost>();
    std::string folder, base, current, a, b;
    engine::clsBitmap draw1, draw2, compare;
    int32_t addColor = 0x00FF00, removeColor = 0xFF0000;
    automation::Variant additions, removals;
    std::string reason;
};

// Neither drawing is open at first, so ActivateDoc2 finds nothing and OpenDoc6 follows with the
// full path. The first drawing is closed before the second is looked for, and ExitApp comes last
// because this run created the host.
TEST_F(RenderAndCompareTest, NormalCompareOpensRendersAndClosesBothAndEndsTheHostItStarted) {
    scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
    scripted->addFile(testsupport::drawingAt(b, dotAt(2)));
    ASSERT_TRUE(run(a, b)) << reason;
    expectCalls(Calls{"<created>", "Visible=True", "ActivateDoc2(a.pdf,1)", "OpenDoc6(" + a + ",3,3,)"} +
                renderSteps("a.pdf", base) +
                Calls{"CloseDoc(a.pdf)", "ActivateDoc2(b.pdf,1)", "OpenDoc6(" + b + ",3,3,)"} +
                renderSteps("b.pdf", current) + Calls{"CloseDoc(b.pdf)", "ExitApp()"});
    // Drawing 2 has the dot at column 3 (an addition), drawing 1 at column 2 (a removal).
    EXPECT_EQ(count(additions), 1u);
    EXPECT_EQ(count(removals), 1u);
    // The second index picks the field, here the column counted from 1. dotAt(2) blackens x = 2,
    // reported as 3; dotAt(1) in the other drawing is reported as 2.
    EXPECT_EQ(additions.array()->element(1, 1).toInt32(), 3);
    EXPECT_EQ(removals.array()->element(1, 1).toInt32(), 2);
    EXPECT_EQ(compare.Width(), W);
    EXPECT_EQ(draw1.Height(), H);
}

// Both paths name the same open drawing, so the difference can come only from the rebuild: the dot
// is at x = 1 before ForceRebuild and at x = 3 after it, which makes one removal and one addition.
// The first rendering must leave the document open for the second, and the close at the end
// happens although the document was open before the run.
TEST_F(RenderAndCompareTest, DetachedCompareOfAnOpenDrawingRebuildsBeforeTheSecondPictureAndClosesIt) {
    scripted->addOpenDocument(testsupport::drawingAt(a, dotAt(1), dotAt(3)));
    ASSERT_TRUE(run(a, a, 1)) << reason;
    expectCalls(Calls{"<created>", "Visible=True", "ActivateDoc2(a.pdf,1)", "a.pdf.GetPathName()"} +
                renderSteps("a.pdf", base) +
                Calls{"ActivateDoc2(a.pdf,1)", "a.pdf.GetPathName()", "a.pdf.ForceRebuild()"} +
                renderSteps("a.pdf", current) + Calls{"CloseDoc(a.pdf)", "ExitApp()"});
    EXPECT_EQ(count(additions), 1u);
    EXPECT_EQ(count(removals), 1u);
}

TEST_F(RenderAndCompareTest, AConnectedHostIsUsedAsItIsAndNeverEnded) {
    // Set after SetUp, which clears the host state. With HostApp filled in, the log has no
    // creation, no change of Visible and no ExitApp.
    host::HostApp = scripted;
    scripted->addOpenDocument(testsupport::drawingAt(a, dotAt(1)));
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    ASSERT_TRUE(run(a, b)) << reason;
    // a.pdf was open before and stays open; b.pdf was opened here and is closed.
    expectCalls(Calls{"ActivateDoc2(a.pdf,1)", "a.pdf.GetPathName()"} + renderSteps("a.pdf", base) +
                Calls{"ActivateDoc2(b.pdf,1)", "OpenDoc6(" + b + ",3,3,)"} + renderSteps("b.pdf", current) +
                Calls{"CloseDoc(b.pdf)"});
    EXPECT_FALSE(scripted->exited);
    // Both drawings have their dot at x = 1, so the pictures are equal and both lists have no
    // rows.
    EXPECT_EQ(count(additions), 0u);
    EXPECT_EQ(count(removals), 0u);
}

// ActivateDoc2 looks by file name alone and so finds the drawing from the other folder; only the
// GetPathName that follows shows the difference. The right file is there to be opened, which
// proves that the run stops because of the name clash.
TEST_F(RenderAndCompareTest, AnOpenDrawingOfTheSameNameFromAnotherFolderFailsWithoutOpeningTheFile) {
    scripted->addOpenDocument(testsupport::drawingAt(folder + "/elsewhere/a.pdf", dotAt(1)));
    scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    expectCalls({"<created>", "Visible=True", "ActivateDoc2(a.pdf,1)", "a.pdf.GetPathName()", "ExitApp()"});
    EXPECT_NE(reason.find("another folder"), std::string::npos) << reason;
}

// a.pdf is not given to the host, so OpenDoc6 returns nothing and LastErrorText is asked for the
// reason, which must arrive unchanged. b.pdf could be opened, yet the log must hold no call for
// it.
TEST_F(RenderAndCompareTest, Drawing1FailingLeavesDrawing2UnrenderedAndReportsTheHostsReason) {
    scripted->openFailureText = "a.pdf is damaged";
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    expectCalls({"<created>", "Visible=True", "ActivateDoc2(a.pdf,1)", "OpenDoc6(" + a + ",3,3,)", "LastErrorText()",
                 "ExitApp()"});
    EXPECT_EQ(reason, "a.pdf is damaged");
    EXPECT_FALSE(draw1.isLoaded());
}

// b.pdf is unknown to the host, so the second rendering fails while a picture already lies at its
// target. The first drawing was rendered well, but draw1 stays empty too: pictures are loaded only
// once both renderings have succeeded.
TEST_F(RenderAndCompareTest, Drawing2FailingNeverLoadsAnOldCurrentFile) {
    testsupport::writeFile(current, dotAt(0)); // left by an earlier run
    scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    EXPECT_EQ(scripted->calls.back(), "ExitApp()");
    EXPECT_FALSE(draw1.isLoaded());
    EXPECT_FALSE(draw2.isLoaded());
    EXPECT_FALSE(compare.isLoaded());
}

// A host error anywhere in the renderings ends the run with false, and a host this
// run started is ended all the same.
TEST_F(RenderAndCompareTest, AHostErrorAtAnyStepEndsTheRunAndTheStartedHost) {
    // The steps run from finding the first drawing to saving the second. A name without a
    // document, such as CloseDoc, fails at its first use, which is for a.pdf.
    const char* steps[] = {"ActivateDoc2",  "OpenDoc6", "a.pdf.GetTitle",      "a.pdf.sheet.GetName",
                           "a.pdf.SaveBMP", "CloseDoc", "b.pdf.ActivateSheet", "b.pdf.SaveBMP"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // Each step needs a host with an empty log and exited still false. The old host is
        // unregistered first, and the new one must be in `scripted` before SetUp, because SetUp
        // registers whatever is there.
        TearDown();
        scripted = std::make_shared<ScriptedHost>();
        SetUp();
        scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
        scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
        scripted->failAt(step);
        EXPECT_FALSE(run(a, b));
        EXPECT_TRUE(scripted->exited);
        EXPECT_EQ(scripted->calls.back(), "ExitApp()");
        EXPECT_NE(reason.find("scripted failure at"), std::string::npos) << reason;
    }
}

// ExitApp is the last call to the host, made after both pictures are saved, so its failure must
// not turn a good comparison into false.
TEST_F(RenderAndCompareTest, AnErrorWhileEndingTheStartedHostIsIgnored) {
    scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    scripted->failAt("ExitApp");
    EXPECT_TRUE(run(a, b)) << reason;
}

TEST_F(RenderAndCompareTest, AHostThatReportsSuccessWithoutWritingFailsTheRunInsteadOfReusingOldFiles) {
    // Old pictures at both targets are readable, so a run that trusted the host's success without
    // deleting them first would compare these and return true.
    testsupport::writeFile(base, dotAt(0));
    testsupport::writeFile(current, dotAt(0));
    scripted->addFile(testsupport::drawingAt(a, {})); // writes nothing
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    EXPECT_FALSE(draw1.isLoaded());
    // The word struct is needed because the function stat has the same name. A result other than 0
    // means that nothing is left at the path.
    struct stat st {};
    EXPECT_NE(stat(base.c_str(), &st), 0) << "the old picture must be gone";
    // a.pdf, opened by this rendering, is still closed before the run ends.
    EXPECT_NE(std::find(scripted->calls.begin(), scripted->calls.end(), "CloseDoc(a.pdf)"), scripted->calls.end());
}

TEST_F(RenderAndCompareTest, AnOldRenderingThatCannotBeDeletedFailsTheRun) {
    ::mkdir(base.c_str(), 0700); // a folder in the picture's place can't be removed as a file
    ::mkdir((base + "/x").c_str(), 0700);
    // The folder x inside keeps base from being empty, so a removal that accepts empty folders, as
    // std::remove does, fails as well. Both drawings can be opened, which leaves the deletion as
    // the cause of the failure.
    scripted->addFile(testsupport::drawingAt(a, dotAt(1)));
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    EXPECT_NE(reason.find("cannot delete the old rendering"), std::string::npos) << reason;
}

TEST_F(RenderAndCompareTest, NoHostRegisteredMeansFalseWithAReason) {
    // Undoes the registration made by SetUp, so creating the host fails before there is an object
    // to log calls. TearDown then unregisters the same class a second time.
    automation::ClassRegistry::instance().unregisterClass(host::kHostProgId);
    EXPECT_FALSE(run(a, b));
    EXPECT_NE(reason.find("cannot start the drawing host"), std::string::npos) << reason;
}

TEST_F(RenderAndCompareTest, APathWithoutASlashAsksForAnEmptyNameAndOpensTheWholePath) {
    scripted->addFile(testsupport::drawingAt("a.pdf", dotAt(1)));
    scripted->addFile(testsupport::drawingAt("b.pdf", dotAt(1)));
    ASSERT_TRUE(run("a.pdf", "b.pdf")) << reason;
    // Entries 0 and 1 are the creation and Visible=True. SplitPath gives an empty file name for a
    // path without a slash, hence the empty name here and the whole path in the next call.
    EXPECT_EQ(scripted->calls.at(2), "ActivateDoc2(,1)");
    EXPECT_EQ(scripted->calls.at(3), "OpenDoc6(a.pdf,3,3,)");
}

TEST_F(RenderAndCompareTest, ALoadFailureAfterRenderingIsFalse) {
    // SaveBMP does leave a file at its target, so the run gets as far as loading and fails there.
    // The wording of the reason is left open; it only has to be present.
    scripted->addFile(testsupport::drawingAt(a, {0x42, 0x4D, 0})); // a file that is not a BMP
    scripted->addFile(testsupport::drawingAt(b, dotAt(1)));
    EXPECT_FALSE(run(a, b));
    EXPECT_FALSE(reason.empty());
}

// RenderDrawing's closing rule: closeMode 0 closes what it opened, 1 never, 2 always.
TEST(RenderDrawing, ClosesByItsModeAndWhetherItOpenedTheDocument) {
    // All six pairs of closing mode and earlier state. Only mode 0 depends on whether the document
    // was open before: 0 with an open document leaves it open, 2 closes the same document.
    struct Case {
        int closeMode;
        bool openBefore;
        bool closed;
    } cases[] = {{0, false, true}, {0, true, false}, {1, false, false},
                 {1, true, false}, {2, false, true}, {2, true, true}};
    testsupport::TempDir dir;
    const std::string path = dir.file("d.svg"), out = dir.file("out.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE("closeMode " + std::to_string(c.closeMode) + (c.openBefore ? ", open before" : ""));
        ScriptedHost h;
        if (c.openBefore)
            h.addOpenDocument(testsupport::drawingAt(path, dotAt(0)));
        else
            h.addFile(testsupport::drawingAt(path, dotAt(0)));
        EXPECT_TRUE(host::RenderDrawing(h, path, "d.svg", out, W, H, c.closeMode, 0));
        // A close can only come after SaveBMP, so looking at the last call is enough: it is either
        // CloseDoc or the SaveBMP itself.
        EXPECT_EQ(h.calls.back() == "CloseDoc(d.svg)", c.closed) << h.calls.back();
        // The last argument of RenderDrawing is 0 here, which asks for no rebuild.
        EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "d.svg.ForceRebuild()"), 0);
    }
}

// The slash itself belongs to neither part. In "//x" the last slash is at index 1, so the folder
// is "/"; in "/a.pdf" it is at index 0, so the folder is empty. Without a slash both parts are
// empty, and the name is not returned as the file.
TEST(SplitPath, SplitsAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* file;
    } cases[] = {
        {"/work/d/a.pdf", "/work/d", "a.pdf"},
        {"a.pdf", "", ""},
        {"", "", ""},
        {"/a.pdf", "", "a.pdf"},
        {"/work/d/", "/work/d", ""},
        {"rel/dir/x y.svg", "rel/dir", "x y.svg"},
        {"//x", "/", "x"},
    };
    for (const auto& c : cases) {
        const auto r = host::SplitPath(c.path);
        EXPECT_EQ(r.folder, c.folder) << c.path;
        EXPECT_EQ(r.file, c.file) << c.path;
    }
}

TEST(PathExists, ChecksKindAndExistence) {
    testsupport::TempDir dir;
    const std::string file = dir.file("f.pdf");
    testsupport::writeFile(file, {1, 2, 3});
    // A pipe exists but is no regular file, so kind 1 must reject it. Nothing writes to it, so a
    // check that opened it for reading in the usual way would hang.
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path().string();
    // Kind 1 accepts a regular file and kind 0 a folder. Any other kind is false even for a path
    // that exists, and so is an empty path.
    struct Case {
        std::string path;
        int kind;
        bool exists;
    } cases[] = {
        {file, 1, true},
        {file, 0, false},
        {folder, 0, true},
        {folder, 1, false},
        {"", 1, false},
        {"", 0, false},
        {folder + "/none", 1, false},
        {file, 2, false},
        {file, -1, false},
        {fifo, 1, false},
        {folder + "/", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::PathExists(c.path, c.kind), c.exists) << "'" << c.path << "' kind " << c.kind;
}

} // namespace
