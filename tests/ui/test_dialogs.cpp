/*
 * Drives the dialog service and answers its dialogs from responders, callbacks that get the
 * request and the live Qt dialog and return the response. A test installs its responder before the
 * call that opens the dialog, because that call returns only when the dialog has finished; what
 * the responder saw comes back through captured locals. The service is a single shared instance,
 * so the fixture resets its headless flag, responders and observer on both sides of a test. Two
 * plain tests cover the filter conversion and the headless decision, which need no dialog.
 */
#include "UiTestApp.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/WindowlessTimers.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using ui::DialogKind;
using ui::DialogRequest;
using ui::DialogResponse;
using ui::DialogService;

class Dialogs : public ::testing::Test {
protected:
    // The application has to exist before a dialog is built. Headless is switched off explicitly
    // because one test turns it on.
    void SetUp() override {
        uiTestApp();
        service().setHeadless(false);
        service().clearResponders();
        service().setObserver(nullptr);
    }
    // The lambdas installed by a test capture its locals by reference. Left in the service, they
    // would be called with dangling references by whatever opens a dialog next.
    void TearDown() override { SetUp(); }
    static DialogService& service() { return DialogService::instance(); }
};

TEST_F(Dialogs, HeadlessAMessageIsOneLineOnStandardErrorAndDialogsAreCancelled) {
    std::vector<DialogKind> seen;
    service().setObserver([&](const DialogRequest& r) { seen.push_back(r.kind); });
    bool responderCalled = false;
    // Installed only to show that it is not consulted: headless calls return without asking a
    // responder, while the observer still hears of them.
    service().setResponder([&](const DialogRequest&, QDialog&) {
        responderCalled = true;
        return DialogResponse();
    });
    service().setHeadless(true);
    ASSERT_TRUE(service().headless());

    testing::internal::CaptureStderr();
    // The line breaks are folded into single spaces: "\n" gives one, and the two characters of
    // "\r\n" also give one, not two.
    service().showMessage("Drawing 1 is not\nan existing file.\r\nReally.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tavrello: Drawing 1 is not an existing file. Really.\n");

    // A cancelled colour is an empty optional because 0 is itself a colour, black. The file calls
    // below can use an empty string instead.
    EXPECT_EQ(service().chooseColor(0x00FF00), std::nullopt);
    DialogRequest file;
    file.filter = "Bitmap (*.Compare.BMP)|*.Compare.BMP";
    EXPECT_EQ(service().getOpenFileName(file), "");
    EXPECT_EQ(service().getSaveFileName(file), "");
    EXPECT_FALSE(responderCalled);
    EXPECT_EQ(seen, (std::vector<DialogKind>{DialogKind::Message, DialogKind::Color, DialogKind::OpenFile,
                                             DialogKind::SaveFile}));
}

TEST_F(Dialogs, TheMessageBoxIsModalOkOnlyWithoutIconAndTitledTavrello) {
    bool checked = false;
    // The checks live in the responder because the box is open and modal only while showMessage is
    // running.
    service().queueResponder([&](const DialogRequest& request, QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        // EXPECT rather than ASSERT: a failing ASSERT does a plain return, which does not compile
        // in a lambda that returns a response. The if below then guards the null pointer.
        EXPECT_NE(box, nullptr);
        if (box) {
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->isModal());
            EXPECT_EQ(QApplication::activeModalWidget(), box);
            EXPECT_EQ(box->windowTitle(), "Tavrello");
            EXPECT_EQ(box->text(), "The results folder does not exist.");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        }
        EXPECT_EQ(request.text, "The results folder does not exist.");
        // Without this flag a responder that was never called would skip all the checks above and
        // the test would still pass.
        checked = true;
        return DialogResponse();
    });
    testing::internal::CaptureStderr();
    service().showMessage("The results folder does not exist.");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Tavrello:"), std::string::npos) << "shown, not printed";
    EXPECT_TRUE(checked);
}

