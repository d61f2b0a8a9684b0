// Drawing bitmaps into the panes, the overlay state and the colour buttons.

#include "frmPixViewer.h"

#include "Underlay.h"
#include "ViewMath.h"

#include "platform/automation/AutomationError.h"
#include "platform/controls/Twips.h"
#include "platform/controls/WindowHandles.h"
#include "platform/gdi/Gdi.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/SettingsStore.h"
#include "platform/ui/DialogService.h"

#include <algorithm>
#include <string>

namespace viewer {

using automation::AutomationError;
using automation::Variant;
namespace err = automation::err;

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

void checkPane(int index) {
    if (index < 0 || index > 2)
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: pane " + std::to_string(index) + " (panes are 0 to 2)");
}

} // namespace

// Caps ViewNumber at 2, the highest index checkPane accepts.
int16_t frmPixViewer::lastPane() const {
    return std::min<int16_t>(ViewNumber, 2);
}

// Pane sizes as the single-precision pixel counts the display routines take.
double frmPixViewer::paneWidthPx(int index) const {
    return static_cast<float>(
        controls::ScaleX(Pix[index]->Width(), controls::ScaleMode::Twips, controls::ScaleMode::Pixels));
}

double frmPixViewer::paneHeightPx(int index) const {
    return static_cast<float>(
        controls::ScaleY(Pix[index]->Height(), controls::ScaleMode::Twips, controls::ScaleMode::Pixels));
}

void frmPixViewer::ResetImage(BitmapRef& oBitmap, int16_t& iView) {
    checkPane(iView);
    if (!oBitmap)
        throw AutomationError(err::ObjectNotSet,
                              "Object variable not set: no bitmap for pane " + std::to_string(iView));
    // Only pane 0 resets the shared rectangle; every loop over the panes starts there.
    if (iView == 0) {
        ULX = 0;
        ULY = 0;
        SrcWidth = oBitmap->Width();
        SrcHeight = oBitmap->Height();
    }
    // The bars are hidden and the pane then fills its container, so a whole-image display has no
    // scroll bars taking part.
    VScroll2[iView]->SetMin(0);
    HScroll2[iView]->SetMin(0);
    VScroll2[iView]->SetVisible(false);
    HScroll2[iView]->SetVisible(false);
    Pix[iView]->SetWidth(PixCont[iView]->ScaleWidth());
    Pix[iView]->SetHeight(PixCont[iView]->ScaleHeight());
}

// In zoom area mode the pane shows the shared source rectangle, refitted to the pane; otherwise it
// shows the whole bitmap. Either way ZoomFactor is worked out anew.
void frmPixViewer::DisplayPane(BitmapRef& bitmap, int16_t index) {
    checkPane(index);
    if (Headless)
        return;
    Pix[index]->ClearPicture();
    if (ZoomAreaMode) {
        DisplayZoomedPane(bitmap, ULX, ULY, SrcWidth, SrcHeight, index, false);
        return;
    }
    displayWhole(bitmap, index);
}

void frmPixViewer::displayWhole(BitmapRef& bitmap, int16_t index) {
    if (Headless)
        return;
    // Resetting comes first because it resizes the pane, and the width and height measured next
    // must be those of the resized pane.
    ResetImage(bitmap, index);
    const double w = paneWidthPx(index), h = paneHeightPx(index);
    // The zoom travels in a Variant that is read back after the draw, so ZoomFactor ends up as
    // whatever DisplayImage2 left in it.
    Variant zoom = Variant::fromDouble(ZoomFactor);
    bitmap->DisplayImage2(Variant::fromInt32(static_cast<int32_t>(Pix[index]->hDC())), Variant::fromDouble(w),
                          Variant::fromDouble(h), zoom);
    ZoomFactor = zoom.toDouble();
    // The same draw is handed over for drawing 1 with a throwaway zoom, so that second draw can't
    // change ZoomFactor.
    underlayPane(index, bitmap, [w, h](engine::clsBitmap& b, const Variant& dc) {
        Variant unused = Variant::fromDouble(0);
        b.DisplayImage2(dc, Variant::fromDouble(w), Variant::fromDouble(h), unused);
    });
    outlineRegions(index, bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, ZoomFactor);
    Pix[index]->Refresh();
    VScroll2[index]->SetMax(ClampScroll(bitmap->Height()));
    HScroll2[index]->SetMax(ClampScroll(bitmap->Width()));
    refreshStatus();
}

