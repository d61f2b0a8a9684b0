// Zooming to a rubber band on any pane, zoom to fit, and the scroll bars that move
// every shown pane together.

#include "ViewerFixture.h"

#include "viewer/ZoomMath.h"

#include <cmath>

namespace {

using testsupport::rgb;
using testsupport::ViewerTest;

// The 4:3 shape matches the pane's, and the size keeps the colours below unique: 4 * 63 = 252 and
// 4 * 47 = 188 both fit in a byte, while 65 columns or more would wrap round and repeat.
constexpr int kW = 64, kH = 48;

// Every pixel its own colour: red from the column, green from the row (from the top).
uint32_t colourAt(int x, int y) {
    return rgb(static_cast<uint8_t>(4 * x), static_cast<uint8_t>(4 * y), 128);
}

class ZoomTest : public ViewerTest {
protected:
    // Both drawings the same 64 x 48 picture; pane 0 shows drawing 2 as well, so that
    // every pane has pixels to tell rows and columns apart.
    viewer::frmPixViewer& loadCompared() {
        // Fills the window directly instead of running a comparison, so a test knows the colour of
        // each pixel. The bitmaps are three separate objects read from one file.
        viewer::frmPixViewer& w = load();
        const std::string path = files.file("d.bmp");
        testsupport::writeFile(path, testsupport::makeBmp(kW, kH, colourAt));
        w.bmpDraw1 = std::make_shared<engine::clsBitmap>();
        w.bmpDraw2 = std::make_shared<engine::clsBitmap>();
        w.bmpCompare = std::make_shared<engine::clsBitmap>();
        EXPECT_TRUE(w.bmpDraw1->SetBitmap2(path));
        EXPECT_TRUE(w.bmpDraw2->SetBitmap2(path));
        EXPECT_TRUE(w.bmpCompare->SetBitmap2(path));
        w.bmpPane = {w.bmpDraw2, w.bmpDraw1, w.bmpDraw2};
        // ViewNumber is used as the index of the last shown pane, hence the <=. The panes have to
        // be displayed after bmpPane is set, as they draw from it.
        for (int16_t i = 0; i <= w.ViewNumber; ++i)
            w.DisplayPane(w.bmpPane[i], i);
        return w;
    }

    // Emits the pane's mouse signals itself, in the order of a real drag, with one stop halfway so
    // that a band is replaced by a larger one. With release false the band stays on the pane for
    // the caller to look at.
    static void drag(viewer::frmPixViewer& w, int pane, int button, QPoint from, QPoint to, bool release = true) {
        emit w.Pix[pane]->MouseDown(button, 0, from.x(), from.y());
        emit w.Pix[pane]->MouseMove(button, 0, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        emit w.Pix[pane]->MouseMove(button, 0, to.x(), to.y());
        if (release)
            emit w.Pix[pane]->MouseUp(button, 0, to.x(), to.y());
    }

    static viewer::ViewRect view(const viewer::frmPixViewer& w) { return {w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}; }
    // A fitted picture needs no scroll bars, so the bar of pane 0 tells a zoomed view from a
    // fitted one.
    static bool zoomed(const viewer::frmPixViewer& w) { return w.VScroll2[0]->Visible(); }

    // The colours of the drawn rectangle's top-left and bottom-right bitmap pixels in
    // pane i, taken from the middle of their cells.
    static std::pair<QColor, QColor> corners(const viewer::frmPixViewer& w, int i) {
        const QImage image = w.Pix[i]->image();
        const double z = w.ZoomFactor;
        const int half = static_cast<int>(z / 2);
        // Steps back from the last drawn pane pixel by half a cell. With 10 columns at zoom 5.5
        // the picture is 55 wide, and 55 - 1 - 2 = 52 lies inside the last cell, which runs from
        // 49.5 to 55.
        const int right = static_cast<int>(std::floor(w.SrcWidth * z)) - 1 - half;
        const int bottom = static_cast<int>(std::floor(w.SrcHeight * z)) - 1 - half;
        return {image.pixelColor(half, half), image.pixelColor(right, bottom)};
    }
    static QColor expected(int x, int y) { return controls::ColorFromColorref(colourAt(x, y)); }
    // The top row of the view, counted from the bitmap's top edge.
    static int topRow(const viewer::frmPixViewer& w) { return kH - w.ULY - w.SrcHeight; }
};

TEST_F(ZoomTest, OnlyBandsOfMoreThanTenPixelsBothWaysZoom) {
    struct Case {
        int dx, dy;
        bool zooms;
    };
    // The limit is strict and holds for each direction by itself: 11 by 10 is refused although one
    // side is long enough. The negative case is a drag up and to the left.
    const Case cases[] = {{11, 11, true},  {-11, -11, true}, {10, 10, false},
                          {11, 10, false}, {10, 11, false},  {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " x " << c.dy);
        viewer::frmPixViewer& w = loadCompared();
        w.SetZoomAreaMode(1);
        drag(w, 0, 1, {60, 60}, {60 + c.dx, 60 + c.dy});
        EXPECT_EQ(zoomed(w), c.zooms);
        EXPECT_EQ(w.SrcWidth < kW, c.zooms);
        EXPECT_TRUE(w.ZoomAreaMode) << "the mode stays on for the next zoom";
        EXPECT_TRUE(w.ScrollRedraw);
    }
}

TEST_F(ZoomTest, BandOnAnyPaneZoomsEveryShownPaneToTheSameRectangle) {
    viewer::frmPixViewer& w = loadCompared();
    w.SetZoomAreaMode(1);
    drag(w, 1, 1, {40, 30}, {90, 80});
    ASSERT_TRUE(zoomed(w));
    // At a factor of at least 1 each bitmap pixel covers at least one pane pixel, which corners()
    // needs to read a single pixel's colour.
    EXPECT_GE(w.ZoomFactor, 1);
    const viewer::ViewRect rect = view(w);
    EXPECT_GE(rect.ulx, 0);
    EXPECT_GE(rect.uly, 0);
    EXPECT_LE(rect.ulx + rect.srcWidth, kW);
    EXPECT_LE(rect.uly + rect.srcHeight, kH);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.VScroll2[i]->Visible());
        EXPECT_TRUE(w.HScroll2[i]->Visible());
        EXPECT_EQ(w.HScroll2[i]->Value(), rect.ulx);
        // The horizontal bar holds ULX as it is, but the vertical one holds the top row, since a
        // bar's zero is at the top and ULY's is at the bottom.
        EXPECT_EQ(w.VScroll2[i]->Value(), topRow(w));
        const auto [topLeft, bottomRight] = corners(w, i);
        EXPECT_EQ(topLeft, expected(rect.ulx, topRow(w)));
        EXPECT_EQ(bottomRight, expected(rect.ulx + rect.srcWidth - 1, topRow(w) + rect.srcHeight - 1));
    }
    // Setting a bar's value raises its Change event, which could move the view again. Comparing
    // with the rectangle taken earlier shows that it did not.
    EXPECT_EQ(view(w), rect) << "the bars' Change events leave the rectangle as zoomed";
}