TEST_F(Dialogs, TimersRunWhileAMessageBoxWaitsForTheUser) {
    // No responder: the box waits like one in front of a user, and a timer's tick is
    // what closes it, as a click would.
    int ticks = 0;
    // showMessage blocks this thread, so the ticks can arrive only if the box's own event loop
    // dispatches the timer. At 10 ms a tick, the box is clicked after roughly 30 ms.
    const int id = ui::SetTimer(10, [&] {
        // Ticks 1 and 2 do nothing, so the box has to survive them and the click comes on tick 3
        // at the earliest.
        if (++ticks < 3)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
        else if (ticks > 300) // never hang the run: close it however it is found
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* any = qobject_cast<QMessageBox*>(w))
                    any->done(0);
    });
    ASSERT_GT(id, 0);
    service().showMessage("waiting");
    EXPECT_GE(ticks, 3);
    // The fallback starts at tick 301, so a count of at most 300 shows that the box was closed by
    // the click.
    EXPECT_LE(ticks, 300) << "the box was not the active modal window";
    EXPECT_TRUE(ui::KillTimer(id));
    // The first call removed the timer, so the same id is now unknown and reported as such.
    EXPECT_FALSE(ui::KillTimer(id));
}

TEST_F(Dialogs, TheColourDialogOpensOnTheGivenColourWithBlackCustomColours) {
    // Qt keeps the custom colours in static storage shared by all colour dialogs. The red planted
    // in slot 3 must have turned black by the time the responder looks.
    QColorDialog::setCustomColor(3, Qt::red); // left over from an earlier call
    service().queueResponder([](const DialogRequest& request, QDialog& dialog) {
        auto* dlg = qobject_cast<QColorDialog*>(&dialog);
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_EQ(dlg->currentColor(), QColor(0, 0, 255)) << "COLORREF 0xFF0000 is blue";
        }
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            EXPECT_EQ(QColorDialog::customColor(i), QColor(0, 0, 0)) << "custom colour " << i;
        EXPECT_EQ(request.colorRef, 0xFF0000u);
        // A COLORREF keeps red in its lowest byte, so 0x0080FF is red 255, green 128, blue 0. It
        // must come back in the same byte order.
        return DialogResponse::chooseColor(0x0080FF);
    });
    EXPECT_EQ(service().chooseColor(0xFF0000), std::optional<uint32_t>(0x0080FF));

    service().queueResponder([](const DialogRequest&, QDialog&) { return DialogResponse::cancel(); });
    EXPECT_EQ(service().chooseColor(0xFF0000), std::nullopt);

    // Accepted without a new choice: the colour it opened on.
    service().queueResponder([](const DialogRequest&, QDialog&) { return DialogResponse(); });
    EXPECT_EQ(service().chooseColor(0x123456), std::optional<uint32_t>(0x123456));
}

TEST_F(Dialogs, FileDialogsOfferTheFilterAndReturnTheChoiceOrNothing) {
    DialogRequest request;
    request.filter = "Bitmap (*.Compare.BMP)|*.Compare.BMP";
    std::vector<QFileDialog::AcceptMode> modes;
    // Builds a responder for one dialog. The answer is copied into the inner lambda because the
    // parameter is gone when inspect returns, while the responder runs later; modes is captured by
    // reference and outlives the calls.
    auto inspect = [&](DialogResponse answer) {
        return [&, answer](const DialogRequest&, QDialog& dialog) {
            auto* dlg = qobject_cast<QFileDialog*>(&dialog);
            EXPECT_NE(dlg, nullptr);
            if (dlg) {
                // The label already ends in its pattern in parentheses, so the pattern is not
                // appended a second time.
                EXPECT_EQ(dlg->nameFilters(), QStringList{"Bitmap (*.Compare.BMP)"});
                // Expected on the open dialogs as well as on the save dialog, which therefore
                // hands back an existing name without asking.
                EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
                modes.push_back(dlg->acceptMode());
            }
            return answer;
        };
    };
    service().queueResponder(inspect(DialogResponse::choosePath("/results/job.Compare.BMP")));
    EXPECT_EQ(service().getOpenFileName(request), "/results/job.Compare.BMP");
    service().queueResponder(inspect(DialogResponse::cancel()));
    EXPECT_EQ(service().getOpenFileName(request), "");
    service().queueResponder(inspect(DialogResponse::choosePath("/results/new")));
    // The name comes back as chosen, with no extension added from the filter.
    EXPECT_EQ(service().getSaveFileName(request), "/results/new");
    // Three entries also show that each call used up one queued responder, the cancelled one
    // included.
    EXPECT_EQ(modes, (std::vector<QFileDialog::AcceptMode>{QFileDialog::AcceptOpen, QFileDialog::AcceptOpen,
                                                           QFileDialog::AcceptSave}));
}

