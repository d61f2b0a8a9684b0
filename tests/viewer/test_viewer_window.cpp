// The viewer window: load, layout of both views, stored size and view, the Window
// menu, the overlay state and the colour buttons, zoom-to-area indication, texts.

#include "ViewerFixture.h"

#include "viewer/ViewMath.h"
#include "viewer/frmPix.h"

#include "engine/HeadlessPictureBox.h"
#include "host/modResources.h"
#include "platform/controls/Twips.h"
#include "platform/gdi/Gdi.h"

#include <QAction>
#include <QMenuBar>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using testsupport::rgb;
using testsupport::ViewerTest;

// Colours are held with red in the lowest byte and blue in the third, the order in which rgb()
// packs them.
constexpr uint32_t kWhite = 0xFFFFFF;

// The widget of a control sits where its twips say, to within a pixel.
void expectPlaced(const controls::Control& c, const viewer::RectTwips& r) {
    SCOPED_TRACE(c.Name().toStdString());
    const QRect g = c.widget()->geometry();
    // Twips are divided by 15 to get pixels, so a height of 525 twips is 35 pixels. The slack of
    // one pixel covers positions that are not multiples of 15.
    EXPECT_NEAR(g.x(), r.leftTwips / 15, 1);
    EXPECT_NEAR(g.y(), r.topTwips / 15, 1);
    EXPECT_NEAR(g.width(), r.widthTwips / 15, 1);
    EXPECT_NEAR(g.height(), r.heightTwips / 15, 1);
}

// Reads the control's own twips, which can be compared exactly, whereas expectPlaced looks at the
// pixels of the widget behind it.
viewer::RectTwips twipsOf(const controls::Control& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

TEST_F(ViewerTest, LoadOpensThreePanesAtTheDefaultSizeAndStoresNothing) {
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(w.Width(), 1060 * 15.0);
    EXPECT_EQ(w.Height(), 950 * 15.0);
    EXPECT_EQ(w.ViewNumber, 2);
    EXPECT_EQ(stored("ViewNumber"), "");
    EXPECT_EQ(stored("WindowWidth"), "");
    EXPECT_EQ(stored("WindowHeight"), "");
    EXPECT_EQ(w.colorRevised, int32_t(rgb(0, 255, 0)));
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(0, 255, 0));
    EXPECT_EQ(w.cmdBaselineColor->BackColor(), rgb(0, 0, 255));

    // Every pane, frame and check box is where the layout arithmetic puts it.
    const double T = w.ViewToolbar->Height();
    EXPECT_EQ(T, 525);
    // The expected places come from the same layout functions the viewer has, so this checks that
    // the window passes them its inner size and toolbar height and applies the result, not the
    // arithmetic itself.
    const viewer::PaneGeometry g = viewer::LayoutPanes(2, w.ScaleWidth(), w.ScaleHeight(), T);
    ASSERT_TRUE(g.applied);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(twipsOf(*w.PixCont[i]), g.container[i]) << "pane " << i;
        expectPlaced(*w.PixCont[i], g.container[i]);
        // The flag is true for pane 0 of the three-pane view, whose frame also carries the two
        // check boxes. With a single pane it is false.
        const viewer::PaneFrame f = viewer::LayoutPaneFrame(g.container[i], i == 0, 192);
        expectPlaced(*w.shpTab[i], f.shape);
        expectPlaced(*w.pixTab[i], f.tab);
        EXPECT_FALSE(w.VScroll2[i]->Visible());
        EXPECT_TRUE(w.PixCont[i]->Visible());
    }
    const viewer::PaneFrame wide = viewer::LayoutPaneFrame(g.container[0], true, 192);
    EXPECT_EQ(w.chkAdds->Left(), wide.chkAddsLeftTwips);
    EXPECT_EQ(w.chkRemoves->Top(), wide.chkRemovesTopTwips);
    EXPECT_EQ(w.lblBrowse1->Top(), T + 50);
    // The path box sits 240 twips below the top of its label: 525 + 50 + 240 = 815 twips with the
    // default toolbar.
    EXPECT_EQ(w.txtDraw2Disp->Top(), T + 50 + 240);
    EXPECT_EQ(w.cmdNewColor->Top(), w.txtDraw2Disp->Top());
}

