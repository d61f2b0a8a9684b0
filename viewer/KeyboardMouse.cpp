// The keyboard and the mouse as users of image viewers expect them: window-wide
// shortcuts shown in the menus, scrolling by keys and by the wheel, zooming with Ctrl
// and the wheel, and panning with the middle button or Space. Scrolling goes through
// pane 0's scroll bars, whose Change events move every shown pane as a user's click
// on a bar does.

#include "frmPixViewer.h"

#include "ViewMath.h"
#include "ZoomMath.h"

#include "platform/system/ErrorGuard.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

constexpr int kMiddleButton = 4;
constexpr int kCtrl = 2;
constexpr int kShift = 1;
// One notch of a wheel turns 120 eighths of a degree and scrolls three arrow steps,
// as a text view scrolls three lines.
constexpr int kNotch = 120;
constexpr int kStepsPerNotch = 3;

// Event handlers are the edge between Qt and the designed code: an error ends the
// handler here, so it never unwinds through Qt.
using sys::guarded;

QKeySequence key(QKeyCombination code) {
    return {code};
}

} // namespace

void frmPixViewer::createKeyboardLayer() {
    mnuOpen->SetShortcuts({QKeySequence::Open});
    mnuSaveResults->SetShortcuts({QKeySequence::Save});
    mnuCompare->SetShortcuts({key(Qt::CTRL | Qt::Key_R), key(Qt::Key_F5)});
    mnuZoomOriginal->SetShortcuts({key(Qt::Key_F), key(Qt::CTRL | Qt::Key_0)});
    mnuZoomArea->SetShortcuts({key(Qt::Key_Z)});
    mnuZoomIn->SetShortcuts(
        {key(Qt::Key_Plus), key(Qt::Key_Equal), key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)});
    mnuZoomOut->SetShortcuts({key(Qt::Key_Minus), key(Qt::CTRL | Qt::Key_Minus)});
    mnuActualSize->SetShortcuts({key(Qt::CTRL | Qt::Key_1)});
    mnuUnderlay->SetShortcuts({key(Qt::Key_U)});
    mnuExit->SetShortcuts({key(Qt::CTRL | Qt::Key_Q)});

    // Keys without a menu item belong to the window itself.
    const auto windowKey = [this](const QString& name, const QList<QKeySequence>& keys, auto command) {
        auto* action = new QAction(name, this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command] { guarded([this, command] { command(*this); }); });
        addAction(action);
        return action;
    };
    actNextChange =
        windowKey(QStringLiteral("actNextChange"), {key(Qt::Key_N)}, [](frmPixViewer& w) { w.nextChange(); });
    actPreviousChange =
        windowKey(QStringLiteral("actPreviousChange"), {key(Qt::Key_P)}, [](frmPixViewer& w) { w.previousChange(); });
    windowKey(QStringLiteral("actPreviousPair"), {key(Qt::CTRL | Qt::Key_PageUp)},
              [](frmPixViewer& w) { w.stepRunSet(false); });
    windowKey(QStringLiteral("actNextPair"), {key(Qt::CTRL | Qt::Key_PageDown)},
              [](frmPixViewer& w) { w.stepRunSet(true); });
    const auto step = [](const controls::ScrollBar& bar) { return ArrowStep(bar.LargeChange(), bar.SmallChange()); };
    windowKey(QStringLiteral("actScrollUp"), {key(Qt::Key_Up)},
              [step](frmPixViewer& w) { w.scrollBy(Qt::Vertical, -step(*w.VScroll2[0])); });
    windowKey(QStringLiteral("actScrollDown"), {key(Qt::Key_Down)},
              [step](frmPixViewer& w) { w.scrollBy(Qt::Vertical, step(*w.VScroll2[0])); });
    windowKey(QStringLiteral("actScrollLeft"), {key(Qt::Key_Left)},
              [step](frmPixViewer& w) { w.scrollBy(Qt::Horizontal, -step(*w.HScroll2[0])); });
    windowKey(QStringLiteral("actScrollRight"), {key(Qt::Key_Right)},
              [step](frmPixViewer& w) { w.scrollBy(Qt::Horizontal, step(*w.HScroll2[0])); });
    windowKey(QStringLiteral("actPageUp"), {key(Qt::Key_PageUp)},
              [](frmPixViewer& w) { w.scrollBy(Qt::Vertical, -w.VScroll2[0]->LargeChange()); });
    windowKey(QStringLiteral("actPageDown"), {key(Qt::Key_PageDown)},
              [](frmPixViewer& w) { w.scrollBy(Qt::Vertical, w.VScroll2[0]->LargeChange()); });
    windowKey(QStringLiteral("actHome"), {key(Qt::Key_Home)}, [](frmPixViewer& w) {
        w.scrollTo(Qt::Vertical, 0);
        w.scrollTo(Qt::Horizontal, 0);
    });
    windowKey(QStringLiteral("actEnd"), {key(Qt::Key_End)},
              [](frmPixViewer& w) { w.scrollTo(Qt::Vertical, w.VScroll2[0]->Max()); });

    // Tab reaches the panes, and a pane with the focus shows it.
    for (int16_t i = 0; i < 3; ++i) {
        Pix[i]->setFocusPolicy(Qt::StrongFocus);
        Pix[i]->SetFocusFrame(true);
        connect(Pix[i], &controls::PictureBox::MouseWheel, this,
                [this, i](int dx, int dy, int shift, double x, double y) {
                    guarded([&] { onPaneWheel(i, dx, dy, shift, x, y); });
                });
        connect(Pix[i], &controls::PictureBox::KeyDown, this,
                [this, i](int code, int, bool repeat) { guarded([&] { onPaneKey(i, code, true, repeat); }); });
        connect(Pix[i], &controls::PictureBox::KeyUp, this,
                [this, i](int code, int, bool repeat) { guarded([&] { onPaneKey(i, code, false, repeat); }); });
    }
    // Space is held for a pan only while a pane has the focus: a release that goes to
    // another widget must not leave the next drag panning.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (std::find(Pix.begin(), Pix.end(), old) != Pix.end() && spaceHeld_)
            guarded([this] { onPaneKey(0, Qt::Key_Space, false, false); });
    });
    setAcceptDrops(true);
    // A drop on a path box means the window's drop, not typing a file's address.
    txtDraw1Disp->setAcceptDrops(false);
    txtDraw2Disp->setAcceptDrops(false);
}

