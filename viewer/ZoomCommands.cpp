// Zoom to fit, zoom to a rubber-band area, and the scroll bars that move all panes
// together.

#include "frmPixViewer.h"

#include "ViewMath.h"
#include "ViewerTexts.h"
#include "ZoomMath.h"
#include "modZoom.h"

#include "platform/automation/Variant.h"
#include "platform/controls/Twips.h"
#include "platform/system/ErrorGuard.h"

#include <QStatusBar>

namespace viewer {

namespace {

// ScrollRedraw is True again at the end of every zoom, also when a step fails.
class NoRedrawScope {
public:
    explicit NoRedrawScope(bool& flag) : flag_(flag) { flag = false; }
    ~NoRedrawScope() { flag_ = true; }
    NoRedrawScope(const NoRedrawScope&) = delete;
    NoRedrawScope& operator=(const NoRedrawScope&) = delete;
    NoRedrawScope(NoRedrawScope&&) = delete;
    NoRedrawScope& operator=(NoRedrawScope&&) = delete;

private:
    bool& flag_;
};

} // namespace

void frmPixViewer::ZoomToFit() {
    SetZoomAreaMode(false);
    // Pane 0 comes first: it resets the view to the whole of its bitmap.
    for (int16_t i = 0; i <= lastPane(); ++i)
        if (bmpPane[i])
            DisplayPane(bmpPane[i], i);
}

void frmPixViewer::ToggleZoomArea() {
    // Inverted rather than copied: every other change sets button and mark together.
    mnuZoomArea->SetChecked(!mnuZoomArea->Checked());
    ZoomAreaMode = ViewToolbar->ButtonValue(kButtonZoomArea) == 1;
    if (ZoomAreaMode)
        SetIgnoreAreaMode(false);
}

void frmPixViewer::mnuZoomArea_Click() {
    ViewToolbar->SetButtonValue(kButtonZoomArea, ViewToolbar->ButtonValue(kButtonZoomArea) == 0 ? 1 : 0);
    ToggleZoomArea();
}

// ---- the rubber band

void frmPixViewer::Pix_MouseDown(int16_t index, int button, int /*shift*/, double x, double y) {
    if (button != kLeftButton)
        return;
    modZoom::ZoomX1 = modZoom::ZoomX2 = automation::roundToInt32(x);
    modZoom::ZoomY1 = modZoom::ZoomY2 = automation::roundToInt32(y);
    modZoom::DrawZoomBox(index, *this);
}

void frmPixViewer::Pix_MouseMove(int16_t index, int button, int /*shift*/, double x, double y) {
    if (button != kLeftButton)
        return;
    modZoom::ZoomX2 = automation::roundToInt32(x);
    modZoom::ZoomY2 = automation::roundToInt32(y);
    Pix[index]->Refresh();
    // Redrawing the pane wipes the previous band: a band is never erased by drawing it
    // a second time.
    DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, true);
    modZoom::DrawZoomBox(index, *this);
}

void frmPixViewer::Pix_MouseUp(int16_t index, int button, int shift, double /*x*/, double /*y*/) {
    // A release that can't zoom ends without a message.
    sys::guarded([&] {
        if (!bmpPane[index]) {
            Pix[index]->ClearPicture();
            return;
        }
        // In ignore-area mode the band marks an area instead of zooming.
        if (ignoreAreaMode_ && button == kLeftButton) {
            if (!addIgnoreArea(index))
                DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, true);
            return;
        }
        const ZoomBand band{modZoom::ZoomX1, modZoom::ZoomY1, modZoom::ZoomX2, modZoom::ZoomY2};
        // Held with Ctrl, a band zooms outside zoom-to-area mode too.
        const bool zoomMode = ZoomAreaMode || (shift & 2) != 0;
        if (!BandZooms(static_cast<int16_t>(button), zoomMode, band)) {
            if (!bandHintShown_ && BandZooms(static_cast<int16_t>(button), true, band)) {
                // A band that would have zoomed: say once how to make it zoom.
                bandHintShown_ = true;
                statusBar()->showMessage(QString::fromStdString(Text(ViewerText::BandHint)), 10000);
            }
            DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, false);
            return;
        }
        zoomToBand(index);
    });
}