TEST_F(ViewerTest, StoredValuesThatAreNotValidCountAsDefaults) {
    struct Case {
        const char* view;
        const char* width;
        const char* height;
        double expectedWidthPx, expectedHeightPx;
    };
    // A fraction is cut off, not rounded: "900.9" gives 900 and "1.5" gives 1. The largest size
    // taken is 32767; 32768, zero, negative numbers and text that is not a number give the default
    // of 1060 by 950.
    const Case cases[] = {
        {"0", "800", "700", 800, 700}, {"2", "900.9", "650", 900, 650},    {"abc", "abc", "", 1060, 950},
        {"1", "0", "-5", 1060, 950},   {"5", "40000", "32768", 1060, 950}, {"-1", "32767", "1.5", 32767, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("view ") + c.view + ", size " + c.width + " x " + c.height);
        store("ViewNumber", c.view);
        store("WindowWidth", c.width);
        store("WindowHeight", c.height);
        viewer::frmPixViewer& w = load();
        EXPECT_EQ(w.ViewNumber, 2) << "always opens with three panes";
        EXPECT_EQ(stored("ViewNumber"), c.view) << "a window not shown stores nothing";
        EXPECT_EQ(w.Width(), c.expectedWidthPx * 15);
        EXPECT_EQ(w.Height(), c.expectedHeightPx * 15);
        // Releases this viewer so that the next pass loads a new one from the values it stores.
        // The reference w must not be used after this.
        window.reset();
    }
}

TEST_F(ViewerTest, TooSmallClientAreas) {
    viewer::frmPixViewer& w = load();
    const viewer::RectTwips before = twipsOf(*w.PixCont[0]);
    // Three panes: no room for positive sizes, the panes stay, the rest of the pass
    // runs.
    w.SetWidth(90 * 15);
    EXPECT_EQ(twipsOf(*w.PixCont[0]), before);

    // One pane in a client area too narrow (below 570 twips): the pass stops at the
    // pane size, silently, whether the view command or a resize started it.
    w.SetWidth(30 * 15);
    w.ShowSinglePane();
    EXPECT_EQ(w.ViewNumber, 0);
    // The left edge is set before the width, so 285 shows how far the pass got. A window of 450
    // twips less 285 on both sides would leave the pane a negative width.
    EXPECT_EQ(w.PixCont[0]->Left(), 285);
    EXPECT_EQ(w.PixCont[0]->Width(), before.widthTwips) << "the negative width was refused";
    // One more pass below the limit, then a wide window: a pass that stopped early must not keep a
    // later one from laying the pane out in full.
    w.SetWidth(20 * 15);
    w.SetWidth(1000 * 15);
    EXPECT_EQ(stored("WindowWidth"), "") << "nothing is stored by a layout pass";
    const viewer::PaneGeometry one = viewer::LayoutPanes(0, w.ScaleWidth(), w.ScaleHeight(), 525);
    EXPECT_EQ(twipsOf(*w.PixCont[0]), one.container[0]);
    expectPlaced(*w.PixCont[0], one.container[0]);
    expectPlaced(*w.shpTab[0], viewer::LayoutPaneFrame(one.container[0], false, 192).shape);
}

TEST_F(ViewerTest, BeforeAnyComparisonNothingIsDrawn) {
    viewer::frmPixViewer& w = load();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(w.bmpPane[i]);
        const QImage image = w.Pix[i]->image();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
    }
    // Zero stands for no view yet; a comparison sets the factor to pane pixels per bitmap pixel.
    EXPECT_EQ(w.ZoomFactor, 0);
}

// 8 x 6 pictures: drawing 2 adds a short line, drawing 1 has a dot that drawing 2 lacks.
const std::vector<std::string> kDrawing1 = {"........", ".#......", "........", "...##...", "........", "........"};
const std::vector<std::string> kDrawing2 = {"........", "........", "........", "...##...", "....###.", "........"};