// ---- scrolling

void frmPixViewer::scrollBy(Qt::Orientation orientation, int32_t delta) {
    controls::ScrollBar* bar = orientation == Qt::Vertical ? VScroll2[0] : HScroll2[0];
    scrollTo(orientation, bar->Value() + delta);
}

void frmPixViewer::scrollTo(Qt::Orientation orientation, int32_t value) {
    controls::ScrollBar* bar = orientation == Qt::Vertical ? VScroll2[0] : HScroll2[0];
    if (!bmpPane[0] || !bar->Visible())
        return;
    bar->SetValue(ClampScroll(std::clamp<int32_t>(value, bar->Min(), bar->Max())));
}

void frmPixViewer::onPaneWheel(int16_t index, int deltaX, int deltaY, int shift, double x, double y) {
    if (shift & kCtrl) {
        // A touchpad reports small parts of a notch: they add up to whole steps.
        wheelRemainder_ += deltaY != 0 ? deltaY : deltaX;
        const int steps = wheelRemainder_ / kNotch;
        wheelRemainder_ %= kNotch;
        if (steps != 0)
            zoomBySteps(steps, index, x, y);
        return;
    }
    int along = deltaY, across = deltaX;
    if (shift & kShift) {
        across = deltaY != 0 ? deltaY : deltaX;
        along = 0;
    }
    const auto amount = [](int delta, const controls::ScrollBar& bar) {
        return static_cast<int32_t>(
            std::lround(-double(delta) * kStepsPerNotch * ArrowStep(bar.LargeChange(), bar.SmallChange()) / kNotch));
    };
    if (along != 0)
        scrollBy(Qt::Vertical, amount(along, *VScroll2[0]));
    if (across != 0)
        scrollBy(Qt::Horizontal, amount(across, *HScroll2[0]));
}

// ---- panning: the middle button, or the left one while Space is held

void frmPixViewer::onPaneKey(int16_t /*index*/, int key, bool down, bool autoRepeat) {
    if (key != Qt::Key_Space || autoRepeat)
        return;
    spaceHeld_ = down;
    for (controls::PictureBox* pane : Pix) {
        if (down)
            pane->setCursor(Qt::OpenHandCursor);
        else if (!pan_)
            pane->unsetCursor();
    }
}

bool frmPixViewer::startPan(int16_t index, int button, double x, double y) {
    if (!(button == kMiddleButton || (button == kLeftButton && spaceHeld_)))
        return false;
    pan_ = Pan{index, x, y, HScroll2[index]->Value(), VScroll2[index]->Value()};
    Pix[index]->setCursor(Qt::ClosedHandCursor);
    return true;
}

bool frmPixViewer::panTo(int16_t index, double x, double y) {
    if (!pan_)
        return false;
    if (pan_->pane != index || !bmpPane[index] || !VScroll2[index]->Visible() || !(ZoomFactor > 0))
        return true;
    const ScrollValues to = PanScroll({pan_->h, pan_->v}, x - pan_->x, y - pan_->y, ZoomFactor);
    // Each bar's Change event moves every shown pane.
    HScroll2[index]->SetValue(ClampScroll(std::clamp<int32_t>(to.h, HScroll2[index]->Min(), HScroll2[index]->Max())));
    VScroll2[index]->SetValue(ClampScroll(std::clamp<int32_t>(to.v, VScroll2[index]->Min(), VScroll2[index]->Max())));
    return true;
}

bool frmPixViewer::endPan(int16_t index) {
    if (!pan_)
        return false;
    pan_.reset();
    if (spaceHeld_)
        Pix[index]->setCursor(Qt::OpenHandCursor);
    else
        Pix[index]->unsetCursor();
    return true;
}

// ---- change regions

} // namespace viewer
