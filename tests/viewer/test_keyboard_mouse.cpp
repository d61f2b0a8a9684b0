// The keyboard and the mouse, driven as a user drives them: QTest keys and wheel and
// mouse events on a shown window. Each shortcut starts the command of its menu item;
// the scroll keys, the wheel and a pan move every pane through the scroll bars.

#include "CommandFixture.h"

#include "viewer/ViewMath.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ZoomMath.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace {

using testsupport::CommandTest;
using testsupport::rgb;

// Big enough that a zoom leaves most of it outside the pane.
constexpr int kW = 800, kH = 600;

// Red rises with the column and green with the row, so the picture differs across both axes. The
// largest x, 799, gives 799 * 255 / 800 = 254, which still fits a byte.
uint32_t colourAt(int x, int y) {
    return rgb(static_cast<uint8_t>(x * 255 / kW), static_cast<uint8_t>(y * 255 / kH), 128);
}

// Gives the tests a shown window with a known picture, and helpers that send wheel and mouse
// events straight to a widget. Zoom and position are read from the window's own fields, which all
// panes share.
class InputTest : public CommandTest {
protected:
    // A window on the screen (offscreen), active, with the same picture as both
    // drawings and as the difference image, pane 0 focused.
    viewer::frmPixViewer& shown() {
        viewer::frmPixViewer& w = load();
        const std::string path = files.file("d.bmp");
        testsupport::writeFile(path, testsupport::makeBmp(kW, kH, colourAt));
        w.bmpDraw1 = std::make_shared<engine::clsBitmap>();
        w.bmpDraw2 = std::make_shared<engine::clsBitmap>();
        w.bmpCompare = std::make_shared<engine::clsBitmap>();
        EXPECT_TRUE(w.bmpDraw1->SetBitmap2(path));
        EXPECT_TRUE(w.bmpDraw2->SetBitmap2(path));
        EXPECT_TRUE(w.bmpCompare->SetBitmap2(path));
        // Pane 1 shows drawing 1, panes 0 and 2 share drawing 2. All bitmaps come from one file,
        // so the panes have equal sizes to scroll over.
        w.bmpPane = {w.bmpDraw2, w.bmpDraw1, w.bmpDraw2};
        // ViewNumber is the index of the last pane, hence the inclusive bound.
        for (int16_t i = 0; i <= w.ViewNumber; ++i)
            w.DisplayPane(w.bmpPane[i], i);
        w.Show();
        // Also under a real X server without a window manager, which gives no window
        // the focus by itself.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // Single-key shortcuts such as F and Z count as typing in a path box, so a pane must have
        // the focus before a test sends keys.
        w.Pix[0]->setFocus();
        // Must come after the window is shown and before a test zooms: fitted() reads this value
        // back as the base for every expected zoom factor.
        w.setProperty("fitZoom", w.ZoomFactor);
        return w;
    }

    // Takes two steps, not one, so that a single step out afterwards still leaves the view zoomed.
    static void zoomInOnce(viewer::frmPixViewer& w) { w.zoomBySteps(2, 0, 100, 100); }
    // The scroll bars show only while part of the bitmap lies outside the view, so the bar of pane
    // 0 tells whether the window is zoomed.
    static bool zoomed(const viewer::frmPixViewer& w) { return w.VScroll2[0]->Visible(); }
    // A copy of the source rectangle, so a test can keep it and compare it with the one after an
    // action.
    static viewer::ViewRect view(const viewer::frmPixViewer& w) { return {w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}; }
    // The zoom factor of the whole bitmap fitted, as the window's last fit reported it.
    static double fitted(const viewer::frmPixViewer& w) { return w.property("fitZoom").toDouble(); }
    // The whole bitmap in view (a resize at the fit may leave the rectangle a pixel
    // larger than the bitmap, as the resize arithmetic rounds).
    static bool wholeInView(const viewer::frmPixViewer& w) {
        // Each edge is checked on its own, because the width alone is not enough: a left edge of 0
        // with 801 columns passes, a left edge of 1 with 799 columns fails.
        return w.ULX <= 0 && w.ULY <= 0 && w.ULX + w.SrcWidth >= kW && w.ULY + w.SrcHeight >= kH;
    }

