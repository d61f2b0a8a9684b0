// The forms toolkit: the event order of forms, twips geometry, and the behaviour of
// the controls that the viewer relies on.

#include "QtApp.h"

#include "platform/controls/CheckBox.h"
#include "platform/controls/ControlError.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/MenuItem.h"
#include "platform/controls/PictureBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/controls/Slider.h"
#include "platform/controls/Toolbar.h"
#include "platform/controls/Twips.h"
#include "platform/gdi/Gdi.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using controls::ScaleMode;

// A form that writes down its events in the order they arrive, so that a test can compare the
// whole sequence. The other tests use it as a plain parent for the controls they try out, through
// client() or menuBar().
class RecordingForm : public controls::Form {
public:
    RecordingForm() : Form(QStringLiteral("frmTest"), 6000, 4500) {}
    // Terminate has to be called from this destructor. In the base class's destructor a virtual
    // call would no longer reach Form_Terminate of this class, and the event would be missing from
    // the log.
    ~RecordingForm() override { Terminate(); }
    // A log owned by the test outlives the form, so "Terminate" can still be read after the form
    // is gone. While this is null, events go to the form's own list.
    std::vector<std::string>* log = nullptr;
    std::vector<std::string> local;

protected:
    void note(const std::string& what) { (log ? *log : local).push_back(what); }
    void Form_Load() override {
        note("Load");
        // The resize happens while Load is still running. "Load" is noted first, so that the log
        // shows it before the "Resize 9000" that this line raises.
        SetWidth(9000); // as a form's Load applies its stored size
    }
    // Only the width is noted, in twips, so a change of height alone logs the same text as before.
    void Form_Resize() override { note("Resize " + std::to_string(int(ScaleWidth()))); }
    void Form_Unload() override { note("Unload"); }
    void Form_Terminate() override { note("Terminate"); }
};

class Controls : public testing::Test {
protected:
    // Qt needs its application object before the first widget is made. qtApp creates it once, so
    // calling it before each test is harmless.
    void SetUp() override { testsupport::qtApp(); }
};

// An inch has 1440 twips, and 1440 / 96 = 15. The factor 15 in the tests below turns pixels into
// twips.
TEST_F(Controls, TwipsPerPixelAt96Dpi) {
    EXPECT_EQ(controls::TwipsPerPixelX(), 15.0);
    EXPECT_EQ(controls::TwipsPerPixelY(), 15.0);
}

TEST_F(Controls, FormEventsComeInTheDesignedOrder) {
    std::vector<std::string> log;
    {
        // The block destroys the form before the last comparison, which expects "Terminate" as the
        // final entry.
        RecordingForm form;
        form.log = &log;
        form.Load();
        // Setting the width raised Resize at once, before the form was ever shown.
        ASSERT_EQ(log, (std::vector<std::string>{"Load", "Resize 9000"}));
        form.SetHeight(6000); // height alone: the client width stays, Resize still comes
        EXPECT_EQ(log.size(), 3u);
        form.SetHeight(6000); // no change, no event
        EXPECT_EQ(log.size(), 3u);
        form.Unload();
    }
    // The second "Resize 9000" comes from the one height change that took effect. Setting 6000
    // again added nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"Load", "Resize 9000", "Resize 9000", "Unload", "Terminate"}));
}

TEST_F(Controls, FormSizeIsOuterAndReadsBackAsSet) {
    RecordingForm form;
    form.Load();
    // Sizes that are whole pixels, 1060 and 950, can be read back exactly, with no rounding from
    // twips.
    form.SetWidth(1060 * 15.0);
    form.SetHeight(950 * 15.0);
    EXPECT_EQ(form.Width(), 1060 * 15.0);
    EXPECT_EQ(form.Height(), 950 * 15.0);
    // The client area is what the menu bar leaves.
    EXPECT_EQ(form.ScaleWidth(), 1060 * 15.0);
    EXPECT_LE(form.ScaleHeight(), 950 * 15.0);
}