TEST_F(ViewerTest, ComparisonShowsColouredDifferencesInPaneZero) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    // pixelOf counts from 1 with y running down from the top, so the text row at index 4 with
    // marks at indexes 4 to 6 is (5, 5) to (7, 5). Green marks what only drawing 2 has, blue what
    // only drawing 1 has.
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), rgb(0, 255, 0));
    EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), rgb(0, 0, 255));
    EXPECT_EQ(pixelOf(*w.bmpCompare, 4, 4), kWhite) << "what both have is not a difference";
    EXPECT_EQ(w.SrcWidth, 8);
    EXPECT_EQ(w.SrcHeight, 6);
    // The whole 8 x 6 bitmap fitted into the 4:3 pane: pane pixels per bitmap pixel.
    const double paneW = w.Pix[0]->clientWidthPx(), paneH = w.Pix[0]->clientHeightPx();
    // A bitmap wider in shape than the pane fills its width, otherwise its height decides. A pane
    // of 300 by 240 gives a drawn width of 300 and a factor of 37.5; one of 500 by 301 gives
    // floor(401.33) = 401 and 50.125.
    const double drawnW = 8.0 / 6 > paneW / paneH ? paneW : std::floor(8.0 / 6 * paneH);
    EXPECT_EQ(w.ZoomFactor, drawnW / 8);
    const QImage pane = w.Pix[0]->image();
    // Samples are taken near the middle of an enlarged bitmap pixel, so dropping the fraction does
    // no harm. At a factor of 37.5 the cell is 37, and column 4 is sampled at 4 * 37 + 18 = 166,
    // inside its span from 150 to 187.5.
    const int cell = static_cast<int>(w.ZoomFactor);
    EXPECT_EQ(pane.pixelColor(4 * cell + cell / 2, 4 * cell + cell / 2), QColor(0, 255, 0));
    EXPECT_EQ(pane.pixelColor(1 * cell + cell / 2, 1 * cell + cell / 2), QColor(0, 0, 255));
    // Pane 1 shows drawing 1 itself, so the dot that is blue in the difference image is black
    // here.
    const QImage drawing1 = w.Pix[1]->image();
    EXPECT_EQ(drawing1.pixelColor(1 * cell + cell / 2, 1 * cell + cell / 2), QColor(0, 0, 0));
}

TEST_F(ViewerTest, UncheckingAdditionsPaintsExactlyTheAddedPixelsWhite) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    // The copy is taken before the check box changes the bitmap in place. A row of 8 pixels at 3
    // bytes takes 24 bytes, a multiple of four, so there is no padding and the whole image is 144
    // bytes.
    const std::vector<uint8_t> before(w.bmpCompare->bits(), w.bmpCompare->bits() + 8 * 6 * 3);
    w.chkAdds->SetValue(0);
    // Exactly the three added pixels change, and only to white.
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 8; ++x) {
            const bool added = y == 5 && x >= 5 && x <= 7;
            // Rows are stored from the bottom up, and x and y count from 1. For (5, 5) that is ((6
            // - 5) * 8 + 4) * 3 = 36.
            const size_t at = (static_cast<size_t>(6 - y) * 8 + static_cast<size_t>(x - 1)) * 3;
            // The bytes lie in the order blue, green, red; they are put together with red lowest
            // to match what pixelOf returns.
            const uint32_t was = uint32_t(before[at + 2]) | uint32_t(before[at + 1]) << 8 | uint32_t(before[at]) << 16;
            EXPECT_EQ(pixelOf(*w.bmpCompare, x, y), added ? kWhite : was) << "at (" << x << ", " << y << ")";
        }
    // Pane 0 is a fresh drawing of the difference image at the current view.
    engine::HeadlessPictureBox fresh(w.Pix[0]->clientWidthPx(), w.Pix[0]->clientHeightPx());
    // Refit works out how large the current source rectangle is drawn in a client area of this
    // size. The same rectangle and target size then go to the engine, so any difference in the
    // pixels comes from how the viewer painted the pane.
    const viewer::PaneView view =
        viewer::Refit({w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}, w.Pix[0]->clientWidthPx(), w.Pix[0]->clientHeightPx());
    using automation::Variant;
    w.bmpCompare->DisplayZoomedImage(Variant::fromInt32(int32_t(fresh.hDC())), Variant::fromDouble(view.destWidthPx),
                                     Variant::fromDouble(view.destHeightPx), Variant::fromInt32(w.ULX),
                                     Variant::fromInt32(w.ULY), Variant::fromInt32(w.SrcWidth),
                                     Variant::fromInt32(w.SrcHeight));
    const gdi::PixelView expected = gdi::BitmapPixels(fresh.Image()->Handle());
    const QImage pane = w.Pix[0]->image();
    // Rows are compared one by one through their own pointers, so the two images need not have the
    // same distance between rows. Both hold 4 bytes per pixel.
    for (int y = 0; y < expected.height; ++y)
        ASSERT_EQ(0, std::memcmp(pane.constScanLine(y), expected.row(y), size_t(expected.width) * 4)) << "row " << y;

    // Checking again paints them in the colour the button shows now.
    w.cmdNewColor->SetBackColor(rgb(255, 0, 255));
    w.chkAdds->SetValue(1);
    EXPECT_EQ(pixelOf(*w.bmpCompare, 6, 5), rgb(255, 0, 255));
    // The grey state counts as off.
    w.chkRemoves->SetValue(2);
    EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), kWhite);
}

