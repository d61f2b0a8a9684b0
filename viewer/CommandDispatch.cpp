// Which command each toolbar button and menu item starts.

#include "frmPixViewer.h"

#include "frmViewOptions.h"

#include "platform/system/ErrorGuard.h"

#include <algorithm>

namespace viewer {

namespace {

// Event handlers are the edge between Qt and the designed code: an error no command
// takes ends the handler here, so it never unwinds through Qt.
using sys::guarded;

} // namespace

void frmPixViewer::ViewToolbar_ButtonClick(int index) {
    switch (index) {
    case kButtonOpenResults:
        OpenResults();
        break;
    case kButtonSaveResults:
        SaveResults("");
        break;
    case kButtonZoomToFit:
        ZoomToFit();
        break;
    case kButtonZoomArea:
        ToggleZoomArea();
        break;
    case kButtonCompare:
        RunUserCompare(false);
        break;
    case kButtonCompareDetached:
        RunUserCompare(true);
        break;
    case kButtonPreviousChange:
        previousChange();
        break;
    case kButtonNextChange:
        nextChange();
        break;
    case kButtonIgnoreArea:
        SetIgnoreAreaMode(ViewToolbar->ButtonValue(kButtonIgnoreArea) == 1);
        break;
    default:
        break; // the separators and the hidden print button start nothing
    }
}

void frmPixViewer::mnuViewOptions_Click() {
    // Dialogs closed since are let go; the open ones stay, each with its own slider.
    std::erase_if(openOptions_, [](const std::shared_ptr<controls::Form>& f) { return !f->IsLoaded(); });
    // One dialog at a time: choosing Options again brings the open one to the front.
    if (frmOptions && frmOptions->IsLoaded()) {
        frmOptions->raise();
        frmOptions->activateWindow();
        return;
    }
    auto dialog = std::make_shared<frmViewOptions>();
    // The options apply to the shown comparison at once; the resolution waits for the
    // next one.
    connect(dialog.get(), &frmViewOptions::optionsSaved, this,
            [this] { guarded([this] { ComparisonOptionsChanged(); }); });
    frmOptions = dialog;
    openOptions_.push_back(dialog);
    dialog->Load();
}

void frmPixViewer::connectCommands() {
    using controls::MenuItem;
    const auto on = [this](MenuItem* item, auto command) {
        connect(item, &MenuItem::Click, this, [this, command] { guarded([this, command] { (this->*command)(); }); });
    };
    connect(ViewToolbar, &controls::Toolbar::ButtonClick, this,
            [this](int index) { guarded([this, index] { ViewToolbar_ButtonClick(index); }); });
    on(mnuOpen, &frmPixViewer::OpenResults);
    on(mnuOriginalDraw, &frmPixViewer::cmdBrowserDraw1_Click);
    on(mnuRevisedDraw, &frmPixViewer::cmdBrowserDraw2_Click);
    connect(mnuCompare, &MenuItem::Click, this, [this] { guarded([this] { RunUserCompare(false); }); });
    connect(mnuCompareDet, &MenuItem::Click, this, [this] { guarded([this] { RunUserCompare(true); }); });
    connect(mnuSaveResults, &MenuItem::Click, this, [this] { guarded([this] { SaveResults(""); }); });
    on(mnuZoomOriginal, &frmPixViewer::ZoomToFit);
    on(mnuZoomArea, &frmPixViewer::mnuZoomArea_Click);
    on(mnuViewOptions, &frmPixViewer::mnuViewOptions_Click);
    on(mnuSwapDrawings, &frmPixViewer::SwapDrawings);
    connect(mnuExit, &MenuItem::Click, this, [this] { guarded([this] { close(); }); });
    on(mnuZoomIn, &frmPixViewer::ZoomIn);
    on(mnuZoomOut, &frmPixViewer::ZoomOut);
    on(mnuActualSize, &frmPixViewer::ZoomActualSize);
    connect(mnuUnderlay, &MenuItem::Click, this, [this] { guarded([this] { SetUnderlay(!underlay_); }); });

    connect(cmdBrowserDraw1, &controls::CommandButton::Click, this,
            [this] { guarded([this] { cmdBrowserDraw1_Click(); }); });
    connect(cmdBrowserDraw2, &controls::CommandButton::Click, this,
            [this] { guarded([this] { cmdBrowserDraw2_Click(); }); });
    connect(txtDraw1Disp, &QLineEdit::textChanged, this, [this] { guarded([this] { txtDraw1Disp_Change(); }); });
    connect(txtDraw2Disp, &QLineEdit::textChanged, this, [this] { guarded([this] { txtDraw2Disp_Change(); }); });

    for (int16_t i = 0; i < 3; ++i) {
        controls::PictureBox* pane = Pix[i];
        // A pan (the middle button, or Space and the left one) takes the mouse from the
        // designed handlers while it lasts.
        connect(pane, &controls::PictureBox::MouseDown, this, [this, i](int button, int shift, double x, double y) {
            guarded([&] {
                if (!startPan(i, button, x, y))
                    Pix_MouseDown(i, button, shift, x, y);
            });
        });
        connect(pane, &controls::PictureBox::MouseMove, this, [this, i](int button, int shift, double x, double y) {
            guarded([&] { showPointer(i, x, y); });
            guarded([&] {
                if (!panTo(i, x, y))
                    Pix_MouseMove(i, button, shift, x, y);
            });
        });
        connect(pane, &controls::PictureBox::MouseUp, this, [this, i](int button, int shift, double x, double y) {
            guarded([&] {
                if (!endPan(i))
                    Pix_MouseUp(i, button, shift, x, y);
            });
        });
        connect(VScroll2[i], &controls::ScrollBar::Change, this, [this, i] { guarded([&] { VScroll2_Change(i); }); });
        connect(HScroll2[i], &controls::ScrollBar::Change, this, [this, i] { guarded([&] { HScroll2_Change(i); }); });
        connect(VScroll2[i], &controls::ScrollBar::Scroll, this, [this, i] { guarded([&] { VScroll2_Scroll(i); }); });
        connect(HScroll2[i], &controls::ScrollBar::Scroll, this, [this, i] { guarded([&] { HScroll2_Scroll(i); }); });
    }
}

} // namespace viewer