TEST_F(Controls, NegativeSizeOfAControlIsAnError) {
    RecordingForm form;
    controls::Label label(form.client(), QStringLiteral("lblTest"), QStringLiteral("x"));
    label.SetLeft(300);
    try {
        // The error has to come before anything is changed: the width is still 0 afterwards. The
        // message carries the control's name, so that a failure can be traced to its control.
        label.SetWidth(-15);
        FAIL() << "no error";
    } catch (const controls::ControlError& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_NE(std::string(e.what()).find("lblTest"), std::string::npos) << e.what();
    }
    EXPECT_EQ(label.Width(), 0); // unchanged
    // Move takes left, top, width and height in twips. Divided by 15 they give the rectangle 20,
    // 10, 100, 16 in pixels.
    label.Move(300, 150, 1500, 240);
    EXPECT_EQ(label.geometry(), QRect(20, 10, 100, 16));
    EXPECT_EQ(label.Left(), 300);
}

// Qt normally hands a widget's font down to its children. Here a control must keep its own font
// when the form's changes, so the label's family is read before and compared after.
TEST_F(Controls, FormFontDoesNotReachControls) {
    RecordingForm form;
    controls::Label label(form.client(), QStringLiteral("lblTest"), QStringLiteral("x"));
    const QString before = label.font().family();
    form.Font().setName("DejaVu Serif");
    form.Font().setSize(14);
    EXPECT_EQ(form.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(label.font().family(), before);
    label.Font().setSize(9);
    EXPECT_EQ(label.font().pointSizeF(), 9.0);
}

// A bottom-up 24-bit DIB: 2 x 2 pixels, red and green on the bottom row, blue and
// white on the top row.
struct TinyDib {
    gdi::BITMAPINFO info{};
    uint8_t bits[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    TinyDib() {
        info.BMIHeader.biSize = 40;
        info.BMIHeader.biWidth = 2;
        // A positive height means that the rows are stored from the bottom up.
        info.BMIHeader.biHeight = 2;
        info.BMIHeader.biPlanes = 1;
        info.BMIHeader.biBitCount = 24;
    }
};

TEST_F(Controls, PictureBoxDeviceContextDrawsIntoTheShownImage) {
    RecordingForm form;
    controls::PictureBox box(form.client(), QStringLiteral("Pix0"), controls::PictureBox::Border::None,
                             ScaleMode::Pixels);
    box.Move(0, 0, 10 * 15, 8 * 15);
    // Move takes twips, but in pixel mode the inner size is read in pixels: 150 twips are 10. With
    // no border, nothing is taken off.
    ASSERT_EQ(box.ScaleWidth(), 10);
    ASSERT_EQ(box.ScaleHeight(), 8);
    const gdi::HDC dc = box.hDC();
    TinyDib dib;
    // The 2 x 2 picture is stretched to 4 x 4, so each source pixel fills a 2 x 2 block. Pixel (0,
    // 0) shows the blue from the top left and (3, 3) the green from the bottom right, while (5, 5)
    // lies outside.
    gdi::StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.bits, &dib.info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
    EXPECT_EQ(box.image().pixelColor(0, 0), QColor(0, 0, 255)) << "top-left is the DIB's top row";
    EXPECT_EQ(box.image().pixelColor(3, 3), QColor(0, 255, 0));
    EXPECT_EQ(box.image().pixelColor(5, 5), QColor(255, 255, 255)) << "the rest keeps the back colour";

    // Growing keeps what was drawn and the device context.
    box.SetWidth(20 * 15);
    // Code that fetched the device context before a resize can go on using it, so growing the box
    // must not replace it.
    EXPECT_EQ(box.hDC(), dc);
    EXPECT_EQ(box.image().width(), 20);
    EXPECT_EQ(box.image().pixelColor(3, 3), QColor(0, 255, 0));
    EXPECT_EQ(box.image().pixelColor(15, 3), QColor(255, 255, 255));
    // Cls fills the whole image with the back colour, which also removes what was drawn through
    // the device context.
    box.Cls();
    EXPECT_EQ(box.image().pixelColor(3, 3), QColor(255, 255, 255));
}

TEST_F(Controls, PictureBoxBorderAndScale) {
    RecordingForm form;
    controls::PictureBox box(form.client(), QStringLiteral("PixCont0"), controls::PictureBox::Border::FixedSingle,
                             ScaleMode::Twips);
    box.Move(0, 0, 100 * 15, 80 * 15);
    // The border takes 2 pixels on each side, so 100 x 80 pixels leave 96 x 76 inside.
    EXPECT_EQ(box.ScaleWidth(), 96 * 15);
    EXPECT_EQ(box.ScaleHeight(), 76 * 15);
    // The mode numbers here are 1 for twips and 3 for pixels, so 150 twips are 10 pixels, and back
    // again. An unknown mode such as 99 is an error.
    EXPECT_EQ(box.ScaleX(150, 1, 3), 10);
    EXPECT_EQ(box.ScaleY(10, 3, 1), 150);
    EXPECT_THROW(box.ScaleX(1, 99, 3), std::exception);
}

TEST_F(Controls, InvertedDottedBoxVanishesWhenDrawnTwice) {
    RecordingForm form;
    controls::PictureBox box(form.client(), QStringLiteral("Pix0"), controls::PictureBox::Border::None,
                             ScaleMode::Pixels);
    box.Move(0, 0, 12 * 15, 12 * 15);
    box.SetDrawMode(controls::PictureBox::vbInvert);
    box.SetDrawStyle(controls::PictureBox::vbDot);
    box.LineBox(8, 7, 2, 1); // corners in any order
    // Dotted: along the top edge every other pixel is inverted (white -> black).
    EXPECT_EQ(box.image().pixelColor(2, 1), QColor(0, 0, 0));
    EXPECT_EQ(box.image().pixelColor(3, 1), QColor(255, 255, 255));
    EXPECT_EQ(box.image().pixelColor(4, 1), QColor(0, 0, 0));
    EXPECT_EQ(box.image().pixelColor(5, 4), QColor(255, 255, 255)) << "inside stays";
    // The same box with its corners swapped. The dots must fall on the same pixels whichever
    // corner comes first, or the second drawing would invert others and leave a trace.
    box.LineBox(2, 1, 8, 7);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(box.image().pixelColor(x, y), QColor(255, 255, 255)) << "at " << x << "," << y;
    // A box of no size is one pixel, drawn once.
    box.LineBox(5, 5, 5, 5);
    // If the single pixel were inverted once for each side of the box, an even number of times
    // would leave it white.
    EXPECT_EQ(box.image().pixelColor(5, 5), QColor(0, 0, 0));
}

TEST_F(Controls, PictureBoxMouseEventsInClientPixels) {
    RecordingForm form;
    controls::PictureBox box(form.client(), QStringLiteral("Pix0"), controls::PictureBox::Border::FixedSingle,
                             ScaleMode::Pixels);
    box.Move(0, 0, 50 * 15, 50 * 15);
    form.Show();
    std::vector<std::tuple<int, int, double, double>> downs, ups;
    QObject::connect(&box, &controls::PictureBox::MouseDown,
                     [&](int b, int s, double x, double y) { downs.emplace_back(b, s, x, y); });
    QObject::connect(&box, &controls::PictureBox::MouseUp,
                     [&](int b, int s, double x, double y) { ups.emplace_back(b, s, x, y); });
    // Press and release use different buttons, modifiers and places, so swapped arguments would
    // show. Left with Shift arrives as 1, 1 and right with Ctrl as 2, 2. The point (22, 17)
    // becomes (20, 15) inside the border.
    QTest::mousePress(&box, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 7));
    QTest::mouseRelease(&box, Qt::RightButton, Qt::ControlModifier, QPoint(22, 17));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], std::make_tuple(1, 1, 10.0, 5.0)); // the 2-pixel border is outside
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], std::make_tuple(2, 2, 20.0, 15.0));
}

