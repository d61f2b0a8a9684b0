// The compare command: the paths it takes, the rendering size, the messages for bad
// input and failed renderings, what a successful comparison shows, and a window that
// closes while the host renders.

#include "CommandFixture.h"

#include "viewer/Resolution.h"

#include "platform/ui/MousePointer.h"

#include <QDialog>

#include <filesystem>

#include <functional>

namespace {

using testsupport::CommandTest;
using testsupport::EnvScope;
using testsupport::rgb;

// Both plans are 8 x 6 and share the stroke in row 4. Counted from 1, drawing 1 alone has pixel
// (2, 2), a removal, and drawing 2 alone has (5, 5), (6, 5) and (7, 5), three additions. The tests
// below sample (2, 2) and (5, 5).
const std::vector<std::string> kPlan1 = {"........", ".#......", "........", "...##...", "........", "........"};
const std::vector<std::string> kPlan2 = {"........", "........", "........", "...##...", "....###.", "........"};

// No pixel drawn: an empty picture or white all over.
bool blank(const QImage& image) {
    // A null image has height 0, so the loop is skipped and it counts as blank. The mask drops the
    // alpha byte, which pixel() returns on top.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}

// Checks the two halves of the setting: stored text to a step from 1 to 8, and a step to a
// rendering size.
TEST(Resolution, StepsAndRenderingSizes) {
    struct Case {
        const char* stored;
        int32_t step;
    };
    // A whole number from 1 to 8 is kept, even with spaces around it or written as 5.0. Out of
    // range, fractional, hexadecimal or unreadable text falls back to 8, the largest size.
    const Case cases[] = {{"1", 1}, {"2", 2},   {"3", 3},  {"7", 7},   {"8", 8},   {"0", 8},   {"9", 8},   {"-1", 8},
                          {"", 8},  {"abc", 8}, {"3x", 8}, {" 4 ", 4}, {"5.0", 5}, {"7.5", 8}, {"nan", 8}, {"0x3", 8}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::ResolutionStep(c.stored), c.step) << "stored \"" << c.stored << "\"";

    // Each step adds 500 to the width from 1000 on, and the height is three quarters of it: step 3
    // gives 1000 + 2 * 500 = 2000 by 1500.
    const viewer::RenderSize sizes[] = {{1000, 750},  {1500, 1125}, {2000, 1500}, {2500, 1875},
                                        {3000, 2250}, {3500, 2625}, {4000, 3000}, {4500, 3375}};
    for (int32_t step = 1; step <= 8; ++step) {
        int16_t w = 0, h = 0;
        viewer::frmPixViewer::ResolutionToSize(std::to_string(step), w, h);
        EXPECT_EQ((viewer::RenderSize{w, h}), sizes[step - 1]) << "step " << step;
    }
}

// Runs each kind of bad input through one window, so a case also shows that the one before it left
// nothing behind.
TEST_F(CommandTest, BadInputGetsItsMessageAndChangesNothingButTheZoomMode) {
    enum Given { File, Missing, Folder };
    struct Case {
        const char* what;
        Given drawing1, drawing2;
        bool folder;
        int32_t messageId;
        const char* message; // its start
        const char* reason;  // a part of outcome.failureReason, "" for none
    };
    // Faults in the drawings outrank a missing results folder, so all missing gives 38 and not 35.
    // A folder beside a missing file gives 38 as well, the message for two missing files. The
    // reason covers both drawings: the first row looks for drawing 1 in it, the all-missing row
    // for drawing 2.
    const Case cases[] = {
        {"both drawings missing", Missing, Missing, true, 38, "msg38", "drawing 1: file not found: "},
        {"drawing 1 missing", Missing, File, true, 36, "msg36", "drawing 1: file not found: "},
        {"drawing 2 missing", File, Missing, true, 37, "msg37", "drawing 2: file not found: "},
        {"results folder missing", File, File, false, 35, "msg35", "gone does not exist"},
        {"all missing: the drawings come first", Missing, Missing, false, 38, "msg38", "drawing 2: file not found"},
        {"drawing 1 a folder", Folder, File, true, 200, "Drawing 1 is a folder, not a file.",
         "is a folder, not a file"},
        {"drawing 2 a folder", File, Folder, true, 201, "Drawing 2 is a folder, not a file.",
         "is a folder, not a file"},
        {"both folders", Folder, Folder, true, 202, "Both drawings are folders, not files.", "drawing 2: "},
        {"a folder and a missing file", Folder, Missing, true, 38, "msg38", "drawing 2: file not found: "},
    };
    viewer::frmPixViewer& w = load();
    const std::string d1 = drawing("a.pdf", kPlan1);
    const std::string d2 = drawing("b.pdf", kPlan2);
    const std::string folder = files.file("plans.pdf");
    // The folder carries a drawing's extension, so being a folder is the one thing wrong with the
    // path.
    std::filesystem::create_directory(folder);
    const auto path = [&](Given given, const std::string& file) {
        return given == File ? file : given == Missing ? file + ".gone" : folder;
    };
    // The pointer as each message box is shown: the busy one would hold over it.
    std::vector<int> pointerAtMessage;
    // The pointer has to be read while the box is up, because it is back to 0 after the command
    // whether or not it was reset in time.
    ui::DialogService::instance().setResponder([&](const ui::DialogRequest&, QDialog&) {
        pointerAtMessage.push_back(ui::ScreenMousePointer());
        return ui::DialogResponse{};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests.clear();
        pointerAtMessage.clear();
        w.txtDraw1Disp->SetText(QString::fromStdString(path(c.drawing1, d1)));
        w.txtDraw2Disp->SetText(QString::fromStdString(path(c.drawing2, d2)));
        // The results folder is taken from TEMP; pointing it at a folder that was not created
        // gives message 35.
        EnvScope temp("TEMP", c.folder ? results.path().string() : results.file("gone"));
        // Switched on before each run, so that finding it off afterwards proves the command
        // cleared it even though the comparison failed.
        w.SetZoomAreaMode(1);
        w.RunCompare(0);
        EXPECT_EQ(w.outcome.messageId, c.messageId);
        // Fatal on purpose: the next line indexes the first message.
        ASSERT_EQ(messages().size(), 1u);
        // rfind from position 0 matches at the very start and nowhere else, so text after the
        // expected beginning is allowed.
        EXPECT_EQ(messages()[0].rfind(c.message, 0), 0u) << messages()[0];
        EXPECT_NE(w.outcome.failureReason.find(c.reason), std::string::npos) << w.outcome.failureReason;
        // One entry with value 0 means one box was shown and the normal pointer was already back.
        EXPECT_EQ(pointerAtMessage, std::vector<int>{0}) << "the busy pointer over the message box";
        EXPECT_FALSE(w.outcome.compared);
        EXPECT_FALSE(w.bmpCompare);
        EXPECT_FALSE(w.ZoomAreaMode);
        EXPECT_EQ(w.ViewToolbar->ButtonValue(6), 0);
        EXPECT_EQ(ui::ScreenMousePointer(), 0);
    }
    // Stands after the loop and covers all the cases, as the call log is not cleared between them.
    EXPECT_TRUE(scripted->calls.empty()) << "the host is never asked for bad input";
}

// The view number is the index of the last pane shown: 2 for three panes, 0 for pane 0 alone. Each
// round starts with a new window.
TEST_F(CommandTest, SuccessfulCompareChecksBothBoxesAndDrawsEveryShownPane) {
    for (int16_t view : {int16_t(2), int16_t(0)}) {
        SCOPED_TRACE(view == 2 ? "three panes" : "one pane");
        viewer::frmPixViewer& w = load();
        if (view == 0)
            w.ShowSinglePane();
        w.txtDraw1Disp->SetText(QString::fromStdString(drawing("a.pdf", kPlan1)));
        w.txtDraw2Disp->SetText(QString::fromStdString(drawing("b.pdf", kPlan2)));
        // Cleared first, so the check below shows that the command ticks the box itself.
        w.chkAdds->SetValue(0);
        w.RunCompare(0);
        ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
        EXPECT_EQ(w.outcome.messageId, 0);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(w.chkAdds->Value(), 1);
        EXPECT_EQ(w.chkRemoves->Value(), 1);
        // These compare shared pointers: the panes must hold the very bitmaps of the window, not
        // equal copies.
        EXPECT_EQ(w.bmpPane[0], w.bmpCompare);
        EXPECT_EQ(w.bmpPane[1], w.bmpDraw1);
        EXPECT_EQ(w.bmpPane[2], w.bmpDraw2);
        // The overlays are painted into the bitmap itself: the added pixel (5, 5) turns green, and
        // the removed pixel (2, 2) gets its own colour.
        EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0));
        EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), rgb(0, 0, 255));
        EXPECT_EQ(host::ResultsFolder, results.path().string());
        // The default resolution, 2000 x 1500, for both drawings.
        EXPECT_EQ(callsStartingWith("SaveBMP(").size(), 2u);
        // Two calls with the same size, so both drawings are rendered alike and can be compared
        // pixel by pixel.
        for (const std::string& call : callsStartingWith("SaveBMP("))
            EXPECT_NE(call.find(",2000,1500)"), std::string::npos) << call;

