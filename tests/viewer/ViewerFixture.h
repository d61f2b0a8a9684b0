/*
 * Starts one Qt application for the whole test program and gives a test its own settings folder, a
 * viewer window and small bitmaps to compare in it. SetUp redirects the settings before a window
 * exists, so store and stored work in the test's folder and not in the user's. The compare helper
 * needs the window that load opened, and pixelOf reads back the colours it leaves. TearDown closes
 * the window while both folders still exist.
 */
#pragma once

// A viewer window on the offscreen platform with a private settings folder, and
// comparisons of small pictures drawn as text.

#include "support/BmpFixture.h"

#include "viewer/frmPixViewer.h"

#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

inline QApplication& viewerTestApp() {
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char* argv[] = {name, nullptr};
    // Qt reads this variable while the application is constructed, so it is set first; a platform
    // chosen outside wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ViewerTest : public testing::Test {
protected:
    void SetUp() override {
        viewerTestApp();
        ASSERT_TRUE(settingsDir.isValid());
        // Applies to QSettings objects created afterwards, so it has to precede store and load.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        ui::DialogService::instance().clearResponders();
    }
    void TearDown() override {
        window.reset();
        ui::DialogService::instance().clearResponders();
    }

    static void store(const char* key, const char* value) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrello"), QStringLiteral("Tavrello"));
        s.setValue(QStringLiteral("Options/") + QString::fromLatin1(key), QString::fromLatin1(value));
    }
    static std::string stored(const char* key) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrello"), QStringLiteral("Tavrello"));
        return s.value(QStringLiteral("Options/") + QString::fromLatin1(key)).toString().toStdString();
    }

    viewer::frmPixViewer& load() {
        // Replaces the window of an earlier load, whose reference then dangles.
        window = std::make_unique<viewer::frmPixViewer>();
        window->Load();
        return *window;
    }

    // What the compare command does once the bitmaps are rendered: load, compare, check
    // both boxes (which paints the overlays) and draw panes 0 to ViewNumber.
    void compare(const std::vector<std::string>& drawing1, const std::vector<std::string>& drawing2) {
        viewer::frmPixViewer& w = *window;
        const std::string p1 = writeAsciiBmp(files, "d1.bmp", drawing1);
        const std::string p2 = writeAsciiBmp(files, "d2.bmp", drawing2);
        w.bmpDraw1 = std::make_shared<engine::clsBitmap>();
        w.bmpDraw2 = std::make_shared<engine::clsBitmap>();
        w.bmpCompare = std::make_shared<engine::clsBitmap>();
        // A failing ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(w.bmpDraw1->SetBitmap2(p1));
        ASSERT_TRUE(w.bmpDraw2->SetBitmap2(p2));
        ASSERT_TRUE(w.bmpCompare->SetBitmap2(p1));
        automation::Variant add, remove;
        w.bmpCompare->Compare(w.bmpDraw2.get(), w.bmpDraw1.get(), add, remove, w.CompareArrayNew, w.CompareArrayBL);
        w.bmpPane = {w.bmpCompare, w.bmpDraw1, w.bmpDraw2};
        w.chkAdds->SetValue(1);
        w.chkRemoves->SetValue(1);
        for (int16_t i = 0; i <= w.ViewNumber; ++i)
            w.DisplayPane(w.bmpPane[i], i);
    }

    // Colour of bitmap pixel (x, y), both from 1, y counted from the top, as COLORREF.
    static uint32_t pixelOf(const engine::clsBitmap& b, int x, int y) {
        // Rows count from 1 at the bottom: in a bitmap 6 high, y = 2 is row 5. The bytes lie blue,
        // green, red, while COLORREF keeps red lowest.
        const auto row = b.row(b.Height() - y + 1);
        const size_t at = static_cast<size_t>(x - 1) * static_cast<size_t>(b.channels());
        return uint32_t(row[at + 2]) | uint32_t(row[at + 1]) << 8 | uint32_t(row[at]) << 16;
    }

    QTemporaryDir settingsDir;
    TempDir files;
    std::unique_ptr<viewer::frmPixViewer> window;
};

} // namespace testsupport