TEST_F(Controls, PictureBoxWheelAndKeysWithTheirShiftState) {
    RecordingForm form;
    controls::PictureBox box(form.client(), QStringLiteral("Pix0"), controls::PictureBox::Border::FixedSingle,
                             ScaleMode::Pixels);
    box.Move(0, 0, 50 * 15, 50 * 15);
    box.setFocusPolicy(Qt::StrongFocus);
    form.Show();
    std::vector<std::tuple<int, int, int, double, double>> wheels;
    std::vector<std::tuple<int, int, bool, bool>> keys; // code, shift, down, repeat
    QObject::connect(&box, &controls::PictureBox::MouseWheel,
                     [&](int dx, int dy, int s, double x, double y) { wheels.emplace_back(dx, dy, s, x, y); });
    QObject::connect(&box, &controls::PictureBox::KeyDown,
                     [&](int k, int s, bool r) { keys.emplace_back(k, s, true, r); });
    QObject::connect(&box, &controls::PictureBox::KeyUp,
                     [&](int k, int s, bool r) { keys.emplace_back(k, s, false, r); });
    // The pixel delta is empty and only the angle delta is set, to -120, which is one notch of a
    // common wheel. The signal passes this number on unchanged, with 2 for Ctrl.
    QWheelEvent wheel(QPointF(12, 7), QPointF(box.mapToGlobal(QPoint(12, 7))), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0], std::make_tuple(0, -120, 2, 10.0, 5.0)); // the border is outside, as for the mouse
    box.setFocus();
    // keyClick sends a press and a release, which gives the two entries. The key code is Qt's own,
    // and the keypad modifier arrives as 8 in the shift state.
    QTest::keyClick(&box, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::make_tuple(int(Qt::Key_Plus), 8, true, false));
    EXPECT_EQ(keys[1], std::make_tuple(int(Qt::Key_Plus), 8, false, false));

    // The focus frame is painted over the picture, never into it.
    box.SetFocusFrame(true);
    // The frame is switched on before the picture is cleared. The corner pixel must still be the
    // plain back colour, or the frame would become part of the image.
    box.Cls();
    EXPECT_EQ(box.image().pixelColor(0, 0), QColor(255, 255, 255));
}