        // Pane 0 shows the added pixel (5, 5) green; panes 1 and 2 only when shown.
        const int cell = static_cast<int>(w.ZoomFactor);
        // Samples the middle of a magnified bitmap pixel, away from its edges. With a cell of 40,
        // pixel (5, 5) is read at (4 * 40 + 20, 4 * 40 + 20) = (180, 180).
        const auto at = [&](int pane, int x, int y) {
            return w.Pix[pane]->image().pixelColor((x - 1) * cell + cell / 2, (y - 1) * cell + cell / 2);
        };
        EXPECT_EQ(at(0, 5, 5), QColor(0, 255, 0));
        if (view == 2) {
            // Panes 1 and 2 show the plain drawings, so the same changes appear there in black.
            EXPECT_EQ(at(1, 2, 2), QColor(Qt::black));
            EXPECT_EQ(at(2, 5, 5), QColor(Qt::black));
        } else {
            // The bitmaps are assigned to the hidden panes too, but nothing may have been drawn
            // into them.
            EXPECT_TRUE(blank(w.Pix[1]->image()));
            EXPECT_TRUE(blank(w.Pix[2]->image()));
        }
        EXPECT_EQ(ui::ScreenMousePointer(), 0);
        // The next round expects exactly two SaveBMP calls and no message, so the logs must start
        // empty.
        window.reset();
        scripted->calls.clear();
        requests.clear();
    }
}