    static void wheel(QWidget* target, QPoint at, int dy, Qt::KeyboardModifiers mods = {}) {
        // The movement goes in as the angle delta, where 120 is one notch and a negative value
        // turns the wheel towards the user; the pixel delta stays empty. sendEvent returns after
        // the event is handled, so a test can check the result at once.
        QWheelEvent e(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    static void mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
                      Qt::KeyboardModifiers mods = {}) {
        // Qt wants the button that changed and, separately, the buttons down after the event. A
        // move therefore has no changed button, and a release no longer lists its button as held.
        QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, mods);
        QApplication::sendEvent(target, &e);
    }
    // Moves in two parts, from (200, 200) to (120, 140) by way of (160, 170), so that a handler
    // has to get the total right over more than one move.
    static void dragWith(QWidget* target, Qt::MouseButton button, QPoint from, QPoint to,
                         Qt::KeyboardModifiers mods = {}) {
        mouse(target, QEvent::MouseButtonPress, button, button, from, mods);
        mouse(target, QEvent::MouseMove, Qt::NoButton, button, (from + to) / 2, mods);
        mouse(target, QEvent::MouseMove, Qt::NoButton, button, to, mods);
        mouse(target, QEvent::MouseButtonRelease, button, Qt::NoButton, to, mods);
    }
};