TEST_F(Controls, StatusBarAlongTheBottomAndAMinimumClientSize) {
    RecordingForm form;
    controls::MenuItem file(form.menuBar(), QStringLiteral("mnuFile"), QStringLiteral("&File"));
    form.Load();
    // The height has to be read before statusBar is called, because the first call makes the bar
    // and takes its room from the client area.
    const double before = form.ScaleHeight();
    QStatusBar* bar = form.statusBar();
    EXPECT_EQ(form.statusBar(), bar) << "made once";
    EXPECT_EQ(form.ScaleHeight(), before - bar->height() * 15) << "the client area makes room for it";
    EXPECT_EQ(bar->geometry().bottom(), form.height() - 1);
    form.SetMinimumClientSize(3000, 1500);
    // 50 pixels are 750 twips, well below the minimum of 3000. Before the form is shown this is
    // accepted, but the same call after Show ends at 3000.
    form.SetWidth(50 * 15);
    EXPECT_EQ(form.ScaleWidth(), 50 * 15) << "what the program sets before the form is shown stays";
    form.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ScaleWidth(), 3000) << "once shown, a smaller form grows to the minimum";
    // The minimum is given for the client area in twips, while Qt's minimum is for the outer
    // window in pixels. 3000 / 15 gives 200, and 1500 / 15 gives 100, to which the menu bar and
    // the status bar are added.
    EXPECT_EQ(form.minimumWidth(), 200);
    EXPECT_EQ(form.minimumHeight(), 100 + form.menuBar()->height() + bar->height());
    form.SetWidth(50 * 15);
    EXPECT_EQ(form.ScaleWidth(), 3000);
}