// A window no screen shows compares and saves as a shown one, but draws no pane and
// stretches no picture into PixSave: each box stays as Load left it.
TEST_F(CommandTest, AHeadlessWindowDrawsNoPaneAndSizesNoBoxForItsFiles) {
    const std::string d1 = drawing("a.pdf", kPlan1), d2 = drawing("b.pdf", kPlan2);
    std::vector<std::string> shownFiles;
    // The shown window goes first, because its files are what the headless round is compared with.
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "shown");
        viewer::frmPixViewer& w = load();
        w.Headless = headless;
        // A deep copy, so that later drawing into the pane cannot change the picture kept for
        // comparison.
        const QImage paneBefore = w.Pix[1]->image().copy();
        const double saveWidth = w.PixSave->Width(), saveHeight = w.PixSave->Height();
        w.txtDraw1Disp->SetText(QString::fromStdString(d1));
        w.txtDraw2Disp->SetText(QString::fromStdString(d2));
        w.RunCompare(false);
        ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
        // Two base names keep the second save from overwriting the first; the comparison below
        // looks at contents, not names.
        const std::string base = results.file(headless ? "headless" : "shown");
        w.SaveResults(base);
        ASSERT_EQ(w.outcome.filesWritten.size(), 3u) << w.outcome.saveFailureReason;
        EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0)) << "the overlays are painted either way";
        // One expectation serves both rounds: a pane is blank exactly when the window is headless.
        for (int pane = 0; pane < 3; ++pane)
            EXPECT_EQ(blank(w.Pix[pane]->image()), headless) << "pane " << pane;
        if (headless) {
            EXPECT_EQ(w.Pix[1]->image(), paneBefore);
            EXPECT_EQ(w.PixSave->Width(), saveWidth);
            EXPECT_EQ(w.PixSave->Height(), saveHeight);
        } else {
            // The plans are 8 pixels wide, so the box must have the converted width of 8 pixels.
            EXPECT_EQ(w.PixSave->Width(), w.PixSave->ScaleX(8, 3, 1)) << "CreateBMP sized the box to the image";
        }
        std::vector<std::string> bytes;
        // Read in the order written, so the vectors match only if each file equals its
        // counterpart.
        for (const std::string& file : w.outcome.filesWritten)
            bytes.push_back(testsupport::readFileBytes(file));
        if (headless)
            EXPECT_EQ(bytes, shownFiles) << "the three files, byte for byte";
        else
            shownFiles = bytes;
        window.reset();
    }
}