TEST_F(ZoomTest, BandsGrowToThePaneAspectAndStayInsideThePane) {
    struct Case {
        const char* what;
        QPoint from, to;
        bool leftEdge, rightEdge, topEdge, bottomEdge;
    };
    viewer::frmPixViewer& probe = loadCompared();
    const int paneW = probe.Pix[0]->clientWidthPx(), paneH = probe.Pix[0]->clientHeightPx();
    // The edge cases are placed by the size of the picture and not of the pane, because the fitted
    // picture may be smaller than the pane.
    const int imageW = static_cast<int>(kW * probe.ZoomFactor), imageH = static_cast<int>(kH * probe.ZoomFactor);
    const Case cases[] = {
        {"tall band at the left edge", {2, 20}, {20, 120}, true, false, false, false},
        {"tall band at the right edge", {imageW - 20, 20}, {imageW - 3, 120}, false, true, false, false},
        {"flat band at the top edge", {40, 2}, {160, 20}, false, false, true, false},
        {"flat band at the bottom edge", {40, imageH - 20}, {160, imageH - 2}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer::frmPixViewer& w = loadCompared();
        // The bands were worked out from the probe window, so they are meaningful only if this
        // window has the same pane.
        ASSERT_EQ(w.Pix[0]->clientWidthPx(), paneW);
        // The rectangle and the zoom are taken before the drag, because a box on the pane is
        // turned into bitmap pixels with the old values.
        const viewer::ViewRect before = view(w);
        const double z = w.ZoomFactor;
        w.SetZoomAreaMode(1);
        drag(w, 0, 1, c.from, c.to);
        ASSERT_TRUE(zoomed(w));
        const viewer::ZoomBand band{c.from.x(), c.from.y(), c.to.x(), c.to.y()};
        // Repeats the expected steps in order: flip the band to count from the pane's bottom, grow
        // it to the pane's shape, turn it into bitmap pixels, keep it inside the bitmap. In a pane
        // 300 high, a band from y 20 to 120 becomes a box from 180 to 280.
        const auto want = viewer::ConfineToBitmap(
            viewer::ViewFromBox(viewer::GrowBoxToPaneAspect(viewer::BandToBox(band, paneH), paneW, paneH), z,
                                before.ulx, before.uly),
            kW, kH);
        ASSERT_TRUE(want);
        EXPECT_EQ(view(w), *want);
        // Grown to the pane's 4:3, to within the rounding of whole bitmap pixels.
        EXPECT_NEAR(double(w.SrcWidth) / w.SrcHeight, double(paneW) / paneH, 0.15);
        if (c.leftEdge) {
            EXPECT_EQ(w.ULX, 0);
        }
        if (c.rightEdge) {
            // One column of slack allows for the fractions lost when the pane position is turned
            // into whole bitmap pixels; the top and bottom checks allow the same.
            EXPECT_GE(w.ULX + w.SrcWidth, kW - 1);
        }
        if (c.topEdge) {
            EXPECT_LE(topRow(w), 1);
        }
        if (c.bottomEdge) {
            EXPECT_LE(w.ULY, 1);
        }
    }
}

TEST_F(ZoomTest, ResizingAZoomedWindowKeepsThePanesTogether) {
    viewer::frmPixViewer& w = loadCompared();
    w.SetZoomAreaMode(1);
    drag(w, 0, 1, {40, 40}, {120, 100});
    ASSERT_TRUE(zoomed(w));
    // Moves the view off the place where the zoom left it, so that the resize has to keep a
    // scrolled position too.
    w.VScroll2[0]->SetValue(5);
    const double zoom = w.ZoomFactor;
    w.SetHeight(w.Height() - 1500);
    EXPECT_EQ(w.ZoomFactor, zoom);
    EXPECT_TRUE(w.ScrollRedraw);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.VScroll2[i]->Visible());
        EXPECT_EQ(w.VScroll2[i]->Value(), topRow(w));
        EXPECT_EQ(w.HScroll2[i]->Value(), w.ULX);
        EXPECT_EQ(corners(w, i).first, expected(w.ULX, topRow(w)));
    }
}

