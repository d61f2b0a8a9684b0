// The layout pass of the viewer window and the switching between its two views.

#include "frmPixViewer.h"

#include "ViewMath.h"

#include "host/modResources.h"
#include "platform/controls/Twips.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/SettingsStore.h"

#include <QString>

namespace viewer {

namespace {

constexpr uint32_t kTabGrey = 236 | 236 << 8 | 236 << 16;

// Sizes are stored as the decimal text of a single-precision number; whole numbers
// have no decimal point.
std::string sizeText(double px) {
    return QString::number(static_cast<float>(px), 'g', 7).toStdString();
}

// A view setting that cannot be written is lost, the view change itself goes on.
void storeQuietly(const char* key, const std::string& value) {
    sys::guarded([&] { sys::SettingsStore::save(key, value); });
}

} // namespace

void frmPixViewer::layoutQuietly(bool Resizing) {
    // The first error (a negative size in a client area too small for one pane) ends
    // the pass: what is placed stays placed, and the size is not stored.
    sys::guarded([&] { LayoutWindow(Resizing); });
}

void frmPixViewer::LayoutWindow(bool Resizing) {
    // The toolbar is aligned to the top: it spans the client width whatever the pass does.
    ViewToolbar->SetWidth(ScaleWidth());
    const double T = ViewToolbar->Height();
    const double CW = ScaleWidth();
    const double CH = ScaleHeight();

    // 1. Header. In a client area too narrow for the designed row, drawing 2's group
    // goes under drawing 1's, and the panes below make room for it.
    const HeaderTops header = LayoutHeader(T, lblBrowse1->Height(), lblBrowse2->Height());
    const HeaderRow row = LayoutHeaderRow(CW);
    lblBrowse1->SetTop(header.lblBrowse1Twips);
    lblBrowse2->SetTop(header.lblBrowse2Twips + row.group2ShiftDownTwips);
    txtDraw1Disp->SetTop(header.txtDraw1Twips);
    txtDraw2Disp->SetTop(header.txtDraw2Twips + row.group2ShiftDownTwips);
    cmdBrowserDraw1->SetTop(header.txtDraw1Twips);
    cmdBaselineColor->SetTop(header.txtDraw1Twips);
    cmdBrowserDraw2->SetTop(header.txtDraw2Twips + row.group2ShiftDownTwips);
    cmdNewColor->SetTop(header.txtDraw2Twips + row.group2ShiftDownTwips);
    placeHeaderGroup2(row.group2ShiftLeftTwips);

    // 2. Pane geometry.
    const PaneGeometry panes = LayoutPanes(ViewNumber, CW, CH, T + row.extraHeightTwips);
    if (panes.applied && panes.paneCount == 3) {
        for (int16_t i = 0; i < 3; ++i) {
            const RectTwips& c = panes.container[i];
            PixCont[i]->Move(c.leftTwips, c.topTwips, c.widthTwips, c.heightTwips);
            LayoutPaneFrame(i);
        }
    } else if (panes.applied) {
        const RectTwips& c = panes.container[0];
        PixCont[0]->SetLeft(c.leftTwips);
        PixCont[0]->SetTop(c.topTwips);
        PixCont[0]->SetWidth(c.widthTwips); // a negative size ends the pass here
        PixCont[0]->SetHeight(c.heightTwips);
        LayoutPaneFrame(0);
    }

    // 3. Pictures and scroll bars.
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!bmpPane[i]) {
            VScroll2[i]->SetVisible(false);
            HScroll2[i]->SetVisible(false);
        } else if (VScroll2[i]->Visible()) {
            ScrollRedraw = false;
            LayoutScrollBars(i);
            ScrollRedraw = true;
        } else {
            Pix[i]->SetWidth(PixCont[i]->ScaleWidth());
            Pix[i]->SetHeight(PixCont[i]->ScaleHeight());
        }
    }

    // 4. Scroll ranges.
    ScrollRedraw = false;
    for (int16_t i = 0; i <= lastPane(); ++i)
        if (VScroll2[i]->Visible() && bmpPane[i])
            SetScrollRanges(i);
    ScrollRedraw = true;

    // 5. The zoom rectangle.
    double destW = 0, destH = 0;
    if (bmpPane[0]) {
        const double pw = paneWidthPx(0), ph = paneHeightPx(0);
        const ViewRect rect{ULX, ULY, SrcWidth, SrcHeight};
        const PaneView view = Resizing
                                  ? ResizeKeepZoom(rect, ZoomFactor, pw, ph, bmpPane[0]->Width(), bmpPane[0]->Height())
                                  : ResizeKeepRect(rect, pw, ph);
        ULX = view.rect.ulx;
        ULY = view.rect.uly;
        SrcWidth = view.rect.srcWidth;
        SrcHeight = view.rect.srcHeight;
        ZoomFactor = view.zoomFactor;
        destW = view.destWidthPx;
        destH = view.destHeightPx;
    }

    // 6. Redraw: every shown pane at the same rectangle and destination size.
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!bmpPane[i])
            continue;
        Pix[i]->SetLeft(0);
        Pix[i]->SetTop(0);
        Pix[i]->ClearPicture();
        const PaneDraw draw = [this, destW, destH](engine::clsBitmap& b, const automation::Variant& dc) {
            b.DisplayZoomedImage(dc, automation::Variant::fromDouble(destW), automation::Variant::fromDouble(destH),
                                 automation::Variant::fromInt32(ULX), automation::Variant::fromInt32(ULY),
                                 automation::Variant::fromInt32(SrcWidth), automation::Variant::fromInt32(SrcHeight));
        };
        draw(*bmpPane[i], automation::Variant::fromInt32(static_cast<int32_t>(Pix[i]->hDC())));
        underlayPane(i, bmpPane[i], draw);
    }
    refreshStatus();
    // 7. The design stores the outer size here, after every pass; the window stores it
    // once, when it is unloaded (storeWindowSettings), so that what it stores is the
    // size it was given and a window never shown stores nothing.
}