// One table: a key, where the window starts from, and what the key must have done.
TEST_F(InputTest, EveryShortcutStartsItsCommandFromAPaneWithTheFocus) {
    using W = viewer::frmPixViewer;
    using Requests = std::vector<ui::DialogRequest>;
    struct Case {
        const char* what;
        QKeyCombination key;
        // Runs before the key is sent and brings the window into the state the key is to change.
        std::function<void(W&)> before;
        // Gets the dialog requests made since the key was sent, besides the window.
        std::function<void(W&, const Requests&)> check;
    };
    const auto none = [](W&) {};
    const auto asked = [](ui::DialogKind kind) {
        return [kind](W&, const Requests& t) {
            // ASSERT leaves only this lambda, which is enough to keep t[0] from being read when no
            // dialog was asked for.
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(t[0].kind, kind);
        };
    };
    // The compare command is recognised by its message: in this window it asks for exactly one
    // dialog, with this text.
    const auto saysNoDrawings = [](W&, const Requests& t) {
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, QStringLiteral("msg38 no drawings"));
    };
    // Holds only for a key pressed at the fit, since the expected factor is the fitted one times a
    // single step.
    const auto zoomsInByOneStep = [](W& w, const Requests&) {
        EXPECT_NEAR(w.ZoomFactor, fitted(w) * viewer::kZoomStep, 1e-9);
        EXPECT_TRUE(zoomed(w));
    };
    const auto showsWhole = [](W& w, const Requests&) {
        EXPECT_FALSE(zoomed(w));
        EXPECT_TRUE(wholeInView(w));
    };
    // The mode shows in three places, the flag, the menu tick and toolbar button 6, and they must
    // agree. The result is itself a check, so a case can use it directly or call it with (w, t).
    const auto modeOn = [](bool on) {
        return [on](W& w, const Requests&) {
            EXPECT_EQ(w.ZoomAreaMode, on);
            EXPECT_EQ(w.mnuZoomArea->Checked(), on);
            EXPECT_EQ(w.ViewToolbar->ButtonValue(6), on ? 1 : 0);
        };
    };
    // Sets both things that F has to undo, the zoom and the mode.
    const auto zoomedAndModeOn = [](W& w) {
        zoomInOnce(w);
        w.SetZoomAreaMode(1);
    };
    // The vertical bar counts rows down from the top: value 0 is the top of the bitmap.
    const auto rowsDown = [](std::function<int(W&)> expected) {
        // The expected value is a function because it depends on the pane size, which is known
        // only once the window is up. It is worked out after the key.
        return [expected](W& w, const Requests&) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(w.VScroll2[i]->Value(), expected(w)) << "pane " << i << " follows";
            // ULY counts from the bottom of the bitmap, the bar from the top. With ULY 300 and 200
            // rows in view, the top row is 600 - 300 - 200 = 100.
            EXPECT_EQ(kH - w.ULY - w.SrcHeight, expected(w));
        };
    };
    const auto arrow = [](const controls::ScrollBar& bar) {
        return viewer::ArrowStep(bar.LargeChange(), bar.SmallChange());
    };
    // Zooms before it scrolls, since at the fit there is nothing to scroll. Starting at 100 on
    // both axes leaves room to move either way.
    const auto middle = [](W& w) {
        zoomInOnce(w);
        w.scrollTo(Qt::Vertical, 100);
        w.scrollTo(Qt::Horizontal, 100);
    };

    // The paging cases meet the ends of the range: PgDn moves by the height of the view but stops
    // at the bar's Max, and PgUp from row 100 would pass the top, so it ends at 0.
    const Case cases[] = {
        {"Ctrl+O opens results", Qt::CTRL | Qt::Key_O, none, asked(ui::DialogKind::OpenFile)},
        {"Ctrl+S saves results", Qt::CTRL | Qt::Key_S, none, asked(ui::DialogKind::SaveFile)},
        {"Ctrl+R compares", Qt::CTRL | Qt::Key_R, none, saysNoDrawings},
        {"F5 compares", QKeyCombination(Qt::Key_F5), none, saysNoDrawings},
        {"F zooms to fit", QKeyCombination(Qt::Key_F), zoomedAndModeOn,
         [showsWhole, modeOn](W& w, const Requests& t) {
             showsWhole(w, t);
             // F leaves zoom-to-area mode as well as the zoom.
             modeOn(false)(w, t);
         }},
        {"Ctrl+0 zooms to fit", Qt::CTRL | Qt::Key_0, zoomedAndModeOn, showsWhole},
        {"+ zooms in", QKeyCombination(Qt::Key_Plus), none, zoomsInByOneStep},
        {"= zooms in", QKeyCombination(Qt::Key_Equal), none, zoomsInByOneStep},
        {"keypad + zooms in", Qt::KeypadModifier | Qt::Key_Plus, none, zoomsInByOneStep},
        {"Ctrl++ zooms in", Qt::CTRL | Qt::Key_Plus, none, zoomsInByOneStep},
        {"- zooms out", QKeyCombination(Qt::Key_Minus), [](W& w) { w.zoomBySteps(2, 0, 100, 100); },
         [](W& w, const Requests&) { EXPECT_NEAR(w.ZoomFactor, fitted(w) * viewer::kZoomStep, 1e-9); }},
        {"keypad - zooms out as far as the fit", Qt::KeypadModifier | Qt::Key_Minus,
         [](W& w) { w.zoomBySteps(1, 0, 100, 100); }, showsWhole},
        {"- at the fit stays at the fit", QKeyCombination(Qt::Key_Minus), none, showsWhole},
        {"Ctrl+1 shows one bitmap pixel per pane pixel", Qt::CTRL | Qt::Key_1, none,
         [](W& w, const Requests&) {
             // The factor is compared exactly, as this command sets it rather than reaching it by
             // steps. The width below may differ by one column.
             EXPECT_EQ(w.ZoomFactor, 1);
             EXPECT_TRUE(zoomed(w));
             EXPECT_NEAR(w.SrcWidth, w.Pix[0]->width(), 1) << "as many columns as the pane has";
         }},
        {"Z switches zoom-to-area mode on", QKeyCombination(Qt::Key_Z), none, modeOn(true)},
        {"Z switches it off again", QKeyCombination(Qt::Key_Z), [](W& w) { w.SetZoomAreaMode(1); }, modeOn(false)},
        {"U lays drawing 1 beneath the changes", QKeyCombination(Qt::Key_U), none,
         [](W& w, const Requests&) {
             EXPECT_TRUE(w.Underlay());
             EXPECT_TRUE(w.mnuUnderlay->Checked());
         }},
        {"Ctrl+Q closes the window", Qt::CTRL | Qt::Key_Q, none,
         [](W& w, const Requests&) { EXPECT_FALSE(w.IsLoaded()); }},
        {"Down scrolls down by an arrow step", QKeyCombination(Qt::Key_Down), middle,
         rowsDown([arrow](W& w) { return 100 + arrow(*w.VScroll2[0]); })},
        {"Up scrolls up", QKeyCombination(Qt::Key_Up), middle,
         rowsDown([arrow](W& w) { return 100 - arrow(*w.VScroll2[0]); })},
        {"PgDn scrolls a view down", QKeyCombination(Qt::Key_PageDown), middle,
         rowsDown([](W& w) { return std::min(100 + w.SrcHeight, int(w.VScroll2[0]->Max())); })},
        {"PgUp scrolls a view up", QKeyCombination(Qt::Key_PageUp), middle, rowsDown([](W&) { return 0; })},
        {"End goes to the bottom", QKeyCombination(Qt::Key_End), middle,
         rowsDown([](W& w) { return kH - w.SrcHeight; })},
        {"Home goes to the top left", QKeyCombination(Qt::Key_Home), middle,
         [](W& w, const Requests&) {
             // Read from pane 2 although the key goes to pane 0, so the case also shows that the
             // panes move together. Home resets both axes.
             EXPECT_EQ(w.VScroll2[2]->Value(), 0);
             EXPECT_EQ(w.HScroll2[2]->Value(), 0);
             EXPECT_EQ(w.ULX, 0);
         }},
        {"Right scrolls right", QKeyCombination(Qt::Key_Right), middle,
         [arrow](W& w, const Requests&) {
             // Columns need no conversion: ULX and the horizontal bar both count from the left.
             EXPECT_EQ(w.ULX, 100 + arrow(*w.HScroll2[0]));
             EXPECT_EQ(w.HScroll2[1]->Value(), w.ULX);
         }},
        {"Left scrolls left", QKeyCombination(Qt::Key_Left), middle,
         [arrow](W& w, const Requests&) { EXPECT_EQ(w.ULX, 100 - arrow(*w.HScroll2[0])); }},
        {"Down with the whole bitmap in view moves nothing", QKeyCombination(Qt::Key_Down), none, showsWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new window, so no zoom, mode or underlay carries over from the one
        // before.
        viewer::frmPixViewer& w = shown();
        c.before(w);
        // Drops whatever the setup may have asked for, so the check counts only what the key
        // caused.
        requests.clear();
        QTest::keyClick(w.Pix[0], c.key.key(), c.key.keyboardModifiers());
        c.check(w, requests);
        // w refers to this window and must not be used after this; the next round calls shown()
        // again.
        window.reset();
    }
}