TEST_F(ZoomTest, ZoomingTwiceMagnifiesTheZoomedView) {
    viewer::frmPixViewer& w = loadCompared();
    w.SetZoomAreaMode(1);
    drag(w, 0, 1, {20, 20}, {200, 160});
    const viewer::ViewRect first = view(w);
    const double firstZoom = w.ZoomFactor;
    // The second band is drawn on another pane and measured in the already zoomed picture, so its
    // rectangle has to lie inside the first one and not start again from the whole bitmap.
    drag(w, 2, 1, {30, 30}, {90, 80});
    const viewer::ViewRect second = view(w);
    EXPECT_GT(w.ZoomFactor, firstZoom);
    EXPECT_LT(second.srcWidth, first.srcWidth);
    EXPECT_GE(second.ulx, first.ulx);
    EXPECT_GE(second.uly, first.uly);
    EXPECT_LE(second.ulx + second.srcWidth, first.ulx + first.srcWidth);
    EXPECT_LE(second.uly + second.srcHeight, first.uly + first.srcHeight);
}

TEST_F(ZoomTest, BandIsShownWhileDraggingAndOnlyTheLeftButtonWithZoomModeZooms) {
    viewer::frmPixViewer& w = loadCompared();
    // A press and release in place redraws the pane without any band.
    emit w.Pix[0]->MouseDown(1, 0, 50, 50);
    emit w.Pix[0]->MouseUp(1, 0, 50, 50);
    // The copy keeps the picture as it is now, to compare with after the pane has been painted
    // again.
    const QImage plain = w.Pix[0]->image().copy();

    // Zoom mode off: the band is drawn inverted while the left button is held...
    drag(w, 0, 1, {30, 30}, {120, 100}, false);
    const QImage banded = w.Pix[0]->image();
    // Inverting 0x204080 gives 0xDFBF7F; the mask leaves out alpha. The corner belongs to both
    // bands of the drag, so it also shows that the first was removed: inverting it a second time
    // would have brought the old colour back.
    EXPECT_EQ(banded.pixel(30, 30) & 0xFFFFFF, ~plain.pixel(30, 30) & 0xFFFFFF) << "a corner, inverted";
    EXPECT_EQ(banded.pixel(31, 31), plain.pixel(31, 31)) << "inside the band the picture stays";
    EXPECT_EQ(banded.pixel(60, 60), plain.pixel(60, 60));
    // ...and the release only redraws the pane.
    emit w.Pix[0]->MouseUp(1, 0, 120, 100);
    EXPECT_FALSE(zoomed(w));
    EXPECT_EQ(w.Pix[0]->image(), plain);

    // The right button draws no band and never zooms, in zoom mode too.
    w.SetZoomAreaMode(1);
    drag(w, 0, 2, {30, 30}, {120, 100}, false);
    EXPECT_EQ(w.Pix[0]->image(), plain);
    emit w.Pix[0]->MouseUp(2, 0, 120, 100);
    EXPECT_FALSE(zoomed(w));
    EXPECT_EQ(w.Pix[0]->image(), plain);
}