// Draws one source rectangle into a pane. With keepZoom the current ZoomFactor sets the drawn size
// and the caller's variables stay as they are. Without it the rectangle is fitted to the pane, and
// the extents and ZoomFactor are written back. Callers often pass the shared members themselves,
// so a refit changes what later draws use. A null bitmap just leaves the pane cleared.
void frmPixViewer::DisplayZoomedPane(BitmapRef& bitmap, int32_t& ulx, int32_t& uly, int32_t& srcWidth,
                                     int32_t& srcHeight, int16_t index, bool keepZoom) {
    checkPane(index);
    if (Headless)
        return;
    const ViewRect rect{ulx, uly, srcWidth, srcHeight};
    PaneView view;
    if (keepZoom) {
        view = KeepZoom(rect, ZoomFactor);
    } else {
        view = Refit(rect, paneWidthPx(index), paneHeightPx(index));
        // A zero extent drawn as 1 pixel is 1 pixel in the caller's variables too.
        srcWidth = view.rect.srcWidth;
        srcHeight = view.rect.srcHeight;
        ZoomFactor = view.zoomFactor;
    }
    Pix[index]->ClearPicture();
    if (!bitmap)
        return;
    // The extents are captured by value after the refit has adjusted them, so the pane and the
    // underlay are drawn from the same rectangle.
    const PaneDraw draw = [&view, ulx, uly, srcWidth, srcHeight](engine::clsBitmap& b, const Variant& dc) {
        b.DisplayZoomedImage(dc, Variant::fromDouble(view.destWidthPx), Variant::fromDouble(view.destHeightPx),
                             Variant::fromInt32(ulx), Variant::fromInt32(uly), Variant::fromInt32(srcWidth),
                             Variant::fromInt32(srcHeight));
    };
    draw(*bitmap, Variant::fromInt32(static_cast<int32_t>(Pix[index]->hDC())));
    underlayPane(index, bitmap, draw);
    outlineRegions(index, bitmap, {ulx, uly, srcWidth, srcHeight}, keepZoom ? ZoomFactor : view.zoomFactor);
    refreshStatus();
}

// ---- the underlay of the Differences pane

// Drawing 1 is drawn here exactly as the pane was drawn, then laid row by row beneath
// the pane's changes. Kept between draws, so that a drag redrawing the pane on every
// move does not allocate.
struct frmPixViewer::Scratch {
    // The memory DC lives as long as the Scratch, while the bitmap selected into it is replaced
    // when the pane's size changes.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP bitmap = 0;
    gdi::HGDIOBJ stock = 0;
    int32_t width = 0, height = 0;

    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    Scratch(Scratch&&) = delete;
    Scratch& operator=(Scratch&&) = delete;
    ~Scratch() {
        // GDI does not delete a bitmap that is still selected into a DC, so the DC's original one
        // is put back first.
        if (stock != 0)
            gdi::SelectObject(dc, stock);
        gdi::DeleteDC(dc);
        gdi::DeleteObject(bitmap);
    }
    // A white surface of the pane's size.
    gdi::PixelView blank(int32_t w, int32_t h) {
        if (w != width || h != height || bitmap == 0) {
            // The members change only after creation succeeds, so a failure here leaves the
            // earlier surface and its recorded size usable.
            const gdi::HBITMAP next = gdi::CreateCompatibleBitmap(dc, w, h);
            if (next == 0)
                throw AutomationError(err::OutOfMemory, "Out of memory for the underlay of " + std::to_string(w) +
                                                            " x " + std::to_string(h) + " pixels");
            // The new bitmap is selected before the old one is deleted, since the old one is in
            // use until then. Only the first selection displaces the DC's original bitmap, which
            // is kept for the destructor.
            const gdi::HGDIOBJ displaced = gdi::SelectObject(dc, next);
            if (stock == 0)
                stock = displaced;
            gdi::DeleteObject(bitmap);
            bitmap = next;
            width = w;
            height = h;
        }
        // The surface is whitened on reuse too; otherwise parts the next draw doesn't cover would
        // still show the previous one.
        const gdi::PixelView view = gdi::DCPixels(dc);
        for (int32_t y = 0; y < view.height; ++y)
            std::fill(view.row(y), view.row(y) + view.width, 0xFFFFFFFFu);
        return view;
    }
};

