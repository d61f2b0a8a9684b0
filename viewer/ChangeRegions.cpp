// The change regions of the shown comparison and the steps from one to the next, their
// outlines on the screen, the comparison options applied to the viewer's own
// comparisons and to reopened sets, and the ignore areas drawn with the mouse.

#include "frmPixViewer.h"

#include "ChangeNavigation.h"
#include "ToolbarImages.h"
#include "ViewerTexts.h"
#include "modZoom.h"

#include "comparison/SidecarFile.h"
#include "platform/automation/DifferenceList.h"
#include "platform/gdi/Gdi.h"

#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>

namespace viewer {

namespace {

// Painted over the old overlays to take them off the comparison image before new lists are set.
constexpr int32_t kWhite = 0xFFFFFF;
// Pane surfaces are 32-bit BGRX words.
constexpr uint32_t kRegionColour = 0xFFFF9A1E;  // orange
constexpr uint32_t kCurrentColour = 0xFFE0201B; // red
constexpr uint32_t kIgnoreColour = 0xFF7A7A7A;  // grey, dashed
// A band smaller than this in either direction marks no area (a click).
constexpr int32_t kMinAreaBandPx = 3;

QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Gives null when the variant holds no array or an array of another kind. The pointer is borrowed:
// it must not be used after the variant is given another value.
const automation::DifferenceList* listOf(const automation::Variant& v) {
    if (v.type() != automation::VarType::Array || !v.array())
        return nullptr;
    return dynamic_cast<const automation::DifferenceList*>(v.array().get());
}

// A frame `thickness` pixels wide just outside the box [left, right) x [top, bottom),
// clipped to the pane; every `dash` pixels on, `dash` off when dash > 0.
void drawFrame(const gdi::PixelView& pane, PaneBox box, int32_t thickness, uint32_t colour, int32_t dash) {
    // The frame grows outwards, so the pixels inside the box stay uncovered; with thickness 2 and
    // left 10 it paints columns 8 and 9.
    const int32_t l = box.left - thickness, t = box.top - thickness, r = box.right + thickness,
                  b = box.bottom + thickness;
    if (r <= 0 || b <= 0 || l >= pane.width || t >= pane.height)
        return;
    // With dash 4, offsets 0 to 3 are painted and 4 to 7 left out. Offsets count from the frame's
    // own corner, so clipping at the pane's edge does not shift the pattern.
    const auto on = [dash](int32_t k) { return dash <= 0 || (k / dash) % 2 == 0; };
    const auto hline = [&](int32_t y) {
        if (y < 0 || y >= pane.height)
            return;
        uint32_t* row = pane.row(y);
        for (int32_t x = std::max(0, l); x < std::min(pane.width, r); ++x)
            if (on(x - l))
                row[x] = colour;
    };
    const auto vline = [&](int32_t x) {
        if (x < 0 || x >= pane.width)
            return;
        for (int32_t y = std::max(0, t); y < std::min(pane.height, b); ++y)
            if (on(y - t))
                pane.row(y)[x] = colour;
    };
    for (int32_t k = 0; k < thickness; ++k) {
        hline(t + k);
        hline(b - 1 - k);
        vline(l + k);
        vline(r - 1 - k);
    }
}

} // namespace

// The pictures must be in the image list before the buttons are made, since the buttons refer to
// them by number and the loop below reads them back. The order of the AddButton calls has to agree
// with the kButton constants, which index the toolbar.
void frmPixViewer::createChangeButtons() {
    for (const QImage& image : ChangeToolbarImages())
        ImageList_toolbar.Add(image);
    using Style = controls::Toolbar::ButtonStyle;
    // The list's pictures 8 to 10, after the design's seven.
    ViewToolbar->AddButton(Style::Separator, 0, {});
    ViewToolbar->AddButton(Style::Default, 8, q(Text(ViewerText::TipPreviousChange)));
    ViewToolbar->AddButton(Style::Default, 9, q(Text(ViewerText::TipNextChange)));
    ViewToolbar->AddButton(Style::Check, 10, q(Text(ViewerText::TipIgnoreArea)));
    const std::pair<int, const char*> themed[] = {{kButtonPreviousChange, "go-previous"},
                                                  {kButtonNextChange, "go-next"}};
    for (const auto& [index, name] : themed) {
        // The button's own picture is the fallback where the desktop's icon theme has none of that
        // name.
        const QIcon own(QPixmap::fromImage(ImageList_toolbar.Image(ViewToolbar->Image(index))));
        ViewToolbar->SetButtonIcon(index, QIcon::fromTheme(QString::fromLatin1(name), own));
    }
}

// ---- applying the options

void frmPixViewer::applyComparisonOptions(const comparison::AnalysisOptions& options,
                                          std::vector<analysis::Rect> ignorePixels,
                                          std::optional<analysis::Shift> fixedShift) {
    // Dropped first, so that neither an early return nor a failed analysis leaves the ignore areas
    // of an earlier comparison to be outlined.
    shownAnalysis_.reset();
    const bool shown = bmpCompare && bmpDraw1 && bmpDraw2 && bmpCompare->isLoaded() && bmpDraw1->isLoaded() &&
                       bmpDraw2->isLoaded() && bmpCompare->lastAdditions() && bmpCompare->lastRemovals();
    if (!shown)
        return forgetRegions();
    // What is painted goes first, so that the image holds only the lists to come.
    bmpCompare->OverlayAdded(kWhite, CompareArrayNew);
    bmpCompare->OverlayRemoved(kWhite, CompareArrayBL);
    // The exact lists are put back before the options are looked at. Without options they are the
    // result, and each new analysis replaces them instead of building on the filtered lists of the
    // last one.
    CompareArrayNew = automation::Variant::fromArray(bmpCompare->lastAdditions());
    CompareArrayBL = automation::Variant::fromArray(bmpCompare->lastRemovals());
    if (options.any()) {
        try {
            ShownAnalysis analysed = Analyse(*bmpDraw1, *bmpDraw2, options, std::move(ignorePixels), fixedShift);
            CompareArrayNew = automation::makeDifferenceList(analysed.outcome.additions);
            CompareArrayBL = automation::makeDifferenceList(analysed.outcome.removals);
            // Kept only after both lists are made from its outcome, because the move empties the
            // local result.
            shownAnalysis_ = std::move(analysed);
        } catch (const std::exception& e) {
            // The exact comparison stays shown, and the user learns why.
            statusBar()->showMessage(q(e.what()), 15000);
        }
    }
    // Runs with or without options, since the regions must match the lists that are now in force.
    findShownRegions();
}

void frmPixViewer::applyStoredOptions(const std::optional<SheetExtent>& sheet) {
    // With no comparison loaded, the empty call ends in forgetRegions, so old regions and their
    // count go too.
    if (!bmpCompare || !bmpCompare->isLoaded())
        return applyComparisonOptions({}, {}, std::nullopt);
    const comparison::AnalysisOptions options = ToAnalysisOptions(LoadComparisonOptions());
    std::optional<host::SheetDescription> described;
    if (sheet)
        described = host::SheetDescription{{}, sheet->width, sheet->height, sheet->units};
    std::string why;
    // The stored boxes are shares of the sheet and need the bitmap's size to become pixels. If
    // they can't be placed, the other options are still applied, with an empty pixel list.
    const auto placed = PlaceIgnoreBoxes(options.ignore, bmpCompare->Width(), bmpCompare->Height(), described, why);
    applyComparisonOptions(options, placed ? *placed : std::vector<analysis::Rect>{}, std::nullopt);
}

// Applies the options a reopened comparison was saved with, not the user's stored ones. If the
// sidecar gives nothing that can be applied, control falls through to the last line, which shows
// the exact comparison.
void frmPixViewer::applySidecar(const std::string& comparePath) {
    std::string why;
    const std::string sidecarPath = comparison::sidecarPathOf(comparePath);
    const std::optional<comparison::Sidecar> sidecar = comparison::readSidecar(sidecarPath, why);
    const int32_t width = bmpCompare ? bmpCompare->Width() : 0, height = bmpCompare ? bmpCompare->Height() : 0;
    // Boxes and shift are in pixels of the picture they were saved with, so another size rules the
    // sidecar out. A width of 0 or less skips this check.
    if (sidecar && sidecar->width > 0 && (sidecar->width != width || sidecar->height != height)) {
        why = sidecarPath + " belongs to a picture of " + std::to_string(sidecar->width) + " x " +
              std::to_string(sidecar->height) + " pixels";
    } else if (sidecar) {
        // Saved pixel boxes are taken as they are; only without them are the sheet shares placed
        // anew, with no sheet description to go by.
        std::optional<std::vector<analysis::Rect>> ignore = sidecar->ignorePixels;
        if (!ignore) {
            ignore = PlaceIgnoreBoxes(sidecar->options.ignore, width, height, std::nullopt, why);
            if (!ignore)
                why = sidecarPath + ": " + why;
        }
        // The saved shift is handed on as the fixed one, where applyStoredOptions passes none.
        if (ignore)
            return applyComparisonOptions(sidecar->options, *ignore, sidecar->shift);
    }
    if (!why.empty())
        statusBar()->showMessage(q(Text(ViewerText::SidecarUnreadable, why)), 20000);
    applyComparisonOptions({}, {}, std::nullopt);
}

void frmPixViewer::ComparisonOptionsChanged() {
    if (!bmpCompare || !bmpCompare->lastAdditions())
        return;
    // Must come before UpdateOverlay: it whitens the old overlays and sets the lists that are
    // painted next.
    applyStoredOptions(sheetExtent_);
    UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1);
    // Starts at 1 because UpdateOverlay already redraws pane 0.
    for (int16_t i = 1; i <= lastPane(); ++i) {
        if (!bmpPane[i])
            continue;
        DisplayZoomedPane(bmpPane[i], ULX, ULY, SrcWidth, SrcHeight, i, true);
        Pix[i]->Refresh();
    }
    refreshStatus();
}

