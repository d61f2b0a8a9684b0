/*
 * Exercises thin layers over Qt: keeping a window on top, enabling and disabling it, the
 * application-wide mouse pointer, and a font object that checks its values. Tests that touch
 * windows, widgets or the pointer create the application first. The pointer is shared state, so
 * its test requires an empty override stack at the start and leaves it empty at the end.
 */
#include "UiTestApp.h"

#include "platform/automation/AutomationError.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/StdFont.h"
#include "platform/ui/WindowOrder.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(WindowOrder, TopmostChangesOnlyTheBandKeepingPlaceSizeAndVisibility) {
    uiTestApp();
    QWidget window;
    window.setGeometry(105, 120, 640, 480);
    window.show();
    // Lets the show take effect first, so the geometry taken next is that of the window on screen.
    QApplication::processEvents();
    const QRect before = window.geometry();

    ui::SetWindowTopmost(&window, true);
    QApplication::processEvents();
    EXPECT_TRUE(ui::IsWindowTopmost(&window));
    // The widget and its QWindow hold separate flags, so the hint is checked on both.
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "the window system is told";
    EXPECT_TRUE(window.isVisible());
    // Changing window flags through QWidget::setWindowFlags hides a widget, so staying visible and
    // in place is something the call has to ensure.
    EXPECT_EQ(window.geometry(), before);

    ui::SetWindowTopmost(&window, false);
    QApplication::processEvents();
    EXPECT_FALSE(ui::IsWindowTopmost(&window));
    EXPECT_FALSE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), before);

    // A child widget stands for its window.
    QLabel child("x", &window);
    ui::SetWindowTopmost(&child, true);
    EXPECT_TRUE(ui::IsWindowTopmost(&window));
}

TEST(WindowOrder, AHiddenWindowStaysHidden) {
    uiTestApp();
    QWidget window;
    window.resize(300, 200);
    ui::SetWindowTopmost(&window, true);
    EXPECT_TRUE(ui::IsWindowTopmost(&window));
    // The call must restore the earlier visibility, not simply show the window after the change.
    EXPECT_FALSE(window.isVisible());
    ui::SetWindowTopmost(nullptr, true); // nothing to do, no crash
}

TEST(WindowOrder, EnableWindowReportsWhetherTheWindowWasDisabled) {
    uiTestApp();
    QWidget window;
    // The result describes the state before the call: false for a window that was enabled, then
    // true twice because it was disabled, even when the call enables it. A null window gives
    // false.
    EXPECT_FALSE(ui::EnableWindow(&window, false));
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(ui::EnableWindow(&window, false));
    EXPECT_TRUE(ui::EnableWindow(&window, true));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(ui::EnableWindow(nullptr, true));
}

TEST(MousePointer, TheHourglassHoldsUntilSetBackAndLeavesOtherOverridesAlone) {
    uiTestApp();
    // Qt keeps override cursors on a stack, and the checks below rely on it holding nothing yet.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ui::SetScreenMousePointer(11);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui::SetScreenMousePointer(11); // twice: still one entry
    // Replaces the pointer's own entry instead of pushing another. After 11, 11 and 2, a single 0
    // must therefore empty the stack.
    ui::SetScreenMousePointer(2);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    EXPECT_EQ(ui::ScreenMousePointer(), 2);
    ui::SetScreenMousePointer(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A second reset has nothing of its own to remove and must not pop an entry.
    ui::SetScreenMousePointer(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor); // someone else's
    // An unknown number adds no entry, and the cursor set by other code stays in force.
    ui::SetScreenMousePointer(99);
    EXPECT_EQ(ui::ScreenMousePointer(), 0) << "unknown numbers count as the default";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST(StdFont, RefusedValuesFailWith380AndKeepTheProperty) {
    ui::StdFont font("DejaVu Sans", 10, 0);
    int changes = 0;
    font.onChanged([&](const ui::StdFont&) { ++changes; });
    // Values just outside the limits: a name that is empty or 32 characters long, a size of 0 or
    // 2161, a character set of -1 or 256, with -3 as a plain negative size.
    const std::function<void()> refused[] = {
        [&] { font.setName(""); },    [&] { font.setName(std::string(32, 'x')); },
        [&] { font.setSize(0); },     [&] { font.setSize(-3); },
        [&] { font.setSize(2161); },  [&] { font.setCharset(256); },
        [&] { font.setCharset(-1); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        try {
            // Has to throw; the failure line after it runs only when the value was accepted.
            refused[i]();
            ADD_FAILURE() << "case " << i << " accepted";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.number(), 380) << "case " << i;
        }
    }
    EXPECT_EQ(font.name(), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(font.size(), 10);
    EXPECT_EQ(font.charset(), 0);
    // A refused value must not notify listeners either.
    EXPECT_EQ(changes, 0);

    // One character below the refused length. This name and the next are accepted and notify once
    // each, which gives the 2.
    font.setName(std::string(31, 'x'));
    font.setName("\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"); // 8 characters, 22 bytes
    EXPECT_EQ(changes, 2);
}

TEST(StdFont, AWidgetTakesTheFaceAsItsFamilyAndTheSize) {
    uiTestApp();
    QLabel label("x");
    QFont design = label.font();
    // Italic is set on the label beforehand because the font object carries only face, size and
    // character set. It survives only if applyTo starts from the widget's current font.
    design.setItalic(true);
    label.setFont(design);
    ui::StdFont font("\u5B8B\u4F53", 9, 134);
    font.applyTo(label);
    EXPECT_EQ(label.font().family(), QString::fromUtf8("\u5B8B\u4F53"));
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 9);
    EXPECT_TRUE(label.font().italic()) << "what the font object does not hold stays";
}

} // namespace
