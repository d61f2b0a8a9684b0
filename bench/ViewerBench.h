#pragma once

// What the viewer benchmarks share: the application on the offscreen platform with a
// settings folder of its own, and drawing-like bitmaps loaded from BMP files.

#include "engine/clsBitmap.h"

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

} // namespace benchsupport