// Does nothing unless the pane shows the difference bitmap and drawing 1 is loaded at the same
// size. Equal sizes are what let one draw callback pick matching pixels from both bitmaps.
void frmPixViewer::underlayPane(int16_t index, const BitmapRef& shown, const PaneDraw& draw) {
    if (!underlay_ || !shown || shown != bmpCompare || !bmpDraw1 || !bmpDraw1->isLoaded() ||
        bmpDraw1->Width() != shown->Width() || bmpDraw1->Height() != shown->Height())
        return;
    const gdi::PixelView pane = gdi::DCPixels(Pix[index]->hDC());
    if (pane.width < 1 || pane.height < 1)
        return;
    if (!scratch_)
        scratch_ = std::make_shared<Scratch>();
    // The surface takes the pane's own pixel size, so row y of one lines up with row y of the
    // other in the loop below.
    const gdi::PixelView drawing1 = scratch_->blank(pane.width, pane.height);
    draw(*bmpDraw1, Variant::fromInt32(static_cast<int32_t>(scratch_->dc)));
    for (int32_t y = 0; y < pane.height; ++y)
        UnderlayRow({pane.row(y), static_cast<size_t>(pane.width)},
                    {drawing1.row(y), static_cast<size_t>(drawing1.width)});
    Pix[index]->update();
}

void frmPixViewer::SetUnderlay(bool on) {
    underlay_ = on;
    mnuUnderlay->SetChecked(on);
    // The underlay is shown all the same; only the next window won't remember it.
    sys::guarded([&] { sys::SettingsStore::save("Underlay", on ? "1" : "0"); });
    // Only pane 0 is redrawn, and only while it shows the difference image. Passing keepZoom as
    // true leaves the user's zoom and position alone.
    if (bmpCompare && bmpPane[0] == bmpCompare && SrcWidth > 0 && SrcHeight > 0) {
        DisplayZoomedPane(bmpPane[0], ULX, ULY, SrcWidth, SrcHeight, 0, true);
        Pix[0]->Refresh();
    }
}

// A side that is switched off is given white instead of its button's colour. The colours go into
// bmpCompare itself, so the pane has to be redrawn afterwards, here with a refit.
void frmPixViewer::UpdateOverlay(bool adds, bool removes) {
    if (!bmpCompare)
        return;
    // The colours are the buttons' own, whatever the comparison reported.
    bmpCompare->OverlayAdded(adds ? static_cast<int32_t>(cmdNewColor->BackColor()) : kWhite, CompareArrayNew);
    bmpCompare->OverlayRemoved(removes ? static_cast<int32_t>(cmdBaselineColor->BackColor()) : kWhite, CompareArrayBL);
    // Pane 0 shows the difference image again, whatever it showed before.
    DisplayZoomedPane(bmpCompare, ULX, ULY, SrcWidth, SrcHeight, 0, false);
}

void frmPixViewer::chkAdds_Click() {
    UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1);
}

void frmPixViewer::chkRemoves_Click() {
    chkAdds_Click();
}

int32_t frmPixViewer::ColorDialog(gdi::HWND& hWndParent, int32_t& DefColor, int32_t& /*ShowExpDlg*/) {
    const std::optional<uint32_t> chosen = ui::DialogService::instance().chooseColor(
        static_cast<uint32_t>(DefColor) & 0xFFFFFF, controls::WidgetFromHandle(hWndParent));
    // Masking to 24 bits keeps each chosen colour at zero or above, which leaves -1 free to mean
    // cancelled.
    return chosen ? static_cast<int32_t>(*chosen & 0xFFFFFF) : -1;
}

namespace {

// Both colour buttons: ask for a colour starting at the remembered one; a cancel keeps
// button and memory, and the overlay is applied again either way.
void chooseButtonColor(frmPixViewer& w, controls::CommandButton& button, int32_t& remembered) {
    // Errors in a colour handler end it without a message.
    sys::guarded([&] {
        gdi::HWND owner = w.hWnd();
        int32_t unused = 0;
        const int32_t result = w.ColorDialog(owner, remembered, unused);
        // Zero is black and a valid choice, so only a negative result counts as a cancel.
        if (result >= 0) {
            button.SetBackColor(static_cast<uint32_t>(result));
            remembered = result;
        }
        if (w.bmpCompare)
            w.UpdateOverlay(w.chkAdds->Value() == 1, w.chkRemoves->Value() == 1);
    });
}

} // namespace

void frmPixViewer::cmdBaselineColor_Click() {
    chooseButtonColor(*this, *cmdBaselineColor, colorOriginal);
}
void frmPixViewer::cmdNewColor_Click() {
    chooseButtonColor(*this, *cmdNewColor, colorRevised);
}

} // namespace viewer
