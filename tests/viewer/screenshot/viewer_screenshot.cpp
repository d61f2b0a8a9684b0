// Opens the viewer window on a comparison of two BMP files, saved as a result set and
// opened again as File > Open Results does, and saves a picture of the window: for
// looking at the window by eye.
//
//   viewer_screenshot DRAWING1.bmp DRAWING2.bmp OUT.png [STRINGTABLE.tsv] [options]
//
//   --single N        show the differences (0), drawing 1 (1) or drawing 2 (2) alone
//   --zoom X,Y,STEPS  zoom STEPS steps in around pane point X,Y of pane 0, as Ctrl and
//                     the wheel do
//   --underlay        drawing 1 beneath the differences
//   --pointer X,Y     the pointer over pane 0 at X,Y (the status bar shows where)
//   --size WxH        the window's outer size in pixels (default: the stored default)

#include "viewer/ViewerTexts.h"
#include "viewer/frmPixViewer.h"

#include "host/modResources.h"
#include "platform/system/StringModules.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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
    return viewer::LoadViewerTexts(table);
}

QList<int> numbers(const QString& text) {
    QList<int> out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,x]"))))
        out.push_back(part.toInt());
    return out;
}

void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: viewer_screenshot DRAWING1.bmp DRAWING2.bmp OUT.png [TABLE.tsv] [--single N] "
                             "[--zoom X,Y,STEPS] [--underlay] [--pointer X,Y] [--size WxH]\n");
        return 2;
    }
    int single = -1;
    bool underlay = false;
    QList<int> zoom, pointer, size;
    QString table;
    for (int i = 4; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--single") && i + 1 < args.size())
            single = args[++i].toInt();
        else if (args[i] == QLatin1String("--zoom") && i + 1 < args.size())
            zoom = numbers(args[++i]);
        else if (args[i] == QLatin1String("--pointer") && i + 1 < args.size())
            pointer = numbers(args[++i]);
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size())
            size = numbers(args[++i]);
        else if (args[i] == QLatin1String("--underlay"))
            underlay = true;
        else
            table = args[i];
    }
    // A private settings folder: the picture never depends on a stored window size.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    if (size.size() == 2) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrello"), QStringLiteral("Tavrello"));
        s.setValue(QStringLiteral("Options/WindowWidth"), QString::number(size[0]));
        s.setValue(QStringLiteral("Options/WindowHeight"), QString::number(size[1]));
    }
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
    w.bmpPane = {w.bmpCompare, w.bmpDraw1, w.bmpDraw2};
    w.chkAdds->SetValue(1);
    w.chkRemoves->SetValue(1);
    // Saved and opened again, as a user would have it: the title names the set and the
    // status bar counts its differences.
    QTemporaryDir results;
    QString name = QFileInfo(args[1]).completeBaseName();
    if (name.endsWith(QLatin1String(".Original")))
        name.chop(9);
    const std::string base = QDir(results.path()).filePath(name).toStdString();
    w.SaveResults(base);
    if (w.outcome.filesWritten.size() != 3) {
        std::fprintf(stderr, "viewer_screenshot: cannot write the result set: %s\n",
                     w.outcome.saveFailureReason.c_str());
        return 1;
    }
    w.OpenResultSet(base + ".Compare.BMP");
    if (underlay)
        w.SetUnderlay(true);
    if (single == 0)
        w.mnuShowdiff->action()->trigger();
    else if (single == 1)
        w.mnuShowDraw1->action()->trigger();
    else if (single == 2)
        w.mnuShowDraw2->action()->trigger();
    if (zoom.size() == 3)
        w.zoomBySteps(zoom[2], 0, zoom[0], zoom[1]);
    settle();
    if (pointer.size() == 2)
        emit w.Pix[0]->MouseMove(0, 0, pointer[0], pointer[1]);

    settle();
    const QPixmap shot = w.grab();
    if (!shot.save(args[3])) {
        std::fprintf(stderr, "viewer_screenshot: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