// ---- the regions

void frmPixViewer::forgetRegions() {
    shownAnalysis_.reset();
    regions_.clear();
    currentRegion_.reset();
    setRegionCount(std::nullopt);
}

void frmPixViewer::findShownRegions() {
    regions_.clear();
    // The index refers to the list just cleared, so stepping starts again from the first or last
    // region.
    currentRegion_.reset();
    // Read from the lists in force, not from the bitmap's exact ones, so changes the options
    // filtered out form no regions.
    const automation::DifferenceList* additions = listOf(CompareArrayNew);
    const automation::DifferenceList* removals = listOf(CompareArrayBL);
    if (bmpCompare && additions && removals) {
        try {
            regions_ = analysis::findRegions(additions->entries(), removals->entries(), bmpCompare->Width(),
                                             bmpCompare->Height(), analysis::regionGap(bmpCompare->Width()));
        } catch (const std::exception& e) {
            statusBar()->showMessage(q(e.what()), 15000);
        }
    }
    setRegionCount(bmpCompare && additions && removals ? std::optional<int>(static_cast<int>(regions_.size()))
                                                       : std::nullopt);
}

void frmPixViewer::nextChange() {
    // StepRegion gives nothing for an empty list, so the command then does nothing.
    if (const auto next = StepRegion(currentRegion_, regions_.size(), true))
        showRegion(*next);
}