// A first comparison succeeds, so there are bitmaps and panes for the failing one to release.
TEST_F(CommandTest, FailedRenderingReleasesTheBitmapsAndSaysWhy) {
    viewer::frmPixViewer& w = load();
    w.txtDraw1Disp->SetText(QString::fromStdString(drawing("a.pdf", kPlan1)));
    w.txtDraw2Disp->SetText(QString::fromStdString(drawing("b.pdf", kPlan2)));
    w.RunCompare(0);
    ASSERT_TRUE(w.outcome.compared);

    // Only drawing 2's rendering fails; drawing 1's bitmap must not be left over either.
    scripted->failAt("b.pdf.SaveBMP");
    w.RunCompare(0);
    EXPECT_FALSE(w.outcome.compared);
    EXPECT_EQ(w.outcome.messageId, 34);
    EXPECT_NE(w.outcome.failureReason.find("scripted failure"), std::string::npos) << w.outcome.failureReason;
    // One message in all, which also shows that the successful comparison before it raised none.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("msg34 compare failed\n", 0), 0u) << "the host's reason on a second line";
    EXPECT_NE(messages()[0].find("scripted failure"), std::string::npos) << messages()[0];
    EXPECT_FALSE(w.bmpDraw1);
    EXPECT_FALSE(w.bmpDraw2);
    EXPECT_FALSE(w.bmpCompare);
    // The panes share ownership of the bitmaps, so a pane not emptied would keep an old one alive
    // and on view.
    for (const auto& pane : w.bmpPane)
        EXPECT_FALSE(pane);
    EXPECT_EQ(ui::ScreenMousePointer(), 0);
}

TEST_F(CommandTest, ResolutionComesFromTheSettingOrTheOverride) {
    viewer::frmPixViewer& w = load();
    w.txtDraw1Disp->SetText(QString::fromStdString(drawing("a.pdf", kPlan1)));
    w.txtDraw2Disp->SetText(QString::fromStdString(drawing("b.pdf", kPlan2)));
    // Unreadable text counts as step 8, hence 4500 x 3375 below.
    store("Resolution", "not a number");
    w.RunCompare(0);
    // The text searched for is the end of the call, so this relies on the helper finding it
    // anywhere in a call.
    EXPECT_EQ(callsStartingWith(",4500,3375)").size(), 2u);

    scripted->calls.clear();
    store("Resolution", "8");
    // The override must win over the stored 8 for this run and must not be written back to the
    // settings.
    w.ResolutionOverride = 1;
    w.RunCompare(0);
    EXPECT_EQ(callsStartingWith(",1000,750)").size(), 2u);
    EXPECT_EQ(stored("Resolution"), "8");
}