void frmPixViewer::storeWindowSettings() {
    // Once shown, the platform frames the window and the outer size it was given is
    // taken from its inner size only when the next resize or move event arrives; until
    // then the outer size reads as the given one plus the frame. An inner size still
    // as it was given is the size given.
    const QSize inner = size();
    const double widthPx =
        inner.width() == given_.innerPx.width() ? given_.widthPx : Width() / controls::TwipsPerPixelX();
    const double heightPx =
        inner.height() == given_.innerPx.height() ? given_.heightPx : Height() / controls::TwipsPerPixelY();
    storeQuietly("ViewNumber", std::to_string(ViewNumber));
    storeQuietly("WindowWidth", sizeText(widthPx));
    storeQuietly("WindowHeight", sizeText(heightPx));
}

// The design's lefts of drawing 2's group, less the shift of a wrapped header row.
// Not const: it changes the window's own controls, which the window holds by pointer.
// NOLINTNEXTLINE(readability-make-member-function-const)
void frmPixViewer::placeHeaderGroup2(double shiftLeftTwips) {
    lblBrowse2->SetLeft(6588 - shiftLeftTwips);
    txtDraw2Disp->SetLeft(6552 - shiftLeftTwips);
    cmdBrowserDraw2->SetLeft(11088 - shiftLeftTwips);
    cmdNewColor->SetLeft(12276 - shiftLeftTwips);
}

void frmPixViewer::fitScrollBarsToView() {
    if (!bmpPane[0] || SrcWidth < 1 || SrcHeight < 1)
        return;
    const bool needed =
        ScrollBarsNeeded({ULX, ULY, SrcWidth, SrcHeight}, ZoomFactor, bmpPane[0]->Width(), bmpPane[0]->Height());
    if (needed == VScroll2[0]->Visible())
        return;
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!bmpPane[i])
            continue;
        VScroll2[i]->SetVisible(needed);
        HScroll2[i]->SetVisible(needed);
        if (!needed) {
            // The picture takes the whole frame again, as a pane shown whole does.
            Pix[i]->SetWidth(PixCont[i]->ScaleWidth());
            Pix[i]->SetHeight(PixCont[i]->ScaleHeight());
        }
    }
    // Once more at the same zoom, for the room the bars take or give back.
    layoutQuietly(true);
}

// The pass sets the bars' ranges before it fits the zoom rectangle to the new pane
// size; once it is done they are set again from the rectangle it left.
void frmPixViewer::refreshScrollRanges() {
    if (!bmpPane[0] || !VScroll2[0]->Visible())
        return;
    const int32_t ulx = ULX, uly = ULY;
    ScrollRedraw = false;
    try {
        for (int16_t i = 0; i <= lastPane(); ++i)
            if (VScroll2[i]->Visible() && bmpPane[i])
                SetScrollRanges(i);
    } catch (...) {
        ScrollRedraw = true;
        throw;
    }
    ScrollRedraw = true;
    ULX = ulx;
    ULY = uly;
}

