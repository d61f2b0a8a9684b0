// Opens the viewer window on a comparison of two BMP files, as the compare command
// leaves it, and saves a picture of the window: for looking at the window by eye.
//
//   viewer_screenshot DRAWING1.bmp DRAWING2.bmp OUT.png [STRINGTABLE.tsv] [--single N]
//
// --single 0/1/2 shows the differences, drawing 1 or drawing 2 alone.

#include "viewer/frmPixViewer.h"

#include "host/modResources.h"
#include "platform/system/StringModules.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

bool loadTexts(const std::string& table) {
    const sys::ModuleHandle module = sys::LoadLibrary(table);
    if (!module)
        return false;
    char buffer[512];
    for (uint32_t id : host::stringIds()) {
        const int n = sys::LoadString(module, id, buffer, sizeof buffer);
        if (std::string* text = host::stringText(id); text && n > 0)
            text->assign(buffer, static_cast<size_t>(n));
    }
    sys::FreeLibrary(module);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: viewer_screenshot DRAWING1.bmp DRAWING2.bmp OUT.png [TABLE.tsv] [--single N]\n");
        return 2;
    }
    int single = -1;
    QString table;
    for (int i = 4; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--single") && i + 1 < args.size())
            single = args[++i].toInt();
        else
            table = args[i];
    }
    // A private settings folder: the picture never depends on a stored window size.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    if (!table.isEmpty() && !loadTexts(table.toStdString()))
        std::fprintf(stderr, "viewer_screenshot: cannot read %s, design texts kept\n", qPrintable(table));

    viewer::frmPixViewer w;
    w.Load();
    if (!table.isEmpty())
        w.InitStrings();
    w.Show();

    w.bmpDraw1 = std::make_shared<engine::clsBitmap>();
    w.bmpDraw2 = std::make_shared<engine::clsBitmap>();
    w.bmpCompare = std::make_shared<engine::clsBitmap>();
    if (!w.bmpDraw1->SetBitmap2(args[1].toStdString()) || !w.bmpDraw2->SetBitmap2(args[2].toStdString()) ||
        !w.bmpCompare->SetBitmap2(args[1].toStdString())) {
        std::fprintf(stderr, "viewer_screenshot: cannot load the drawings\n");
        return 1;
    }
    automation::Variant add, remove;
    w.bmpCompare->Compare(w.bmpDraw2.get(), w.bmpDraw1.get(), add, remove, w.CompareArrayNew, w.CompareArrayBL);
    w.txtDraw1Disp->SetText(args[1]);
    w.txtDraw2Disp->SetText(args[2]);
    w.bmpPane = {w.bmpCompare, w.bmpDraw1, w.bmpDraw2};
    w.chkAdds->SetValue(1);
    w.chkRemoves->SetValue(1);
    for (int16_t i = 0; i <= w.ViewNumber; ++i)
        w.DisplayPane(w.bmpPane[i], i);
    if (single == 0)
        w.mnuShowdiff->action()->trigger();
    else if (single == 1)
        w.mnuShowDraw1->action()->trigger();
    else if (single == 2)
        w.mnuShowDraw2->action()->trigger();

    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const QPixmap shot = w.grab();
    if (!shot.save(args[3])) {
        std::fprintf(stderr, "viewer_screenshot: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