// Detached mode takes both pictures from one file: it is rendered, rebuilt once and rendered
// again.
TEST_F(CommandTest, DetachedCompareRendersTypedDrawingOneTwice) {
    viewer::frmPixViewer& w = load();
    // The second picture is what the drawing looks like once it has been rebuilt.
    const std::string d1 = drawing("a.pdf", kPlan1, kPlan2);
    w.txtDraw1Disp->SetText(QString::fromStdString(d1));
    // No such file exists, so reading this box would end in a message instead of a comparison.
    w.txtDraw2Disp->SetText(QStringLiteral("/never/read.pdf"));
    w.RunCompare(1);
    ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    EXPECT_EQ(host::Drawing1Path, d1);
    EXPECT_EQ(host::Drawing2Path, d1);
    EXPECT_EQ(callsStartingWith("a.pdf.SaveBMP(").size(), 2u);
    EXPECT_EQ(callsStartingWith("a.pdf.ForceRebuild()").size(), 1u);
    EXPECT_TRUE(callsStartingWith("read.pdf").empty());
    // The rebuilt picture is drawing 2: the rebuild's additions are green.
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0));
}

// Two boxes stand for each drawing: txtDraw2Disp is what the user sees and types in, txtDraw2Text
// holds the full path of a browsed file. A path in the second takes precedence.
TEST_F(CommandTest, BrowsedPathWinsOverTypedTextUntilTheBoxIsEmptied) {
    viewer::frmPixViewer& w = load();
    const std::string d1 = drawing("a.pdf", kPlan1);
    const std::string browsed = drawing("b.pdf", kPlan2);
    const std::string typed = drawing("c.pdf", kPlan1);
    w.txtDraw1Disp->SetText(QString::fromStdString(d1));

    scripted->openFileAnswer = browsed;
    w.cmdBrowserDraw2->click();
    // After browsing, the visible box gets the bare file name and the other the whole path.
    EXPECT_EQ(w.txtDraw2Disp->Text(), QStringLiteral("b.pdf"));
    EXPECT_EQ(w.txtDraw2Text->Text().toStdString(), browsed);
    // The dialog is the host's, titled with the literal text and opened on no file.
    ASSERT_EQ(callsStartingWith("GetOpenFileName(").size(), 1u);
    EXPECT_EQ(callsStartingWith("GetOpenFileName(")[0],
              "GetOpenFileName(Drawing 2,,Drawing Files (*.corvanedrw)|*.corvanedrw||,0)");

    // Typing over the name leaves the browsed path in place, so the next comparison still uses it.
    w.txtDraw2Disp->SetText(QString::fromStdString(typed));
    w.RunCompare(0);
    EXPECT_EQ(host::Drawing2Path, browsed);

    // Emptying the visible box clears the browsed path with it; from then on typed text counts
    // again.
    w.txtDraw2Disp->SetText({});
    EXPECT_TRUE(w.txtDraw2Text->Text().isEmpty());
    w.txtDraw2Disp->SetText(QString::fromStdString(typed));
    w.RunCompare(0);
    EXPECT_EQ(host::Drawing2Path, typed);

    // A browse the user cancels keeps both boxes; the menu item browses as the button.
    scripted->openFileAnswer.clear();
    // An empty answer from the host stands for a cancelled dialog.
    w.mnuOriginalDraw->action()->trigger();
    EXPECT_EQ(callsStartingWith("GetOpenFileName(Drawing 1," + d1 + ",").size(), 1u) << "opened on the typed file";
    EXPECT_EQ(w.txtDraw1Disp->Text().toStdString(), d1);
    EXPECT_TRUE(w.txtDraw1Text->Text().isEmpty());
}