TEST_F(ViewerTest, CheckBoxesWithoutComparisonDoNothing) {
    viewer::frmPixViewer& w = load();
    // Setting 1 first makes the following 0 a real change, whatever state the box opened in.
    w.chkAdds->SetValue(1);
    w.chkAdds->SetValue(0);
    EXPECT_FALSE(w.bmpCompare);
    EXPECT_EQ(w.ZoomFactor, 0);
}

// The queued responders write into this log by reference, so it must outlive the dialogs they
// answer.
struct ColorAnswer {
    std::vector<uint32_t> initial; // what each dialog opened with
};

// Queues one responder per answer, to be used up in the order given; an empty optional cancels its
// dialog. The answer is captured by value because the vector is gone by the time a dialog opens.
void answerColors(ColorAnswer& log, std::vector<std::optional<uint32_t>> answers) {
    for (const std::optional<uint32_t>& a : answers)
        ui::DialogService::instance().queueResponder([&log, a](const ui::DialogRequest& r, QDialog&) {
            log.initial.push_back(r.colorRef);
            return a ? ui::DialogResponse::chooseColor(*a) : ui::DialogResponse::cancel();
        });
}

TEST_F(ViewerTest, ColourButtonsWithoutComparisonOnlyRecolourTheButton) {
    viewer::frmPixViewer& w = load();
    ColorAnswer log;
    answerColors(log, {rgb(200, 10, 10), std::nullopt, rgb(1, 2, 3)});
    w.cmdNewColor->click();
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(200, 10, 10));
    EXPECT_EQ(w.colorRevised, int32_t(rgb(200, 10, 10)));
    w.cmdNewColor->click(); // cancelled: both stay
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(200, 10, 10));
    // The third answer goes to the other button, which has its own variable, colorOriginal; the
    // colour chosen for cmdNewColor must stay as it was.
    w.cmdBaselineColor->click();
    EXPECT_EQ(w.colorOriginal, int32_t(rgb(1, 2, 3)));
    EXPECT_EQ(w.cmdNewColor->BackColor(), rgb(200, 10, 10));
    // Each dialog opened on the last colour actually chosen for its button.
    EXPECT_EQ(log.initial, (std::vector<uint32_t>{rgb(0, 255, 0), rgb(200, 10, 10), rgb(0, 0, 255)}));
}

TEST_F(ViewerTest, ColourChangeRecoloursAndRedrawsTheDifferenceImageInPaneZero) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    w.mnuShowDraw1->action()->trigger(); // pane 0 shows drawing 1 alone
    // Pane 0 has to hold drawing 1 at this point, or the redraw check below would pass without
    // proving that the pane was switched to the difference image.
    ASSERT_EQ(w.bmpPane[0], w.bmpDraw1);
    ColorAnswer log;
    answerColors(log, {rgb(255, 128, 0), std::nullopt});
    w.cmdBaselineColor->click();
    EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), rgb(255, 128, 0));
    const int cell = static_cast<int>(w.ZoomFactor);
    EXPECT_EQ(w.Pix[0]->image().pixelColor(cell + cell / 2, cell + cell / 2), QColor(255, 128, 0))
        << "pane 0 is redrawn from the difference image whatever it showed";
    // A cancel re-applies the overlay with the colours unchanged.
    w.cmdBaselineColor->click();
    EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), rgb(255, 128, 0));
    EXPECT_EQ(w.colorOriginal, int32_t(rgb(255, 128, 0)));
}