TEST_F(ZoomTest, OnePaneViewZoomsOnlyPaneZero) {
    viewer::frmPixViewer& w = loadCompared();
    w.ShowSinglePane();
    w.SetZoomAreaMode(1);
    drag(w, 0, 1, {40, 40}, {200, 160});
    ASSERT_TRUE(zoomed(w));
    // Only pane 0 is shown, so the bars of the hidden panes must stay hidden although the zoom is
    // shared.
    EXPECT_FALSE(w.VScroll2[1]->Visible());
    EXPECT_FALSE(w.HScroll2[2]->Visible());
    const auto [topLeft, bottomRight] = corners(w, 0);
    EXPECT_EQ(topLeft, expected(w.ULX, topRow(w)));
    EXPECT_EQ(bottomRight, expected(w.ULX + w.SrcWidth - 1, topRow(w) + w.SrcHeight - 1));
}

TEST_F(ZoomTest, BandsOffTheImageAreKeptToTheBitmapOrIgnored) {
    viewer::frmPixViewer& w = loadCompared();
    const int paneW = w.Pix[0]->clientWidthPx(), paneH = w.Pix[0]->clientHeightPx();
    w.SetZoomAreaMode(1);
    // Wholly beyond the pane (the mouse reports while the button is held): no zoom.
    drag(w, 0, 1, {paneW + 50, paneH + 50}, {paneW + 150, paneH + 150});
    EXPECT_FALSE(zoomed(w));
    // An ignored band must leave the whole fitted view as it was, not merely keep the bars hidden.
    EXPECT_EQ(view(w), (viewer::ViewRect{0, 0, kW, kH}));
    // Partly beyond the right edge: the rectangle lies inside the bitmap.
    drag(w, 0, 1, {paneW - 40, 20}, {paneW + 100, 90});
    ASSERT_TRUE(zoomed(w));
    EXPECT_GE(w.ULX, 0);
    EXPECT_LE(w.ULX + w.SrcWidth, kW);
    EXPECT_LE(w.ULY + w.SrcHeight, kH);
    EXPECT_TRUE(w.ScrollRedraw);
    // A release on a pane without a bitmap only clears it.
    w.bmpPane[2].reset();
    emit w.Pix[2]->MouseUp(1, 0, 10, 10);
    EXPECT_TRUE(w.Pix[2]->image().pixelColor(5, 5) == QColor(Qt::white));
}

TEST_F(ZoomTest, MovingOneBarMovesEveryShownPane) {
    viewer::frmPixViewer& w = loadCompared();
    w.SetZoomAreaMode(1);
    drag(w, 0, 1, {40, 40}, {120, 100});
    ASSERT_TRUE(zoomed(w));
    ASSERT_GE(w.ZoomFactor, 1);
    const double zoom = w.ZoomFactor;
    const int v = 7;
    // The bar can go no further than kH - SrcHeight, so a taller view would stop it before row 7
    // and make the checks below meaningless.
    ASSERT_LE(v + w.SrcHeight, kH);
    w.VScroll2[1]->SetValue(v);
    EXPECT_EQ(topRow(w), v);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.VScroll2[i]->Value(), v);
        const auto [topLeft, bottomRight] = corners(w, i);
        EXPECT_EQ(topLeft, expected(w.ULX, v));
        EXPECT_EQ(bottomRight, expected(w.ULX + w.SrcWidth - 1, v + w.SrcHeight - 1));
    }

    w.HScroll2[2]->SetValue(3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.HScroll2[i]->Value(), 3);
        // The column comes from pane 2's bar and the row is still the one set through pane 1's, so
        // moving one way must not reset the other.
        EXPECT_EQ(corners(w, i).first, expected(3, v));
    }

    // Dragging a thumb: the other panes follow live, the dragged one when it is let go.
    w.VScroll2[0]->setSliderDown(true);
    w.VScroll2[0]->SetValue(v + 2);
    // With the thumb held, pane 1 already shows row 9 while pane 0, whose bar is being dragged,
    // still shows row 7. Letting go must redraw pane 0 without another change of the value.
    EXPECT_EQ(corners(w, 1).first, expected(3, v + 2));
    EXPECT_EQ(corners(w, 0).first, expected(3, v)) << "not yet redrawn";
    w.VScroll2[0]->setSliderDown(false);
    EXPECT_EQ(corners(w, 0).first, expected(3, v + 2));
    EXPECT_EQ(w.ZoomFactor, zoom) << "scrolling never changes the zoom";
}

} // namespace