// With no host connected, the browse command has to create one, ask it and end it again.
TEST_F(CommandTest, BrowsingWithoutAHostStartsOneAndEndsIt) {
    host::HostApp.reset();
    testsupport::registerScriptedHost(scripted);
    viewer::frmPixViewer& w = load();
    // The file does not exist and need not: browsing takes over the path without opening it.
    scripted->openFileAnswer = "/d/plan.pdf";
    w.cmdBrowserDraw1->click();
    EXPECT_EQ(w.txtDraw1Text->Text(), QStringLiteral("/d/plan.pdf"));
    // The order of the log matters: creation comes first and ExitApp last, after the question.
    EXPECT_EQ(scripted->calls.front(), "<created>");
    EXPECT_EQ(scripted->calls.back(), "ExitApp()");

    scripted->calls.clear();
    // The host now fails on the question itself, so the box must stay empty and the host must
    // still be ended.
    scripted->failAt("GetOpenFileName");
    w.cmdBrowserDraw2->click();
    EXPECT_TRUE(w.txtDraw2Text->Text().isEmpty());
    EXPECT_EQ(scripted->calls.back(), "ExitApp()") << "a host started for the question is ended after an error too";
}

// The scripted host, with a hook that runs inside a document's SaveBMP: a call that
// arrives while the host renders.
class InterruptingHost final : public host::HostApplication {
public:
    // Takes over the hook, which runs at the first SaveBMP of any document handed out by this host
    // and is then spent.
    InterruptingHost(std::shared_ptr<testsupport::ScriptedHost> inner, std::function<void()> duringSave)
        : inner_(std::move(inner)), duringSave_(std::move(duringSave)) {}

    std::string RevisionNumber() override { return inner_->RevisionNumber(); }
    bool SetAddinCallbackInfo(int32_t m, std::shared_ptr<automation::DispatchObject> a, int32_t c) override {
        return inner_->SetAddinCallbackInfo(m, std::move(a), c);
    }
    bool AddMenuItem(int32_t d, int32_t c, const std::string& i, int32_t p, const std::string& cb, const std::string& e,
                     const std::string& h) override {
        return inner_->AddMenuItem(d, c, i, p, cb, e, h);
    }
    bool RemoveMenuItem(int32_t d, const std::string& i, const std::string& c) override {
        return inner_->RemoveMenuItem(d, i, c);
    }
    automation::Variant GetUserPreference(int32_t p, const automation::Variant& v) override {
        return inner_->GetUserPreference(p, v);
    }
    int32_t GetProcessID() override { return inner_->GetProcessID(); }
    // ActiveDoc, ActivateDoc2 and OpenDoc6 are the calls that hand out documents, and all three go
    // through wrap. A document returned unwrapped would save without running the hook.
    std::shared_ptr<host::HostDocument> ActiveDoc() override { return wrap(inner_->ActiveDoc()); }
    std::shared_ptr<host::HostFrame> Frame() override { return inner_->Frame(); }
    void setVisible(bool v) override { inner_->setVisible(v); }
    std::string GetCurrentLanguage() override { return inner_->GetCurrentLanguage(); }
    std::shared_ptr<host::HostDocument> ActivateDoc2(const std::string& f, int32_t o, int32_t& e) override {
        return wrap(inner_->ActivateDoc2(f, o, e));
    }
    std::shared_ptr<host::HostDocument> OpenDoc6(const std::string& p, int32_t t, int32_t o, const std::string& c,
                                                 int32_t& e, int32_t& w) override {
        return wrap(inner_->OpenDoc6(p, t, o, c, e, w));
    }
    bool CloseDoc(const std::string& t) override { return inner_->CloseDoc(t); }
    void ExitApp() override { inner_->ExitApp(); }
    std::string GetOpenFileName(const std::string& t, const std::string& i, const std::string& f, int32_t& o,
                                std::string& c, std::string& d) override {
        return inner_->GetOpenFileName(t, i, f, o, c, d);
    }
    std::string LastErrorText() override { return inner_->LastErrorText(); }

private:
    // Forwards each call to the real document and adds the hook to SaveBMP alone. It holds the
    // hook by reference, so all documents of a host share one hook and must not be used after the
    // host is gone.
    class Document final : public host::HostDocument {
    public:
        Document(std::shared_ptr<host::HostDocument> d, std::function<void()>& hook) : d_(std::move(d)), hook_(hook) {}
        std::string GetPathName() override { return d_->GetPathName(); }
        bool ForceRebuild() override { return d_->ForceRebuild(); }
        std::string GetTitle() override { return d_->GetTitle(); }
        std::shared_ptr<host::HostSheet> GetCurrentSheet() override { return d_->GetCurrentSheet(); }
        bool ActivateSheet(const std::string& n) override { return d_->ActivateSheet(n); }
        bool SelectByID(const std::string& n, const std::string& t, double x, double y, double z) override {
            return d_->SelectByID(n, t, x, y, z);
        }
        void ViewZoomToSelection() override { d_->ViewZoomToSelection(); }
        void GraphicsRedraw2() override { d_->GraphicsRedraw2(); }
        bool SaveBMP(const std::string& p, int32_t w, int32_t h) override {
            // The picture is saved before the hook runs, so the interrupted command sees a
            // rendering that succeeded and must notice by other means that its window has gone.
            const bool saved = d_->SaveBMP(p, w, h);
            if (hook_) {
                // The hook is moved to a local and the shared one cleared before the call, so a
                // SaveBMP reached from inside it or afterwards does not run it again. The local
                // also keeps the callable alive while it runs.
                std::function<void()> once = std::move(hook_);
                hook_ = nullptr;
                once();
            }
            // A local value: nothing of this object is touched once the hook has returned.
            return saved;
        }
        int32_t GetBlockingState() override { return d_->GetBlockingState(); }
        int32_t GetType() override { return d_->GetType(); }
        std::shared_ptr<automation::DispatchObject> GetActiveSketch2() override { return d_->GetActiveSketch2(); }