TEST_F(ViewerTest, WindowMenuSwitchesViewsAndKeepsTheRectangle) {
    viewer::frmPixViewer& w = load();
    // These texts are replaced after loading, so the captions checked below must be read again
    // when a comparison or a menu command fills the pane.
    host::resDrawing1 = "Drawing 1";
    host::resDifferences = "Differences";
    compare(kDrawing1, kDrawing2);
    // A rectangle of half the bitmap's width and height is set by hand. It differs from the full
    // view, so a switch that reset the view to the whole bitmap would show.
    w.ULX = 2;
    w.ULY = 1;
    w.SrcWidth = 4;
    w.SrcHeight = 3;

    // The single view reuses pane 0 for the chosen drawing and hides the others, along with the
    // check boxes, which concern the difference image.
    w.mnuShowDraw1->action()->trigger();
    EXPECT_EQ(w.ViewNumber, 0);
    EXPECT_EQ(w.bmpPane[0], w.bmpDraw1);
    EXPECT_EQ(w.lblBitmap[0]->Caption(), QStringLiteral("Drawing 1"));
    EXPECT_FALSE(w.chkAdds->Visible());
    EXPECT_FALSE(w.chkRemoves->Visible());
    EXPECT_FALSE(w.PixCont[1]->Visible());
    EXPECT_FALSE(w.shpTab[2]->Visible());
    EXPECT_EQ((viewer::ViewRect{w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}), (viewer::ViewRect{2, 1, 4, 3}));
    // The rectangle is 4:3 like the pane, so the width alone gives the factor: a pane 600 pixels
    // wide showing 4 bitmap pixels has a factor of 150.
    const double paneW1 = w.Pix[0]->Width() / 15;
    EXPECT_EQ(w.ZoomFactor, paneW1 / 4);

    w.mnuShowAll->action()->trigger();
    EXPECT_EQ(w.ViewNumber, 2);
    EXPECT_EQ(w.bmpPane[0], w.bmpCompare);
    EXPECT_EQ(w.bmpPane[1], w.bmpDraw1);
    EXPECT_EQ(w.bmpPane[2], w.bmpDraw2);
    EXPECT_EQ(w.lblBitmap[0]->Caption(), QStringLiteral("Differences"));
    EXPECT_TRUE(w.chkAdds->Visible());
    EXPECT_TRUE(w.PixCont[2]->Visible());
    EXPECT_EQ((viewer::ViewRect{w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}), (viewer::ViewRect{2, 1, 4, 3}));
    EXPECT_EQ(w.ZoomFactor, w.Pix[0]->Width() / 15 / 4);
    EXPECT_LT(w.ZoomFactor, paneW1 / 4) << "three panes are smaller than one";
}

TEST_F(ViewerTest, ArrangeWhileZoomedShowsBarsOnAllPanes) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    w.ShowSinglePane();
    // Visible bars on pane 0 are what counts as zoomed here. They are shown by hand, and the
    // switch to three panes must carry that state to the other two.
    w.VScroll2[0]->SetVisible(true);
    w.HScroll2[0]->SetVisible(true);
    w.ShowAllPanes();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w.VScroll2[i]->Visible()) << i;
        EXPECT_TRUE(w.HScroll2[i]->Visible()) << i;
        // The zoomed pane: the picture above the bar, 4:3 from its height.
        EXPECT_EQ(w.Pix[i]->Height(), w.PixCont[i]->ScaleHeight() - 250);
        // The bar takes 250 twips of the height, and the width follows from what is left: a
        // picture 4500 twips high is 6000 wide.
        EXPECT_EQ(w.Pix[i]->Width(), w.Pix[i]->Height() * 4 / 3);
        // The whole bitmap is in view: nothing to scroll, Max is the bitmap's height.
        EXPECT_EQ(w.VScroll2[i]->Max(), 6);
    }
}

TEST_F(ViewerTest, ResizeKeepsTheZoomFactorAndTheTopRow) {
    viewer::frmPixViewer& w = load();
    compare({"........", "........", "........", "........", "........", "........"},
            {"........", "........", "........", "........", "........", ".......#"});
    // Zoomed in at 20 pane pixels per bitmap pixel on rows 1 to 4 from the top.
    w.ZoomFactor = 20;
    w.ULX = 1;
    // ULY counts from the bottom of the bitmap, so 2 with a height of 4 puts the upper edge at 6,
    // the top of the 6-row bitmap.
    w.ULY = 2;
    w.SrcWidth = 6;
    w.SrcHeight = 4;
    // Kept as a copy because the resize below overwrites the viewer's own four values, while the
    // expected result is worked out from the old ones.
    const viewer::ViewRect rect{w.ULX, w.ULY, w.SrcWidth, w.SrcHeight};
    w.SetHeight(700 * 15);
    const viewer::PaneView expected =
        viewer::ResizeKeepZoom(rect, 20, w.Pix[0]->Width() / 15, w.Pix[0]->Height() / 15, 8, 6);
    EXPECT_EQ((viewer::ViewRect{w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}), expected.rect);
    EXPECT_EQ(w.ZoomFactor, 20);
    EXPECT_EQ(w.ULX, 1);
    // When fewer rows fit, the bottom edge has to move up: a new SrcHeight of 3 needs a ULY of 3
    // to keep the sum at 6.
    EXPECT_EQ(w.ULY + w.SrcHeight, 2 + 4) << "the top edge stays on its row";
}

