// The toolbar's buttons and the menu items start their commands; zoom-to-area mode is
// shown by button 6 and the menu's check mark together.

#include "CommandFixture.h"

#include "viewer/ViewMath.h"

#include <QToolButton>

namespace {

using testsupport::CommandTest;

const std::vector<std::string> kPlan = {"........", ".#......", "........", "...##...", "........", "........"};

bool modeShown(const viewer::frmPixViewer& w) {
    const bool button = w.ViewToolbar->ButtonValue(6) == 1;
    EXPECT_EQ(button, w.mnuZoomArea->Checked()) << "button 6 and the check mark disagree";
    EXPECT_EQ(button, w.ZoomAreaMode);
    return button;
}

TEST_F(CommandTest, ZoomAreaButtonAndMenuItemToggleTheMode) {
    viewer::frmPixViewer& w = load();
    w.ViewToolbar->button(6)->click();
    EXPECT_TRUE(modeShown(w));
    w.ViewToolbar->button(6)->click();
    EXPECT_FALSE(modeShown(w));
    w.mnuZoomArea->action()->trigger();
    EXPECT_TRUE(modeShown(w)) << "the menu item presses button 6";
    w.mnuZoomArea->action()->trigger();
    EXPECT_FALSE(modeShown(w));
}

TEST_F(CommandTest, EveryButtonStartsItsCommand) {
    struct Case {
        int index;
        std::optional<ui::DialogKind> dialog; // what the command asks, if anything
        bool modeAfter;                       // zoom-to-area mode, on before the click
    };
    const Case cases[] = {
        {1, ui::DialogKind::OpenFile, false}, // open results
        {2, ui::DialogKind::Message, true},   // save results: nothing to save yet, and it says so
        {3, std::nullopt, true},              // the hidden print button
        {4, std::nullopt, true},              // separator
        {5, std::nullopt, false},             // zoom to fit
        {7, std::nullopt, true},              // separator
        {8, ui::DialogKind::Message, false},  // compare: no drawings named
        {9, ui::DialogKind::Message, false},  // compare detached
    };
    viewer::frmPixViewer& w = load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        w.SetZoomAreaMode(1);
        requests.clear();
        emit w.ViewToolbar->ButtonClick(c.index);
        EXPECT_EQ(requests.size(), c.dialog ? 1u : 0u);
        if (c.dialog && !requests.empty()) {
            EXPECT_EQ(requests[0].kind, *c.dialog);
        }
        EXPECT_EQ(modeShown(w), c.modeAfter);
    }
    EXPECT_EQ(w.outcome.messageId, 38) << "the detached compare found no drawing 1";
}

TEST_F(CommandTest, MenuItemsStartTheirCommands) {
    viewer::frmPixViewer& w = load();
    const std::string d1 = drawing("a.pdf", kPlan);
    const std::string d2 = drawing("b.pdf", kPlan);
    w.txtDraw1Disp->SetText(QString::fromStdString(d1));
    w.txtDraw2Disp->SetText(QString::fromStdString(d2));

    w.mnuCompare->action()->trigger();
    EXPECT_TRUE(w.outcome.compared);
    EXPECT_EQ(host::Drawing2Path, d2);
    w.mnuCompareDet->action()->trigger();
    EXPECT_TRUE(w.outcome.compared);
    EXPECT_EQ(host::Drawing2Path, d1) << "detached: drawing 1 twice";

    // Zoom in, then zoom to fit shows the whole bitmap again and hides the bars.
    w.SetZoomAreaMode(1);
    emit w.Pix[0]->MouseDown(1, 0, 20, 20);
    emit w.Pix[0]->MouseMove(1, 0, 120, 100);
    emit w.Pix[0]->MouseUp(1, 0, 120, 100);
    ASSERT_TRUE(w.VScroll2[0]->Visible());
    w.mnuZoomOriginal->action()->trigger();
    EXPECT_FALSE(modeShown(w));
    EXPECT_EQ((viewer::ViewRect{w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}), (viewer::ViewRect{0, 0, 8, 6}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w.VScroll2[i]->Visible()) << i;

    requests.clear();
    fileAnswer = files.file("menu");
    w.mnuSaveResults->action()->trigger();
    EXPECT_EQ(w.outcome.filesWritten.size(), 3u);
    fileAnswer = files.file("menu.Compare.BMP");
    w.mnuOpen->action()->trigger();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, ui::DialogKind::OpenFile);
    EXPECT_EQ(w.bmpCompare->Width(), 8);
}

} // namespace
