#pragma once

// What the viewer benchmarks share: the application on the offscreen platform with a
// settings folder of its own, and drawing-like bitmaps loaded from BMP files.

#include "engine/clsBitmap.h"
#include "viewer/frmPixViewer.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace benchsupport {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_viewer";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    return *a;
}

// A drawing-like bitmap (white, a grid of thin black lines) written to a BMP file.
inline std::shared_ptr<engine::clsBitmap> drawing(int w, int h, int shift, const QString& path) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x)
            if ((x + shift) % 97 == 0 || (y + shift) % 89 == 0)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
    }
    image.save(path, "BMP");
    auto b = std::make_shared<engine::clsBitmap>();
    b->SetBitmap2(path.toStdString());
    return b;
}

// A viewer window showing a comparison of two drawing-like bitmaps in its panes. The
// window goes before the folder of its files.
struct Loaded {
    QTemporaryDir dir;
    std::unique_ptr<viewer::frmPixViewer> window;
};

inline std::unique_ptr<Loaded> loadComparison(int w, int h) {
    app();
    auto l = std::make_unique<Loaded>();
    l->window = std::make_unique<viewer::frmPixViewer>();
    viewer::frmPixViewer& v = *l->window;
    v.Load();
    v.bmpDraw1 = drawing(w, h, 0, l->dir.filePath("a.bmp"));
    v.bmpDraw2 = drawing(w, h, 3, l->dir.filePath("b.bmp"));
    v.bmpCompare = drawing(w, h, 0, l->dir.filePath("a.bmp"));
    automation::Variant add, remove;
    v.bmpCompare->Compare(v.bmpDraw2.get(), v.bmpDraw1.get(), add, remove, v.CompareArrayNew, v.CompareArrayBL);
    v.bmpPane = {v.bmpCompare, v.bmpDraw1, v.bmpDraw2};
    v.chkAdds->SetValue(1);
    v.chkRemoves->SetValue(1);
    for (int16_t i = 0; i <= v.ViewNumber; ++i)
        v.DisplayPane(v.bmpPane[i], i);
    return l;
}

} // namespace benchsupport