    private:
        std::shared_ptr<host::HostDocument> d_;
        std::function<void()>& hook_;
    };

    std::shared_ptr<host::HostDocument> wrap(std::shared_ptr<host::HostDocument> d) {
        // A null document stays null, so callers still see a failed open as such.
        return d ? std::make_shared<Document>(std::move(d), duringSave_) : nullptr;
    }

    std::shared_ptr<testsupport::ScriptedHost> inner_;
    std::function<void()> duringSave_;
};

// The hook closes the window in the middle of RunCompare, once by unloading it and once by
// deleting it.
TEST_F(CommandTest, WindowClosedWhileTheHostRendersStopsQuietly) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "window deleted by the call" : "window unloaded by the call");
        // In the deleted round this reference dangles after RunCompare, so every later use of it
        // stands under the check for the other round.
        viewer::frmPixViewer& w = load();
        w.txtDraw1Disp->SetText(QString::fromStdString(drawing("a.pdf", kPlan1)));
        w.txtDraw2Disp->SetText(QString::fromStdString(drawing("b.pdf", kPlan2)));
        int unloads = 0;
        // Counts the signal for both ways of closing; deleting the window must raise it once too.
        QObject::connect(&w, &viewer::frmPixViewer::unloadmyform, [&] { ++unloads; });
        // A new host for each round, because the hook of the previous one is used up.
        host::HostApp = std::make_shared<InterruptingHost>(scripted, [&] {
            if (deleted)
                window.reset();
            else
                w.Unload();
        });
        w.RunCompare(0);
        EXPECT_TRUE(messages().empty()) << "no message for a window that has gone";
        EXPECT_EQ(ui::ScreenMousePointer(), 0);
        EXPECT_EQ(unloads, 1);
        if (!deleted) {
            EXPECT_FALSE(w.outcome.compared);
            // Being closed is not a failure: no message number is set, yet nothing counts as
            // compared.
            EXPECT_EQ(w.outcome.messageId, 0);
            EXPECT_FALSE(w.bmpCompare);
            EXPECT_FALSE(w.bmpPane[0]);
            w.Unload();
            EXPECT_EQ(unloads, 1) << "a second unload raises nothing";
            // Taken after the interrupted run, so any call the second run made to the host would
            // show as a difference.
            const size_t callsBefore = scripted->calls.size();
            w.RunCompare(0);
            EXPECT_EQ(scripted->calls.size(), callsBefore) << "an unloaded window compares nothing";
        }
        // Destroys the window while the counter its connection refers to still exists.
        window.reset();
        requests.clear();
    }
}

} // namespace