TEST_F(Controls, MenuShortcutsSubmenusAndToolbarIcons) {
    RecordingForm form;
    controls::MenuItem file(form.menuBar(), QStringLiteral("mnuFile"), QStringLiteral("&File"));
    controls::MenuItem* exit = file.AddItem(QStringLiteral("mnuExit"), QStringLiteral("E&xit"));
    exit->SetShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_F10)});
    EXPECT_EQ(exit->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q)) << "the first is shown";
    EXPECT_EQ(exit->action()->shortcuts().size(), 2);
    controls::MenuItem* recent = file.AddSubmenu(QStringLiteral("mnuRecent"), QStringLiteral("&Recent"));
    ASSERT_NE(recent->menu(), nullptr);
    controls::MenuItem* one = recent->AddItem(QStringLiteral("mnuRecent1"), QStringLiteral("&1 a"));
    EXPECT_EQ(recent->action()->menu(), recent->menu());
    // An item of a submenu belongs to the submenu's own menu, not to the menu one level up.
    EXPECT_EQ(one->action()->parent(), recent->menu());

    controls::ImageList images(QSize(24, 23));
    QImage red(24, 23, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.Add(red);
    controls::Toolbar bar(form.client(), QStringLiteral("ViewToolbar"), &images);
    bar.AddButton(controls::Toolbar::ButtonStyle::Default, 1, QStringLiteral("Open"));
    QPixmap blue(24, 23);
    blue.fill(Qt::blue);
    // The icon replaces the picture on the button only. The button started with the red image 1 of
    // the list and still reports index 1 while it shows blue.
    bar.SetButtonIcon(1, QIcon(blue));
    EXPECT_EQ(bar.button(1)->icon().pixmap(24, 23).toImage().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(bar.Image(1), 1) << "the image list index stays";
}

TEST_F(Controls, ScrollBarChangeAndScroll) {
    RecordingForm form;
    controls::ScrollBar bar(form.client(), QStringLiteral("VScroll2_0"), Qt::Vertical);
    int changes = 0, scrolls = 0;
    QObject::connect(&bar, &controls::ScrollBar::Change, [&] { ++changes; });
    QObject::connect(&bar, &controls::ScrollBar::Scroll, [&] { ++scrolls; });
    bar.SetMax(100);
    bar.SetValue(40);
    bar.SetValue(40); // same number: nothing
    // Setting the maximum to 100 raised no Change, as the value stayed within the range. The one
    // counted is for 40.
    EXPECT_EQ(changes, 1);
    bar.SetMax(30); // Value is clamped into the range, and that is a change too
    EXPECT_EQ(bar.Value(), 30);
    EXPECT_EQ(changes, 2);
    // A thumb drag: Scroll while it moves, one Change when it ends.
    bar.setSliderDown(true);
    bar.setSliderPosition(10);
    bar.setSliderPosition(12);
    bar.setSliderDown(false);
    // One Scroll for each of the two positions, 10 and 12. The end of the drag adds no Scroll,
    // only the third Change.
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(changes, 3);
    bar.SetSmallChange(5);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); // an arrow click
    // The drag ended at 12, and one step of 5 gives 17.
    EXPECT_EQ(bar.Value(), 17);
    EXPECT_EQ(changes, 4);
}