TEST_F(Dialogs, QueuedRespondersAnswerOneDialogEachBeforeTheStandingOne) {
    std::vector<std::string> order;
    // Set before the queued ones yet used last: order of installation does not matter between the
    // two kinds.
    service().setResponder([&](const DialogRequest&, QDialog&) {
        order.push_back("standing");
        return DialogResponse();
    });
    service().queueResponder([&](const DialogRequest&, QDialog&) {
        order.push_back("first");
        return DialogResponse();
    });
    service().queueResponder([&](const DialogRequest&, QDialog&) {
        order.push_back("second");
        return DialogResponse();
    });
    // Three calls meet two queued responders. The first two drain the queue in the order it was
    // filled, and the third falls back to the standing one.
    for (int i = 0; i < 3; ++i)
        service().showMessage("m");
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "standing"}));
}

TEST(NameFilters, PipeFiltersBecomeQtFilters) {
    struct Case {
        QString pipe;
        QStringList qt;
    };
    // The input alternates labels and patterns, split at the pipes, and semicolons become spaces.
    // "Drawings (*.pdf)" gets a second group because its own differs from "*.pdf;*.svg". An empty
    // label leaves the bare pattern, and a label without a pattern is dropped.
    const Case cases[] = {
        {"Bitmap (*.Compare.BMP)|*.Compare.BMP", {"Bitmap (*.Compare.BMP)"}},
        {"Bitmaps|*.bmp;*.dib|All files|*.*", {"Bitmaps (*.bmp *.dib)", "All files (*.*)"}},
        {"Drawings (*.pdf)|*.pdf;*.svg", {"Drawings (*.pdf) (*.pdf *.svg)"}},
        {"|*.pdf", {"*.pdf"}},
        {"No pattern|", {}},
        {"Odd one out", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::qtNameFilters(c.pipe), c.qt) << c.pipe.toStdString();
}

} // namespace

namespace {

TEST(HeadlessWanted, NoDialogsFlagOrNoDisplayAtAll) {
    struct Case {
        QStringList arguments;
        const char* display;
        const char* wayland;
        const char* platform;
        bool headless;
    };
    // A nullptr unsets the variable and "" sets it empty; the last two rows show that both count
    // as absent. The flag in the first row wins even though a display is there.
    const Case cases[] = {
        {{"tavrello", "compare", "--no-dialogs"}, ":0", nullptr, nullptr, true},
        {{"tavrello"}, ":0", nullptr, nullptr, false},
        {{"tavrello"}, nullptr, "wayland-0", nullptr, false},
        {{"tavrello"}, nullptr, nullptr, "offscreen", false},
        {{"tavrello"}, nullptr, nullptr, nullptr, true},
        {{"tavrello"}, "", "", "", true},
    };
    // The loop below overwrites these for the whole process, and uiTestApp reads QT_QPA_PLATFORM
    // on its first use, so the old values must be kept.
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    for (const Case& c : cases) {
        // Same order as names, since both arrays are walked with one index.
        const char* values[] = {c.display, c.wayland, c.platform};
        for (int i = 0; i < 3; ++i)
            values[i] ? qputenv(names[i], values[i]) : qunsetenv(names[i]);
        EXPECT_EQ(DialogService::headlessWanted(c.arguments), c.headless) << c.arguments.join(' ').toStdString();
    }
    // A null QByteArray means the variable was not set, which differs from one set to an empty
    // string; each is put back as it was.
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
}

} // namespace
