// Zoom to fit, zoom to a rubber-band area, and the scroll bars that move all panes
// together.

#include "frmPixViewer.h"

#include "ViewMath.h"
#include "ZoomMath.h"
#include "modZoom.h"

#include "platform/automation/Variant.h"

namespace viewer {

namespace {

// ScrollRedraw is True again at the end of every zoom, also when a step fails.
class NoRedrawScope {
public:
    explicit NoRedrawScope(bool& flag) : flag_(flag) { flag_ = false; }
    ~NoRedrawScope() { flag_ = true; }
    NoRedrawScope(const NoRedrawScope&) = delete;
    NoRedrawScope& operator=(const NoRedrawScope&) = delete;

private:
    bool& flag_;
};

} // namespace

void frmPixViewer::ZoomToFit() {
    SetZoomAreaMode(0);
    // Pane 0 comes first: it resets the view to the whole of its bitmap.
    for (int16_t i = 0; i <= lastPane(); ++i)
        if (bmpPane[i])
            DisplayPane(bmpPane[i], i);
}

void frmPixViewer::ToggleZoomArea() {
    // Inverted rather than copied: every other change sets button and mark together.
    mnuZoomArea->SetChecked(!mnuZoomArea->Checked());
    ZoomAreaMode = ViewToolbar->ButtonValue(6) == 1;
}

void frmPixViewer::mnuZoomArea_Click() {
    ViewToolbar->SetButtonValue(6, ViewToolbar->ButtonValue(6) == 0 ? 1 : 0);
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

void frmPixViewer::Pix_MouseUp(int16_t index, int button, int /*shift*/, double /*x*/, double /*y*/) {
    try {
        if (!bmpPane[index]) {
            Pix[index]->ClearPicture();
            return;
        }
        const ZoomBand band{modZoom::ZoomX1, modZoom::ZoomY1, modZoom::ZoomX2, modZoom::ZoomY2};
        if (!BandZooms(static_cast<int16_t>(button), ZoomAreaMode, band)) {
            DisplayZoomedPane(bmpPane[index], ULX, ULY, SrcWidth, SrcHeight, index, false);
            return;
        }
        zoomToBand(index);
    } catch (...) {
        // A release that can't zoom ends without a message.
    }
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
    ULX = view->ulx;
    ULY = view->uly;
    SrcWidth = view->srcWidth;
    SrcHeight = view->srcHeight;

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
    ULX = view->ulx;
    ULY = view->uly;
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

} // namespace viewer