TEST_F(Controls, SliderChangeAndScroll) {
    RecordingForm form;
    controls::Slider slider(form.client(), QStringLiteral("sldResolution"));
    slider.SetMin(1);
    slider.SetMax(8);
    int changes = 0, scrolls = 0;
    // The signals are connected after the range is set, so a change caused by SetMin or SetMax is
    // not counted.
    QObject::connect(&slider, &controls::Slider::Change, [&] { ++changes; });
    QObject::connect(&slider, &controls::Slider::Scroll, [&] { ++scrolls; });
    slider.SetValue(3);
    slider.setSliderDown(true);
    slider.setSliderPosition(5);
    slider.setSliderDown(false);
    EXPECT_EQ(slider.Value(), 5);
    EXPECT_EQ(scrolls, 1);
    // One Change for setting 3 and one for the end of the drag at 5. The move itself counts as
    // Scroll.
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, CheckBoxClickOnEveryChangeOfValue) {
    RecordingForm form;
    controls::CheckBox box(form.client(), QStringLiteral("chkAdds"), QStringLiteral("Additions"));
    std::vector<int> seen;
    QObject::connect(&box, &controls::CheckBox::Click, [&] { seen.push_back(box.Value()); });
    box.SetValue(1);
    box.SetValue(1);
    box.SetValue(2);
    box.click(); // the user: grey goes to checked, checked to unchecked
    box.click();
    // The repeated 1 leaves no entry. The program's 1 and 2 and the two user clicks, to 1 and then
    // 0, give four. Click therefore also comes when the program sets a new value.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0}));
    // The values run from 0 to 2, where 2 is grey.
    EXPECT_THROW(box.SetValue(3), controls::ControlError);
}

TEST_F(Controls, ToolbarButtonsByIndex) {
    RecordingForm form;
    controls::ImageList images(QSize(24, 23));
    images.Add(QImage(24, 23, QImage::Format_RGB32));
    controls::Toolbar bar(form.client(), QStringLiteral("ViewToolbar"), &images);
    bar.AddButton(controls::Toolbar::ButtonStyle::Default, 1, QStringLiteral("Open"));
    // A separator takes up an index as well, so the next button is number 3.
    bar.AddButton(controls::Toolbar::ButtonStyle::Separator, 0, {});
    bar.AddButton(controls::Toolbar::ButtonStyle::Check, 1, QStringLiteral("Zoom to area"));
    std::vector<std::pair<int, int>> clicks; // index, value when the click arrived
    // The value is read inside the handler to show that a check button has already switched when
    // its click arrives: 3 reports 1, while the plain button 1 reports 0.
    QObject::connect(&bar, &controls::Toolbar::ButtonClick, [&](int i) { clicks.emplace_back(i, bar.ButtonValue(i)); });
    bar.button(3)->click();
    bar.button(1)->click();
    bar.SetButtonValue(3, 0); // the program: no click
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{3, 1}, {1, 0}}));
    EXPECT_EQ(bar.ButtonValue(3), 0);
    EXPECT_EQ(bar.Style(2), controls::Toolbar::ButtonStyle::Separator);
    // Indices run from 1 to 3 here, so both 4 and 0 are errors.
    EXPECT_THROW(bar.ButtonValue(4), controls::ControlError);
    EXPECT_THROW(bar.ButtonValue(0), controls::ControlError);
}

TEST_F(Controls, MenuCheckMarkIsTheProgramsToSet) {
    RecordingForm form;
    controls::MenuItem view(form.menuBar(), QStringLiteral("mnuView"), QStringLiteral("&View"));
    controls::MenuItem* area = view.AddItem(QStringLiteral("mnuZoomArea"), QStringLiteral("&Zoom to Area"));
    int clicks = 0;
    QObject::connect(area, &controls::MenuItem::Click, [&] { ++clicks; });
    // A click only raises the signal and leaves the mark alone. The second trigger below shows the
    // same for a mark that is set: it stays on.
    area->action()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(area->Checked());
    EXPECT_FALSE(area->action()->isChecked());
    area->SetChecked(true);
    area->action()->trigger();
    EXPECT_TRUE(area->action()->isChecked());
    // The action carries the item's name as its object name, so it can be found from the menu bar.
    EXPECT_EQ(form.menuBar()->findChild<QAction*>(QStringLiteral("mnuZoomArea")), area->action());
}

} // namespace
