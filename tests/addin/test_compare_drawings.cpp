// The automated comparison with the built-in drawing host on the sample drawings.

#include "AddinFixture.h"

#include "drawhost/BuiltInHost.h"
#include "host/DrawingRendering.h"

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>

namespace {

using testsupport::AddinTest;
namespace fs = std::filesystem;

// Runs real comparisons with the built-in host, writing the results under a base name in the
// private out folder.
class CompareDrawings : public AddinTest {
protected:
    void SetUp() override {
        // The base step comes first because it resets the program-wide host state and points TEMP
        // and the settings at private folders.
        AddinTest::SetUp();
        drawhost::registerBuiltInHost();
    }
    // CompareDrawings takes its texts by reference, so it gets copies: the parameters are by value
    // and results is a local, which leaves base untouched for resultFiles.
    int32_t compare(std::string file1, std::string file2, int32_t options) {
        std::string results = base;
        return app->CompareDrawings(file1, file2, results, options);
    }
    std::vector<std::string> resultFiles() const {
        std::vector<std::string> found;
        // The fixed suffix order makes the returned list comparable, and files that do not exist
        // are left out, so an empty list means nothing was written.
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            if (fs::exists(base + suffix))
                found.push_back(base + suffix);
        return found;
    }
    // The folder out belongs to the base class and is therefore built before this initializer
    // runs. A test may assign another base before comparing.
    std::string base = out.file("job7");
};

TEST_F(CompareDrawings, WritesTheResultSetUnderTheBaseNameWithoutAnyDialog) {
    EXPECT_EQ(compare(sample("bracket_A.pdf"), sample("bracket_B.pdf"), 2), 0);
    EXPECT_EQ(resultFiles().size(), 3u);
    EXPECT_EQ(fileOrColorDialogs, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(taskDone, 1);
    EXPECT_FALSE(app->frmMyPixViewer());
    EXPECT_EQ(host::addin::ViewerWindows::count(), 0) << "the call's window is unloaded";
    // The temporary renderings are looked for in TEMP, which the fixture has redirected, and not
    // beside the three result files.
    EXPECT_TRUE(fs::exists(temp.file(host::kBaseFileName))) << "the renderings stay in the results folder";
}

TEST_F(CompareDrawings, TheRoutineBehindItReportsSizeCountsAndFiles) {
    host::addin::ComparisonRequest request;
    request.Filename1 = sample("bracket_A.svg");
    request.Filename2 = sample("bracket_B.svg");
    request.Results = base;
    // Set in the request itself, while the fixture's stored option is 1. The size of 1500 x 1125
    // expected below belongs to this value.
    request.resolution = 2;
    bool hookRan = false;
    const auto outcome = app->runComparison(request, [&] { hookRan = true; });
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.compared);
    EXPECT_EQ(outcome.width, 1500);
    EXPECT_EQ(outcome.height, 1125);
    // Only the sign is checked, as the exact pixel counts depend on how the drawings are rendered.
    EXPECT_GT(outcome.additions, 0);
    EXPECT_GT(outcome.removals, 0);
    EXPECT_EQ(outcome.filesWritten,
              (std::vector<std::string>{base + ".Original.BMP", base + ".Revised.BMP", base + ".Compare.BMP"}));
    EXPECT_EQ(taskDone, 1);
}

TEST_F(CompareDrawings, DetachedRendersDrawingOneTwiceAndNeverReadsDrawingTwo) {
    host::addin::ComparisonRequest request;
    request.Filename1 = sample("bracket_A.pdf");
    // Names a file that does not exist, so a status of 0 proves that it was never opened. With
    // drawing one rendered for both sides, the two pictures are equal and both counts must be 0.
    request.Filename2 = out.file("no-such-drawing.pdf");
    request.Results = base;
    request.Options = 3;
    const auto outcome = app->runComparison(request);
    EXPECT_EQ(outcome.status, 0) << outcome.failureReason;
    EXPECT_EQ(outcome.additions, 0);
    EXPECT_EQ(outcome.removals, 0);
    EXPECT_EQ(resultFiles().size(), 3u);
}

TEST_F(CompareDrawings, AMissingDrawingOneShowsMessage36WritesNothingAndReturns36) {
    // Options 0 reads both drawings, and the missing first one stops the call before any result is
    // written. The returned number is also the number of the message shown.
    EXPECT_EQ(compare(out.file("missing.pdf"), sample("bracket_B.pdf"), 0), 36);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], host::resMsgNoDrawing1);
    EXPECT_TRUE(resultFiles().empty());
    // The event is raised after a failure too, so a caller waiting for it is not left hanging.
    EXPECT_EQ(taskDone, 1);
}

TEST_F(CompareDrawings, AFolderForADrawingIsSaidToBeOneAndReturnsTheDesignsNumber) {
    // The name ends in .pdf and the path exists, so a check for existence alone would let it
    // through.
    fs::create_directory(out.file("folder.pdf"));
    host::addin::ComparisonRequest request;
    request.Filename1 = sample("bracket_A.pdf");
    request.Filename2 = out.file("folder.pdf");
    request.Results = base;
    const auto outcome = app->runComparison(request);
    // The message has a number of its own, 201, but the status keeps to the designed range: 37
    // when drawing two is at fault, and 38 below when both are.
    EXPECT_EQ(outcome.messageId, 201);
    EXPECT_EQ(outcome.status, 37) << "CompareDrawings returns 36 to 38, as designed";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Drawing 2 is a folder, not a file.");
    EXPECT_NE(outcome.failureReason.find("drawing 2: " + out.file("folder.pdf") + " is a folder, not a file"),
              std::string::npos)
        << outcome.failureReason;
    // Comes last because messages collects over the whole test, and the check above expects
    // exactly one.
    EXPECT_EQ(compare(out.file("folder.pdf"), out.file("folder.pdf"), 0), 38);
}