TEST_F(ViewerTest, ZoomAreaModeIsShownByButtonAndMenu) {
    viewer::frmPixViewer& w = load();
    EXPECT_FALSE(w.ZoomAreaMode);
    // Toolbar buttons are numbered from 1; number 6 is a check button, so a click leaves it
    // pressed.
    w.ViewToolbar->button(6)->click();
    ASSERT_EQ(w.ViewToolbar->ButtonValue(6), 1);
    // Button and menu item are both on before the mode is set to 0, so the call has to clear the
    // two of them and cannot pass by finding them off.
    w.mnuZoomArea->SetChecked(true);
    w.SetZoomAreaMode(0);
    EXPECT_EQ(w.ViewToolbar->ButtonValue(6), 0);
    EXPECT_FALSE(w.mnuZoomArea->Checked());
    EXPECT_FALSE(w.ZoomAreaMode);
    w.SetZoomAreaMode(1);
    EXPECT_EQ(w.ViewToolbar->ButtonValue(6), 1);
    EXPECT_TRUE(w.mnuZoomArea->Checked());
    EXPECT_TRUE(w.ZoomAreaMode);
}

TEST_F(ViewerTest, NoPrinting) {
    viewer::frmPixViewer& w = load();
    // The print button is hidden and disabled but keeps its place as number 3, so the numbers of
    // the buttons after it do not shift.
    EXPECT_FALSE(w.ViewToolbar->ButtonVisible(3));
    EXPECT_FALSE(w.ViewToolbar->ButtonEnabled(3));
    EXPECT_FALSE(w.mnuPrint->Visible());
    EXPECT_FALSE(w.mnuPrint->Enabled());
    // The design's nine, then a separator and Previous change, Next change, Ignore area.
    EXPECT_EQ(w.ViewToolbar->Count(), 13);
    EXPECT_EQ(w.ViewToolbar->Style(6), controls::Toolbar::ButtonStyle::Check);
    EXPECT_EQ(w.ViewToolbar->Style(4), controls::Toolbar::ButtonStyle::Separator);
    EXPECT_EQ(w.ViewToolbar->Style(7), controls::Toolbar::ButtonStyle::Separator);
    EXPECT_EQ(w.ViewToolbar->Style(10), controls::Toolbar::ButtonStyle::Separator);
    EXPECT_EQ(w.ViewToolbar->Style(13), controls::Toolbar::ButtonStyle::Check);
    // The 13 entries less the separators at 4, 7 and 10 leave ten, one for each picture in the
    // list.
    EXPECT_EQ(w.ImageList_toolbar.Count(), 10);
    EXPECT_EQ(w.ImageList_toolbar.Image(1).size(), QSize(24, 23));
}

TEST_F(ViewerTest, UnloadRaisesItsEventOnceAfterReleasingTheBitmaps) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    // A weak pointer watches the bitmap without owning it, so it expires only if the viewer and
    // the engine have let go of it too.
    std::weak_ptr<engine::clsBitmap> compared = w.bmpCompare;
    int raised = 0;
    bool releasedFirst = false;
    QObject::connect(&w, &viewer::frmPixViewer::unloadmyform, [&] {
        ++raised;
        // The members are read while the signal is being raised; looking at them after the close
        // could not tell which came first.
        releasedFirst = !w.bmpCompare && !w.bmpDraw1 && !w.bmpPane[0] && !w.bmpPane[2];
    });
    // The window must have been shown, since one that was not stores nothing on unload and the
    // view number checked at the end would be missing.
    w.Show();
    w.ShowSinglePane();
    w.close(); // the user closes the window
    // Releasing the viewer after it has closed is a second way to its end, and it must not raise
    // the event again.
    window.reset();
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(releasedFirst);
    EXPECT_TRUE(compared.expired());
    EXPECT_EQ(stored("ViewNumber"), "0");
}