void frmPixViewer::zoomToBand(int16_t index) {
    const ZoomBand band{modZoom::ZoomX1, modZoom::ZoomY1, modZoom::ZoomX2, modZoom::ZoomY2};
    const double paneW = paneWidthPx(index);
    const double paneH = paneHeightPx(index);
    const ZoomBox grown = GrowBoxToPaneAspect(BandToBox(band, paneH), paneW, paneH);
    const ViewRect wanted = ViewFromBox(grown, ZoomFactor, ULX, ULY);
    // A box beside or beyond the drawn image is kept to the bitmap; one that covers
    // none of its pixels does not zoom.
    const std::optional<ViewRect> view = ConfineToBitmap(wanted, bmpPane[index]->Width(), bmpPane[index]->Height());
    if (!view) {
        DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, false);
        return;
    }
    showView(*view);
}

void frmPixViewer::showView(const ViewRect& view) {
    ULX = view.ulx;
    ULY = view.uly;
    SrcWidth = view.srcWidth;
    SrcHeight = view.srcHeight;

    for (int16_t i = 0; i <= lastPane(); ++i) {
        VScroll2[i]->SetVisible(true);
        HScroll2[i]->SetVisible(true);
        LayoutScrollBars(i);
    }
    {
        // The bars' Change events pass the new values on to the other panes without
        // drawing.
        NoRedrawScope quiet(ScrollRedraw);
        for (int16_t i = 0; i <= lastPane(); ++i)
            SetScrollRanges(i);
    }
    // The rectangle as computed, whatever a bar's 16-bit clamp made of it.
    ULX = view.ulx;
    ULY = view.uly;
    for (int16_t i = 0; i <= lastPane(); ++i) {
        DisplayZoomedPane(bmpPane[i], ULX, ULY, SrcWidth, SrcHeight, i, false);
        Pix[i]->Refresh();
    }
}

// ---- scrolling

void frmPixViewer::VScroll2_Change(int16_t index) {
    Pix[index]->setFocus();
    if (!bmpPane[index])
        return;
    // The bar counts rows down from the bitmap's top edge.
    ULY = bmpPane[index]->Height() - VScroll2[index]->Value() - SrcHeight;
    if (ScrollRedraw)
        DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, true);
    Pix[index]->Refresh();
    // An unchanged value raises nothing, so the chain through the other panes ends.
    for (int16_t j = 0; j <= lastPane(); ++j) {
        if (j == index)
            continue;
        VScroll2[j]->SetMax(VScroll2[index]->Max());
        VScroll2[j]->SetValue(VScroll2[index]->Value());
    }
}

void frmPixViewer::HScroll2_Change(int16_t index) {
    Pix[index]->setFocus();
    if (!bmpPane[index])
        return;
    ULX = HScroll2[index]->Value();
    if (ScrollRedraw)
        DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, true);
    Pix[index]->Refresh();
    for (int16_t j = 0; j <= lastPane(); ++j) {
        if (j == index)
            continue;
        HScroll2[j]->SetMax(HScroll2[index]->Max());
        HScroll2[j]->SetValue(HScroll2[index]->Value());
    }
}

// While the thumb is dragged the other panes follow it live through their Change
// events; the dragged pane redraws itself when the drag ends.
void frmPixViewer::VScroll2_Scroll(int16_t index) {
    const int16_t max = VScroll2[index]->Max();
    const int16_t value = VScroll2[index]->Value();
    for (int16_t j = 0; j <= lastPane(); ++j) {
        VScroll2[j]->SetMax(max);
        VScroll2[j]->SetValue(value);
    }
}

void frmPixViewer::HScroll2_Scroll(int16_t index) {
    const int16_t max = HScroll2[index]->Max();
    const int16_t value = HScroll2[index]->Value();
    for (int16_t j = 0; j <= lastPane(); ++j) {
        HScroll2[j]->SetMax(max);
        HScroll2[j]->SetValue(value);
    }
}

// ---- zoom by steps

namespace {

double twipsToPxX(double twips) {
    return controls::ScaleX(twips, controls::ScaleMode::Twips, controls::ScaleMode::Pixels);
}
double twipsToPxY(double twips) {
    return controls::ScaleY(twips, controls::ScaleMode::Twips, controls::ScaleMode::Pixels);
}

} // namespace