void frmPixViewer::previousChange() {
    if (const auto previous = StepRegion(currentRegion_, regions_.size(), false))
        showRegion(*previous);
}

void frmPixViewer::showRegion(size_t index) {
    if (!bmpCompare || index >= regions_.size())
        return;
    // Set before showView, so that outlines drawn from then on already mark the new region as
    // current.
    currentRegion_ = index;
    SetZoomAreaMode(false);
    // The view takes its aspect from pane 0, the one that holds the comparison.
    showView(RegionView(regions_[index], bmpCompare->Width(), bmpCompare->Height(), paneWidthPx(0), paneHeightPx(0)));
    refreshStatus();
}

void frmPixViewer::outlineRegions(int16_t index, const BitmapRef& shown, const ViewRect& view, double zoom) {
    const bool areas = shownAnalysis_ && !shownAnalysis_->ignorePixels.empty();
    // Regions and areas are in pixels of the comparison bitmap; on a picture of another size the
    // frames would lie in the wrong place.
    if ((regions_.empty() && !areas) || !shown || !bmpCompare || zoom <= 0 || shown->Width() != bmpCompare->Width() ||
        shown->Height() != bmpCompare->Height())
        return;
    const gdi::PixelView pane = gdi::DCPixels(Pix[index]->hDC());
    if (pane.width < 1 || pane.height < 1)
        return;
    const int32_t height = shown->Height();
    // Drawn first, so that region frames cover the dashed ones where they meet. A Rect holds two
    // corners and a Region a corner and a size, hence the subtractions.
    if (areas)
        for (const analysis::Rect& r : shownAnalysis_->ignorePixels)
            drawFrame(pane, RegionInPane({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}, view, zoom, height), 1, kIgnoreColour,
                      4);
    // The current region is left out here and drawn last, on top of its neighbours. With no
    // current region the comparison with the empty optional is true for each k, so all get the
    // thin frame.
    for (size_t k = 0; k < regions_.size(); ++k)
        if (k != currentRegion_)
            drawFrame(pane, RegionInPane(regions_[k], view, zoom, height), 1, kRegionColour, 0);
    if (currentRegion_ && *currentRegion_ < regions_.size())
        drawFrame(pane, RegionInPane(regions_[*currentRegion_], view, zoom, height), 2, kCurrentColour, 0);
    // The frames were written straight into the pane's pixels, so the repaint has to be asked for.
    Pix[index]->update();
}