void frmPixViewer::LayoutPaneFrame(int16_t Index) {
    controls::PictureBox& cont = *PixCont[Index];
    const bool wide = Index == 0 && ViewNumber == 2;
    const PaneFrame f = viewer::LayoutPaneFrame({cont.Left(), cont.Top(), cont.Width(), cont.Height()}, wide,
                                                lblBitmap[Index]->Height());
    controls::Shape& shape = *shpTab[Index];
    shape.SetLeft(f.shape.leftTwips);
    shape.SetTop(f.shape.topTwips);
    shape.SetHeight(f.shape.heightTwips);
    shape.SetWidth(f.shape.widthTwips);
    if (wide) {
        chkAdds->SetLeft(f.chkAddsLeftTwips);
        chkAdds->SetTop(f.chkAddsTopTwips);
        chkRemoves->SetLeft(f.chkAddsLeftTwips);
        chkRemoves->SetTop(f.chkRemovesTopTwips);
    }
    pixTab[Index]->Move(f.tab.leftTwips, f.tab.topTwips, f.tab.widthTwips, f.tab.heightTwips);
    lblBitmap[Index]->SetLeft(f.labelLeftTwips);
    lblBitmap[Index]->SetTop(f.labelTopTwips);
    if (wide)
        lblBitmap[0]->SetCaption(QString::fromStdString(host::resDifferences));
    pixTab[Index]->SetBackColor(kTabGrey);
    shape.SetBackColor(kTabGrey);
}

void frmPixViewer::LayoutScrollBars(int16_t Index) {
    const ZoomedPaneLayout z = LayoutZoomedPane(PixCont[Index]->ScaleWidth(), PixCont[Index]->ScaleHeight(),
                                                HScroll2[Index]->Height(), VScroll2[Index]->Width());
    Pix[Index]->SetHeight(z.pixHeightTwips);
    HScroll2[Index]->Move(z.hScroll.leftTwips, z.hScroll.topTwips, z.hScroll.widthTwips, z.hScroll.heightTwips);
    Pix[Index]->SetWidth(z.pixWidthTwips);
    VScroll2[Index]->Move(z.vScroll.leftTwips, z.vScroll.topTwips, z.vScroll.widthTwips, z.vScroll.heightTwips);
    if (bmpPane[Index]) {
        VScroll2[Index]->SetMax(ClampScroll(bmpPane[Index]->Height()));
        HScroll2[Index]->SetMax(ClampScroll(bmpPane[Index]->Width()));
    }
}

void frmPixViewer::SetScrollRanges(int16_t Index) {
    const BitmapRef& bitmap = bmpPane[Index];
    if (!bitmap)
        return;
    const ScrollRanges r = ComputeScrollRanges({ULX, ULY, SrcWidth, SrcHeight}, bitmap->Width(), bitmap->Height());
    if (r.vMax) {
        VScroll2[Index]->SetMax(ClampScroll(*r.vMax));
        VScroll2[Index]->SetLargeChange(ClampScroll(*r.vLargeChange));
    }
    if (r.hMax) {
        HScroll2[Index]->SetMax(ClampScroll(*r.hMax));
        HScroll2[Index]->SetLargeChange(ClampScroll(*r.hLargeChange));
    }
    VScroll2[Index]->SetValue(ClampScroll(r.vValue));
    HScroll2[Index]->SetValue(ClampScroll(r.hValue));
}

void frmPixViewer::ShowAllPanes() {
    ViewNumber = 2;
    bmpPane[0] = bmpCompare;
    bmpPane[1] = bmpDraw1;
    bmpPane[2] = bmpDraw2;
    for (int i = 1; i <= 2; ++i) {
        PixCont[i]->SetVisible(true);
        pixTab[i]->SetVisible(true);
        shpTab[i]->SetVisible(true);
    }
    chkAdds->SetVisible(true);
    chkRemoves->SetVisible(true);
    // Zoomed in together: panes 1 and 2 show bars when pane 0 does.
    const bool zoomed = VScroll2[0]->Visible();
    for (int i = 1; i <= 2; ++i) {
        VScroll2[i]->SetVisible(zoomed);
        HScroll2[i]->SetVisible(zoomed);
    }
    layoutQuietly(false);
}

void frmPixViewer::ShowSinglePane() {
    ViewNumber = 0;
    for (int i = 1; i <= 2; ++i) {
        PixCont[i]->SetVisible(false);
        pixTab[i]->SetVisible(false);
        shpTab[i]->SetVisible(false);
    }
    chkAdds->SetVisible(false);
    chkRemoves->SetVisible(false);
    layoutQuietly(false);
}

} // namespace viewer
