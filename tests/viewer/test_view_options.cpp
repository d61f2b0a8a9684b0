// The options dialog: what it shows for a stored resolution, what OK, Cancel and the
// close box store, one dialog at a time, its keys and frame, and the next comparison's size.

#include "CommandFixture.h"

#include "viewer/frmViewOptions.h"

namespace {

using testsupport::CommandTest;

// Each test here loads a viewer, opens the dialog through open(), works its controls directly and,
// where settings matter, reads them back with stored().
class OptionsTest : public CommandTest {
protected:
    // Goes through the menu action, so the command's own path creates or brings back the dialog.
    // The viewer's frmOptions keeps holding the form, which lets a test go on reading it after it
    // has closed.
    viewer::frmViewOptions& open(viewer::frmPixViewer& w) {
        w.mnuViewOptions->action()->trigger();
        auto* dialog = dynamic_cast<viewer::frmViewOptions*>(w.frmOptions.get());
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
};

TEST_F(OptionsTest, OpensOnTheStoredStepAndOkStoresTheSlider) {
    viewer::frmPixViewer& w = load();
    viewer::frmViewOptions& d = open(w);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ(d.ResolutionSlider->Min(), 1);
    EXPECT_EQ(d.ResolutionSlider->Max(), 8);
    EXPECT_EQ(d.ResolutionSlider->Value(), 3) << "nothing stored yet";
    d.cmdViewOptionsOK->click();
    EXPECT_EQ(stored("Resolution"), "3");
    EXPECT_FALSE(d.IsLoaded());

    // A stored text that is not a whole number from 1 to 7 renders at the largest size,
    // and so shows at the right end.
    const std::pair<const char*, int> shown[] = {{"5", 5}, {"1", 1}, {"8", 8}, {"0", 8}, {"12", 8}, {"abc", 8}};
    // The cancel at the end of a pass closes the dialog, so the next open() builds one from the
    // newly stored text. "0" shows 8 and not 1: a bad value is not moved to the nearest end but
    // falls to the right one.
    for (const auto& [text, step] : shown) {
        store("Resolution", text);
        viewer::frmViewOptions& opened = open(w);
        EXPECT_EQ(opened.ResolutionSlider->Value(), step) << "stored \"" << text << "\"";
        opened.cmdViewOptionsCancel->click();
    }
}

TEST_F(OptionsTest, CancelAndTheCloseBoxStoreNothing) {
    viewer::frmPixViewer& w = load();
    store("Resolution", "4");
    viewer::frmViewOptions& d1 = open(w);
    // The slider is moved to 7 here and to 2 below, both different from the stored 4, so either
    // value leaking into the store or into the next dialog would show.
    d1.ResolutionSlider->SetValue(7);
    d1.cmdViewOptionsCancel->click();
    EXPECT_FALSE(d1.IsLoaded());
    viewer::frmViewOptions& d2 = open(w);
    EXPECT_EQ(d2.ResolutionSlider->Value(), 4);
    d2.ResolutionSlider->SetValue(2);
    d2.close();
    EXPECT_FALSE(d2.IsLoaded());
    EXPECT_EQ(stored("Resolution"), "4");
}

TEST_F(OptionsTest, OneDialogAtATimeAndTheViewerClosesIt) {
    viewer::frmPixViewer& w = load();
    viewer::frmViewOptions& first = open(w);
    first.ResolutionSlider->SetValue(6);
    // The 6 has not been stored at this point, so finding it on the slider afterwards proves that
    // the same dialog came back and did not reread its setting.
    EXPECT_EQ(&open(w), &first) << "Options again brings the open dialog back, slider and all";
    EXPECT_EQ(first.ResolutionSlider->Value(), 6);
    first.cmdViewOptionsOK->click();
    EXPECT_EQ(stored("Resolution"), "6");
    viewer::frmViewOptions& second = open(w);
    EXPECT_TRUE(second.IsLoaded()) << "a closed dialog gives way to a new one";
    EXPECT_EQ(second.ResolutionSlider->Value(), 6);

    // The viewer's unload closes it.
    w.Unload();
    EXPECT_FALSE(second.IsLoaded());
}

TEST_F(OptionsTest, RightEndRendersTheNextComparisonAt4500By3375) {
    viewer::frmPixViewer& w = load();
    viewer::frmViewOptions& d = open(w);
    d.ResolutionSlider->SetValue(d.ResolutionSlider->Max());
    d.cmdViewOptionsOK->click();
    EXPECT_EQ(stored("Resolution"), "8");
    // Both drawings get the same plan, four columns by three rows, which has the same 4:3 shape as
    // 4500 by 3375.
    const std::vector<std::string> plan = {"....", "....", "...."};
    w.txtDraw1Disp->SetText(QString::fromStdString(drawing("a.pdf", plan)));
    w.txtDraw2Disp->SetText(QString::fromStdString(drawing("b.pdf", plan)));
    w.RunCompare(0);
    EXPECT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    // Two recorded calls must carry the size, as many as there are drawings to render.
    EXPECT_EQ(callsStartingWith(",4500,3375)").size(), 2u);
}

TEST_F(OptionsTest, InitOptionStringsUsesTheLocalizedTexts) {
    // The texts are replaced before the viewer and the dialog exist, so the captions checked below
    // come from these variables and not from the design. "OK!" differs from a plain OK for that
    // reason.
    host::resOptionsTitle = "Optionen";
    host::resImageResolution = "Bildauflösung:";
    host::resLow = "Niedrig";
    host::resHigh = "Hoch";
    host::resOK = "OK!";
    host::resCancel = "Abbrechen";
    viewer::frmPixViewer& w = load();
    viewer::frmViewOptions& d = open(w);
    EXPECT_EQ(d.Caption(), QStringLiteral("Optionen"));
    EXPECT_EQ(d.lblRes->Caption(), QStringLiteral("Bildauflösung:"));
    EXPECT_EQ(d.lblLow->Caption(), QStringLiteral("Niedrig"));
    EXPECT_EQ(d.lblHigh->Caption(), QStringLiteral("Hoch"));
    EXPECT_EQ(d.cmdViewOptionsOK->Caption(), QStringLiteral("OK!"));
    EXPECT_EQ(d.cmdViewOptionsCancel->Caption(), QStringLiteral("Abbrechen"));
    // The alignment value also carries vertical flags, so only the right-hand bit is compared.
    EXPECT_EQ(d.lblHigh->alignment() & Qt::AlignRight, Qt::AlignRight);
}

} // namespace