// ---- ignore areas

void frmPixViewer::SetIgnoreAreaMode(bool on) {
    ignoreAreaMode_ = on;
    // Keeps the button in step when the mode is changed from code and not by a click on it.
    ViewToolbar->SetButtonValue(kButtonIgnoreArea, on ? 1 : 0);
    if (on) {
        // Both modes work on a band dragged over a pane, so they must not be on together.
        SetZoomAreaMode(false);
        statusBar()->showMessage(q(Text(ViewerText::IgnoreAreaHint)), 10000);
    }
}

// Turns the dragged band into a stored ignore area and returns true once it is saved and applied.
// Each false comes before the options are loaded, so a refused band leaves them untouched.
bool frmPixViewer::addIgnoreArea(int16_t index) {
    const BitmapRef& shown = bmpPane[index];
    if (!shown || !shown->isLoaded())
        return false;
    // Corners at 10 and 12 are 2 apart and count as a click; 10 and 13 make an area. One short
    // direction is enough to refuse the band.
    if (std::abs(modZoom::ZoomX2 - modZoom::ZoomX1) < kMinAreaBandPx ||
        std::abs(modZoom::ZoomY2 - modZoom::ZoomY1) < kMinAreaBandPx)
        return false;
    const auto box = BandToBitmapBox(modZoom::ZoomX1, modZoom::ZoomY1, modZoom::ZoomX2, modZoom::ZoomY2,
                                     {ULX, ULY, SrcWidth, SrcHeight}, ZoomFactor, shown->Width(), shown->Height());
    if (!box)
        return false;
    // Without a known sheet the picture's pixel size serves as the sheet.
    const SheetSize sheet = sheetExtent_ ? SheetSize{sheetExtent_->width, sheetExtent_->height}
                                         : SheetSize{double(shown->Width()), double(shown->Height())};
    ComparisonOptions options = LoadComparisonOptions();
    // Kept as shares of the sheet, so the area still fits when the drawings are rendered at
    // another resolution.
    options.ignore.push_back(BitmapBoxToSheetPercent(*box, shown->Width(), shown->Height(), sheet));
    SaveComparisonOptions(options);
    // Reads the options back from the store, so the save has to come first.
    ComparisonOptionsChanged();
    return true;
}

} // namespace viewer
