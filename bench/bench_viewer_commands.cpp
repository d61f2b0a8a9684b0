// The viewer's commands at the two ends of the resolution scale: one mouse move of a
// rubber-band drag (pane redrawn at the current view, band drawn), one scroll step
// while zoomed (every shown pane redrawn), and saving and opening a result set.

#include "ViewerBench.h"
#include "viewer/frmPixViewer.h"

#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchsupport::app;
using benchsupport::drawing;

using benchsupport::loadComparison;
using benchsupport::Loaded;

std::unique_ptr<Loaded> loadComparison(const benchmark::State& state) {
    return loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void zoomIn(viewer::frmPixViewer& v) {
    v.SetZoomAreaMode(1);
    emit v.Pix[0]->MouseDown(1, 0, 40, 40);
    emit v.Pix[0]->MouseMove(1, 0, 200, 160);
    emit v.Pix[0]->MouseUp(1, 0, 200, 160);
}

void BM_BandMouseMove(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    emit v.Pix[0]->MouseDown(1, 0, 20, 20);
    int x = 100;
    for (auto _ : state) {
        emit v.Pix[0]->MouseMove(1, 0, x, 150);
        x = x == 100 ? 101 : 100;
    }
}

void BM_ScrollStepZoomed(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    zoomIn(v);
    const int16_t top = v.VScroll2[0]->Value();
    int16_t step = 5;
    for (auto _ : state) {
        v.VScroll2[1]->SetValue(static_cast<int16_t>(top + step));
        step = static_cast<int16_t>(-step);
    }
    state.counters["visible_rows"] = v.SrcHeight;
}

void BM_SaveResults(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    const std::string base = l->dir.filePath("set").toStdString();
    for (auto _ : state)
        v.SaveResults(base);
    if (v.outcome.filesWritten.size() != 3)
        state.SkipWithError("the set was not written");
}

void BM_OpenResults(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    const std::string base = l->dir.filePath("set").toStdString();
    v.SaveResults(base);
    ui::DialogService& dialogs = ui::DialogService::instance();
    dialogs.setResponder([&](const ui::DialogRequest&, QDialog&) {
        return ui::DialogResponse::choosePath(QString::fromStdString(base + ".Compare.BMP"));
    });
    for (auto _ : state)
        v.OpenResults();
    dialogs.clearResponders();
}

} // namespace

BENCHMARK(BM_BandMouseMove)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepZoomed)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveResults)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenResults)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