// The user's locale decides the fonts; the variables are put back after the test.
class LocaleScope {
public:
    // LC_ALL overrides the other locale variables. The old value is copied before setenv, which
    // may invalidate the pointer that getenv returned.
    explicit LocaleScope(const char* value) {
        if (const char* old = std::getenv("LC_ALL"))
            old_ = old;
        setenv("LC_ALL", value, 1);
    }
    // An empty old_ means there was nothing to put back, so the variable is removed instead of
    // being set to an empty text.
    ~LocaleScope() {
        if (old_.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", old_.c_str(), 1);
    }

private:
    // The value LC_ALL had before the scope began, empty if it was not set.
    std::string old_;
};

TEST_F(ViewerTest, InitStringsUsesTheLocalizedTextsAndLocaleFonts) {
    viewer::frmPixViewer& w = load();
    host::resMnuFile = "&Datei";
    host::resDifferences = "Unterschiede";
    host::resTipZoomArea = "Auf Bereich zoomen";
    host::resAdditions = "Hinzugefügt";
    // Taken before InitStrings runs, so that the check below can tell whether the path box was
    // left alone.
    const QString pathFont = w.txtDraw1Disp->font().family();
    {
        // The scope ends right after InitStrings, so only the choice of fonts sees this locale and
        // the checks below run under the former one.
        LocaleScope chinese("zh_CN.UTF-8");
        w.InitStrings();
    }
    EXPECT_EQ(w.mnuFile->Caption(), QStringLiteral("&Datei"));
    EXPECT_EQ(w.lblBitmap[0]->Caption(), QStringLiteral("Unterschiede"));
    EXPECT_EQ(w.ViewToolbar->ButtonToolTip(6), QStringLiteral("Auf Bereich zoomen"));
    EXPECT_EQ(w.chkAdds->Caption(), QStringLiteral("Hinzugefügt"));
    EXPECT_EQ(w.mnuPrint->Caption(), QStringLiteral("Print"));
    EXPECT_EQ(w.ViewToolbar->ButtonToolTip(3), QStringLiteral("Print"));
    const std::string song = "\u5B8B\u4F53";
    // One control each of the kinds that take the locale's font: a label, a pane caption, a check
    // box and a button. Both the control's own font record and the font of its widget are checked,
    // since one could change without the other.
    for (controls::Control* c :
         std::initializer_list<controls::Control*>{w.lblBrowse1, w.lblBitmap[2], w.chkRemoves, w.cmdBrowserDraw2}) {
        EXPECT_EQ(c->Font().name(), song) << c->Name().toStdString();
        EXPECT_EQ(c->Font().charset(), 134);
        EXPECT_EQ(c->Font().size(), 9);
        EXPECT_EQ(c->widget()->font().family().toStdString(), song);
    }
    EXPECT_EQ(w.Font().name(), song);
    EXPECT_EQ(w.txtDraw1Disp->font().family(), pathFont) << "the path boxes keep their design font";
    EXPECT_EQ(w.menuBar()->font().family().toStdString() == song, false) << "the menus keep theirs";
    // The texts are global variables shared with the other tests, so the defaults have to be put
    // back.
    host::resetStrings();
}

} // namespace

namespace {

// findChild searches by object name at any depth. Members of a control array get their index
// appended, as in Pix0 and lblBitmap2; HScroll2 already ends in a digit, so an underscore keeps
// the index apart.
TEST_F(ViewerTest, ControlsCarryTheirDesignNames) {
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("txtDraw1Disp")), w.txtDraw1Disp);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("Pix0")), w.Pix[0]);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("HScroll2_1")), w.HScroll2[1]);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("lblBitmap2")), w.lblBitmap[2]);
    EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("mnuZoomArea")), w.mnuZoomArea->action());
}

// The shared pointer handed to the engine has a deleter that does nothing: the box belongs to the
// viewer's window and must not be deleted when the variant lets go of it.
TEST_F(ViewerTest, EngineDrawsThroughTheHiddenPictureBox) {
    viewer::frmPixViewer& w = load();
    compare(kDrawing1, kDrawing2);
    // The engine reaches the box by name through a variant, as result files do.
    std::shared_ptr<automation::DispatchObject> box(static_cast<picture::PictureBox*>(w.PixSave),
                                                    [](automation::DispatchObject*) {});
    const std::string path = files.file("out.bmp");
    w.bmpCompare->CreateBMP(automation::Variant::fromObject(box), path);
    // The engine resizes the box to the bitmap: 8 by 6 pixels is 120 by 90 twips.
    EXPECT_EQ(w.PixSave->Width(), 8 * 15);
    EXPECT_EQ(w.PixSave->Height(), 6 * 15);
    // The box has no border, so it holds the whole image.
    EXPECT_EQ(w.PixSave->image().size(), QSize(8, 6));
    // QImage counts from 0, so its (1, 1) is the pixel that pixelOf calls (2, 2).
    EXPECT_EQ(w.PixSave->image().pixelColor(1, 1), QColor(0, 0, 255)) << "the removed dot at (2, 2)";
    engine::clsBitmap written;
    // Reading the file back shows that the coloured overlay was written to disk, not just drawn in
    // the box.
    ASSERT_TRUE(written.SetBitmap2(path));
    EXPECT_EQ(pixelOf(written, 6, 5), rgb(0, 255, 0));
}

} // namespace