TEST_F(InputTest, ShortcutsAreShownInTheMenusAndTypingInAPathBoxIsTyping) {
    viewer::frmPixViewer& w = shown();
    // Open uses the platform's own first binding, and value(0) gives an empty sequence where the
    // platform has none. The other three are fixed.
    EXPECT_EQ(w.mnuOpen->action()->shortcut(), QKeySequence::keyBindings(QKeySequence::Open).value(0));
    EXPECT_EQ(w.mnuZoomOriginal->action()->shortcut(), QKeySequence(Qt::Key_F));
    EXPECT_EQ(w.mnuCompare->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(w.mnuExit->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    w.txtDraw1Disp->setFocus();
    // In a pane each of these characters is a shortcut: fit, zoom-to-area mode, zoom in and
    // underlay. With the focus in the box they must arrive as text.
    QTest::keyClicks(w.txtDraw1Disp, "fz+u");
    EXPECT_EQ(w.txtDraw1Disp->Text(), QStringLiteral("fz+u"));
    EXPECT_FALSE(w.ZoomAreaMode);
    EXPECT_FALSE(w.Underlay());
    EXPECT_FALSE(zoomed(w));
    // Ctrl and F5 keys are the window's even there.
    QTest::keyClick(w.txtDraw1Disp, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_TRUE(zoomed(w));

    // N and P are the change regions' keys; with none known they leave the view alone.
    QSignalSpy next(w.actNextChange, &QAction::triggered), previous(w.actPreviousChange, &QAction::triggered);
    const viewer::ViewRect before = view(w);
    // Back to the pane, because the path box would take N and P as text.
    w.Pix[0]->setFocus();
    QTest::keyClick(w.Pix[0], Qt::Key_N);
    QTest::keyClick(w.Pix[0], Qt::Key_P);
    // The counts prove that the keys reached their actions, so the unchanged view below is not due
    // to a lost key.
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(view(w), before);
}

TEST_F(InputTest, TabReachesThePanes) {
    viewer::frmPixViewer& w = shown();
    w.txtDraw1Disp->setFocus();
    bool reached = false;
    // The limit of 12 ends the loop if the focus never gets to the pane.
    for (int i = 0; i < 12 && !reached; ++i) {
        // Tab goes to whichever widget has the focus at that moment, so each round carries on from
        // the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == w.Pix[0];
    }
    EXPECT_TRUE(reached);
}

TEST_F(InputTest, TheWheelScrollsAndWithCtrlZoomsAroundThePointer) {
    viewer::frmPixViewer& w = shown();
    // Not zoomed: there is nothing to scroll.
    wheel(w.Pix[0], {50, 50}, -120);
    EXPECT_FALSE(zoomed(w));

    // Ctrl and a notch up: one step in, the bitmap pixel under the pointer stays.
    const QPoint at(300, 90);
    // Reads the view anew at each call, so the same pane point can be looked up before and after
    // the zoom. The result may be empty, hence the ASSERTs before it is used.
    const auto under = [&] { return viewer::PixelUnderPanePoint(view(w), w.ZoomFactor, at.x(), at.y(), kW, kH); };
    const auto before = under();
    ASSERT_TRUE(before);
    wheel(w.Pix[0], at, 120, Qt::ControlModifier);
    EXPECT_NEAR(w.ZoomFactor, fitted(w) * viewer::kZoomStep, 1e-9);
    const auto after = under();
    ASSERT_TRUE(after);
    // One pixel of tolerance, because the source rectangle is kept in whole pixels.
    EXPECT_NEAR(after->column, before->column, 1);
    EXPECT_NEAR(after->row, before->row, 1);
    // Half notches add up to a step.
    const double z = w.ZoomFactor;
    wheel(w.Pix[0], at, 60, Qt::ControlModifier);
    // Exact on purpose: half a notch must leave the zoom untouched until the second half completes
    // the step.
    EXPECT_EQ(w.ZoomFactor, z);
    wheel(w.Pix[0], at, 60, Qt::ControlModifier);
    EXPECT_NEAR(w.ZoomFactor, z * viewer::kZoomStep, 1e-3);

    // A notch down scrolls three arrow steps down; with Shift, to the right.
    w.scrollTo(Qt::Vertical, 20);
    w.scrollTo(Qt::Horizontal, 20);
    // Taken after the zooming, because the step follows from the bar's LargeChange and SmallChange
    // at this zoom.
    const int step = viewer::ArrowStep(w.VScroll2[0]->LargeChange(), w.VScroll2[0]->SmallChange());
    const int v = w.VScroll2[0]->Value(), h = w.HScroll2[0]->Value();
    // Sent to pane 1 and read from panes 0 and 2, so it shows that the wheel over one pane moves
    // the others.
    wheel(w.Pix[1], {20, 20}, -120);
    EXPECT_EQ(w.VScroll2[0]->Value(), v + 3 * step);
    EXPECT_EQ(w.VScroll2[2]->Value(), v + 3 * step);
    const int hStep = viewer::ArrowStep(w.HScroll2[0]->LargeChange(), w.HScroll2[0]->SmallChange());
    // Shift turns the same vertical wheel movement into a horizontal one.
    wheel(w.Pix[2], {20, 20}, -120, Qt::ShiftModifier);
    EXPECT_EQ(w.HScroll2[0]->Value(), h + 3 * hStep);
    EXPECT_EQ(w.ULX, h + 3 * hStep);
}

TEST_F(InputTest, MiddleDragAndSpaceDragPanEveryPane) {
    for (const bool space : {false, true}) {
        SCOPED_TRACE(space ? "Space and the left button" : "the middle button");
        viewer::frmPixViewer& w = shown();
        zoomInOnce(w);
        w.scrollTo(Qt::Vertical, 150);
        w.scrollTo(Qt::Horizontal, 150);
        const viewer::ViewRect before = view(w);
        const double z = w.ZoomFactor;
        if (space)
            QTest::keyPress(w.Pix[1], Qt::Key_Space);
        // The picture follows the pointer: dragging left and up shows what lies right
        // and below.
        dragWith(w.Pix[1], space ? Qt::LeftButton : Qt::MiddleButton, {200, 200}, {120, 140});
        // Released on the same pane that got the press, after the drag has ended.
        if (space)
            QTest::keyRelease(w.Pix[1], Qt::Key_Space);
        EXPECT_EQ(w.ZoomFactor, z) << "a pan never zooms";
        // The drag is 80 pane pixels to the left; divided by the zoom it becomes bitmap columns,
        // 40 of them at a zoom of 2.
        EXPECT_EQ(w.ULX, before.ulx + std::lround(80 / z));
        // Both sides are turned into rows from the top, so dragging up by 60 pane pixels raises
        // the value.
        EXPECT_EQ(kH - w.ULY - w.SrcHeight, kH - before.uly - before.srcHeight + std::lround(60 / z));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.HScroll2[i]->Value(), w.ULX) << "pane " << i;
        window.reset();
    }
    // Space released where the pane no longer hears it: the next left drag is a band.
    viewer::frmPixViewer& w = shown();
    zoomInOnce(w);
    QTest::keyPress(w.Pix[0], Qt::Key_Space);
    // The focus leaves while Space is down, so the release goes to the path box instead of the
    // pane.
    w.txtDraw1Disp->setFocus();
    QTest::keyRelease(w.txtDraw1Disp, Qt::Key_Space);
    const viewer::ViewRect before = view(w);
    // The same movement that panned in the loop above, now without Space in effect.
    dragWith(w.Pix[0], Qt::LeftButton, {200, 200}, {120, 140});
    EXPECT_EQ(view(w), before) << "no pan (and, outside zoom-to-area mode, no zoom)";
}

TEST_F(InputTest, ALeftDragZoomsWithCtrlAndOtherwiseSaysHowOnce) {
    viewer::frmPixViewer& w = shown();
    auto* status = w.statusBar();
    dragWith(w.Pix[0], Qt::LeftButton, {40, 40}, {160, 130});
    EXPECT_FALSE(zoomed(w)) << "outside zoom-to-area mode a plain drag only draws the band";
    EXPECT_EQ(status->currentMessage().toStdString(), viewer::Text(viewer::ViewerText::BandHint));
    // Without clearing, the first hint would still stand there and the next check could not tell
    // it from a second one.
    status->clearMessage();
    dragWith(w.Pix[0], Qt::LeftButton, {40, 40}, {160, 130});
    EXPECT_TRUE(status->currentMessage().isEmpty()) << "the hint comes once";

    // Ctrl makes this one band zoom without switching the mode on.
    dragWith(w.Pix[0], Qt::LeftButton, {40, 40}, {160, 130}, Qt::ControlModifier);
    EXPECT_TRUE(zoomed(w)) << "held with Ctrl the band zooms";
    EXPECT_FALSE(w.ZoomAreaMode) << "and the mode stays off";
    EXPECT_GT(w.ZoomFactor, fitted(w));
}

TEST_F(InputTest, ZoomStepsStopAtTheFitAndAtTheLargestZoom) {
    viewer::frmPixViewer& w = shown();
    // Far more steps than the range needs, so the later ones press against the limit; the same
    // goes for zooming out below.
    for (int i = 0; i < 40; ++i)
        w.ZoomIn();
    EXPECT_NEAR(w.ZoomFactor, viewer::kMaxZoom, 1e-9);
    // Even at the largest zoom at least one column stays in view.
    EXPECT_GE(w.SrcWidth, 1);
    for (int i = 0; i < 40; ++i)
        w.ZoomOut();
    EXPECT_FALSE(zoomed(w));
    EXPECT_TRUE(wholeInView(w));
    // Zoom to Area stays as the user set it through the steps.
    w.SetZoomAreaMode(1);
    // Ends at the fit again by steps; unlike F, which also reaches the fit, this must not switch
    // the mode off.
    w.ZoomIn();
    w.ZoomOut();
    EXPECT_TRUE(w.ZoomAreaMode);
}

} // namespace