double frmPixViewer::viewCentreX() const {
    return std::min(paneWidthPx(0), SrcWidth * ZoomFactor) / 2;
}

double frmPixViewer::viewCentreY() const {
    return std::min(paneHeightPx(0), SrcHeight * ZoomFactor) / 2;
}

void frmPixViewer::ZoomIn() {
    zoomBySteps(1, 0, viewCentreX(), viewCentreY());
}

void frmPixViewer::ZoomOut() {
    zoomBySteps(-1, 0, viewCentreX(), viewCentreY());
}

void frmPixViewer::ZoomActualSize() {
    zoomTo(1.0, 0, viewCentreX(), viewCentreY());
}

void frmPixViewer::zoomBySteps(int steps, int16_t index, double x, double y) {
    if (!bmpPane[index] || !(ZoomFactor > 0) || steps == 0)
        return;
    const double fit = FitZoom(twipsToPxX(PixCont[index]->ScaleWidth()), twipsToPxY(PixCont[index]->ScaleHeight()),
                               bmpPane[index]->Width(), bmpPane[index]->Height());
    const double z = StepZoom(ZoomFactor, steps, fit);
    if (steps < 0 && z <= fit) {
        // Out as far as the fit: the whole bitmaps, as a zoom to fit shows them, with
        // zoom-to-area mode left as it is.
        for (int16_t i = 0; i <= lastPane(); ++i)
            if (bmpPane[i])
                displayWhole(bmpPane[i], i);
        return;
    }
    zoomTo(z, index, x, y);
}

void frmPixViewer::zoomTo(double newZoom, int16_t index, double anchorX, double anchorY) {
    if (!bmpPane[index] || !(ZoomFactor > 0) || SrcWidth < 1 || SrcHeight < 1)
        return;
    const int32_t bw = bmpPane[index]->Width(), bh = bmpPane[index]->Height();
    const ViewRect before{ULX, ULY, SrcWidth, SrcHeight};
    // The pane is smaller once its bars take their room: the view is sized for the
    // pane it will be drawn in.
    const ZoomedPaneLayout withBars = LayoutZoomedPane(PixCont[index]->ScaleWidth(), PixCont[index]->ScaleHeight(),
                                                       HScroll2[index]->Height(), VScroll2[index]->Width());
    ViewRect rect = ZoomAround(before, ZoomFactor, newZoom, twipsToPxX(withBars.pixWidthTwips),
                               twipsToPxY(withBars.pixHeightTwips), anchorX, anchorY, bw, bh);
    const bool bars = ScrollBarsNeeded(rect, newZoom, bw, bh);
    if (!bars)
        rect = ZoomAround(before, ZoomFactor, newZoom, twipsToPxX(PixCont[index]->ScaleWidth()),
                          twipsToPxY(PixCont[index]->ScaleHeight()), anchorX, anchorY, bw, bh);

    for (int16_t i = 0; i <= lastPane(); ++i) {
        VScroll2[i]->SetVisible(bars);
        HScroll2[i]->SetVisible(bars);
        if (bars) {
            LayoutScrollBars(i);
        } else {
            Pix[i]->SetWidth(PixCont[i]->ScaleWidth());
            Pix[i]->SetHeight(PixCont[i]->ScaleHeight());
        }
    }
    ULX = rect.ulx;
    ULY = rect.uly;
    SrcWidth = rect.srcWidth;
    SrcHeight = rect.srcHeight;
    ZoomFactor = newZoom;
    if (bars) {
        NoRedrawScope quiet(ScrollRedraw);
        for (int16_t i = 0; i <= lastPane(); ++i) {
            SetScrollRanges(i);
            // A direction shown whole has nothing to scroll.
            if (rect.srcWidth >= bw)
                HScroll2[i]->SetMax(0);
            if (rect.srcHeight >= bh)
                VScroll2[i]->SetMax(0);
        }
    }
    // The rectangle as computed, whatever the bars' Change events made of it.
    ULX = rect.ulx;
    ULY = rect.uly;
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!bmpPane[i])
            continue;
        DisplayZoomedPane(bmpPane[i], ULX, ULY, SrcWidth, SrcHeight, i, true);
        Pix[i]->Refresh();
    }
}

} // namespace viewer