namespace {

TEST_F(ViewerTest, TerminateUnloadsTheScratchWindow) {
    viewer::frmPixViewer& w = load();
    // Asking for the picture loads the shared scratch window. The test keeps its own shared
    // pointer, which is why the box can still be read after that window is gone.
    std::shared_ptr<picture::PictureBox> box = viewer::frmPix::SharedPicture3();
    box->setWidth(box->ScaleX(5, picture::PictureBox::ScalePixels, picture::PictureBox::ScaleTwips));
    EXPECT_EQ(box->Width(), 75);
    EXPECT_TRUE(viewer::frmPix::SharedLoaded());
    // Unloading and releasing the viewer are two steps, and only the second takes the scratch
    // window with it.
    w.Unload();
    EXPECT_TRUE(viewer::frmPix::SharedLoaded()) << "unloading the viewer leaves it";
    window.reset(); // the viewer object is released: Terminate
    EXPECT_FALSE(viewer::frmPix::SharedLoaded());
    EXPECT_EQ(box->Width(), 75) << "a box still held stays usable";
}

} // namespace

namespace {

TEST_F(ViewerTest, ScrollBarsOfVeryWideBitmapsClampAt32767) {
    viewer::frmPixViewer& w = load();
    auto wide = std::make_shared<engine::clsBitmap>();
    ASSERT_TRUE(wide->SetBitmap2(
        testsupport::writeAsciiBmp(files, "wide.bmp", {std::string(40000, '.'), std::string(40000, '#')})));
    // The bitmap goes straight into the pane without a comparison, and DisplayPane then takes its
    // full size as the view.
    w.bmpPane[0] = wide;
    w.DisplayPane(w.bmpPane[0], 0);
    // 32767 is the largest signed 16-bit value. A width of 40000 is cut to it, while the height of
    // 2 passes through unchanged.
    EXPECT_EQ(w.HScroll2[0]->Max(), 32767);
    EXPECT_EQ(w.VScroll2[0]->Max(), 2);
    EXPECT_EQ(w.SrcWidth, 40000) << "the view itself is not clamped";
}

} // namespace

namespace {

TEST_F(ViewerTest, TheSizeAndViewAreStoredOnceOnUnloadAsTheyWereApplied) {
    // Opened and closed ten times, a window keeps its size exactly, in the design's
    // keys and values: also when it is closed before the frame that the platform adds
    // once it is shown has been taken off its inner size (the offscreen platform adds
    // 4 pixels, which the window stored on top of its size each time).
    store("WindowWidth", "901");
    store("WindowHeight", "707");
    for (int i = 0; i < 10; ++i) {
        viewer::frmPixViewer& w = load();
        w.Show();
        // Only the last opening switches to one pane, so the stored view checked after the loop is
        // the one that was current when that window closed.
        if (i == 9)
            w.ShowSinglePane();
        w.close();
        window.reset();
        // Stops at the first opening that changes the size, since later ones would start from the
        // wrong value and repeat the failure.
        ASSERT_EQ(stored("WindowWidth"), "901") << "opening " << i + 1;
        ASSERT_EQ(stored("WindowHeight"), "707") << "opening " << i + 1;
    }
    EXPECT_EQ(stored("ViewNumber"), "0");

    // A window that was never shown stores nothing, nor does one shown for an
    // automated comparison.
    store("ViewNumber", "2");
    viewer::frmPixViewer& hidden = load();
    // The width and the view are both changed from what is stored, so a wrongly stored 500 or 0
    // would be seen in the checks at the end.
    hidden.SetWidth(500 * 15);
    hidden.ShowSinglePane();
    hidden.Unload();
    window.reset();
    viewer::frmPixViewer& automated = load();
    automated.Show();
    automated.ShowSinglePane();
    // Saving results is what marks this shown window as automated; without the call, its unload
    // would store view 0 over the 2.
    automated.SaveResults(files.file("job")); // as CompareDrawings saves; nothing compared
    automated.Unload();
    window.reset();
    EXPECT_EQ(stored("WindowWidth"), "901");
    EXPECT_EQ(stored("ViewNumber"), "2");
}

} // namespace