TEST_F(CompareDrawings, ADrawingTheHostCannotRenderReturns34WithTheHostsReason) {
    const std::string notADrawing = out.file("plain.pdf");
    { std::ofstream(notADrawing) << "not a PDF"; }
    host::addin::ComparisonRequest request;
    // The file exists, so it gets past the checks that return 36 to 38 and fails only when the
    // host tries to render it.
    request.Filename1 = notADrawing;
    request.Filename2 = sample("bracket_B.pdf");
    request.Results = base;
    const auto outcome = app->runComparison(request);
    EXPECT_EQ(outcome.status, 34);
    EXPECT_EQ(outcome.messageId, 34);
    EXPECT_FALSE(outcome.failureReason.empty());
    EXPECT_TRUE(resultFiles().empty());
}

TEST_F(CompareDrawings, ResultFilesThatCannotBeWrittenReturn34) {
    // The folder is never created, so rendering succeeds and the first write fails.
    base = out.file("no-such-folder/job");
    EXPECT_EQ(compare(sample("bracket_A.pdf"), sample("bracket_B.pdf"), 0), 34);
    EXPECT_TRUE(messages.empty()) << "saving fails without a message";
    // The cause, for callers that report it: the error number's reason and the system's.
    host::addin::ComparisonRequest request;
    request.Filename1 = sample("bracket_A.pdf");
    request.Filename2 = sample("bracket_B.pdf");
    request.Results = base;
    // CompareDrawings returns only a number, so the same comparison runs again through
    // runComparison to read the reason. The text names the .Original.BMP file, the first of the
    // set.
    const auto outcome = app->runComparison(request);
    EXPECT_NE(outcome.saveFailureReason.find("job.Original.BMP': No such file or directory"), std::string::npos)
        << outcome.saveFailureReason;
}

TEST_F(CompareDrawings, ThroughAutomationTheByReferenceArgumentsComeBackUnchanged) {
    // Arguments stand in the order of the method's parameters: two drawings, results base,
    // options. The vector is passed so that the call can write into it, which is why the base name
    // is checked again afterwards.
    std::vector<automation::Variant> args{automation::Variant::fromString(sample("bracket_A.pdf")),
                                          automation::Variant::fromString(sample("bracket_A.pdf")),
                                          automation::Variant::fromString(base), automation::Variant::fromInt32(0)};
    const auto result = app->invokeByName("CompareDrawings", automation::InvokeKind::Method, args);
    EXPECT_EQ(result.toInt32(), 0);
    EXPECT_EQ(args[2].toString(), base);
    EXPECT_EQ(resultFiles().size(), 3u);
}

} // namespace

namespace {

// The design's comparison compares the current sheets only, whatever the other sheets
// hold: drawings whose first pages agree and whose second pages differ are the same.
TEST_F(CompareDrawings, ComparesTheCurrentSheetsOnly) {
    if (QStandardPaths::findExecutable("pdfunite").isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfunite) is not installed";
    const std::string real = std::string(std::getenv("TAVRELLO_SOURCE_DIR")) + "/tests/data/real/";
    const std::string a = real + "pdf-schematic-two-pages/A_16n_schematic_28a305e.pdf";
    const std::string b = real + "pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf";
    const std::string firstPage = out.file("first.pdf"), drawing2 = out.file("d2.pdf");
    // Takes pages up to the first from drawing A; %d becomes the page number, so the result is
    // p1.pdf.
    ASSERT_EQ(QProcess::execute("pdfseparate",
                                {"-l", "1", QString::fromStdString(a), QString::fromStdString(out.file("p%d.pdf"))}),
              0);
    // Starts at page 2 of drawing B, which gives q2.pdf.
    ASSERT_EQ(QProcess::execute("pdfseparate",
                                {"-f", "2", QString::fromStdString(b), QString::fromStdString(out.file("q%d.pdf"))}),
              0);
    // Joins A's first page and B's second, so the new drawing differs from A only on a sheet that
    // must not be compared.
    ASSERT_EQ(
        QProcess::execute("pdfunite", {QString::fromStdString(out.file("p1.pdf")),
                                       QString::fromStdString(out.file("q2.pdf")), QString::fromStdString(drawing2)}),
        0);
    host::addin::ComparisonRequest request;
    request.Filename1 = a;
    request.Filename2 = drawing2;
    request.Results = base;
    const auto outcome = app->runComparison(request);
    EXPECT_EQ(outcome.status, 0);
    // A sum of 0 means both counts are 0, as long as neither can be negative; a difference found
    // on page two would show up here.
    EXPECT_EQ(outcome.additions + outcome.removals, 0) << "a sheet other than the current one was compared";
    EXPECT_EQ(resultFiles().size(), 3u);
}

} // namespace
