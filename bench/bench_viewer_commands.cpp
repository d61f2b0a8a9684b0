// The viewer's commands at the two ends of the resolution scale: one mouse move of a
// rubber-band drag (pane redrawn at the current view, band drawn), one scroll step
// while zoomed (every shown pane redrawn), and saving and opening a result set. The
// compare command's own work once the drawings are rendered (the difference image's
// load, the overlays and the panes) and the save run in a shown window and in one that
// no screen shows (frmPixViewer::Headless), as CompareDrawings runs without a display.

#include "ViewerBench.h"
#include "viewer/frmPixViewer.h"

#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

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

// Argument 2: 1 for a window that no screen shows.
void BM_SaveResults(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    v.Headless = state.range(2) != 0;
    const std::string base = l->dir.filePath("set").toStdString();
    for (auto _ : state)
        v.SaveResults(base);
    if (v.outcome.filesWritten.size() != 3)
        state.SkipWithError("the set was not written");
}

// What RunCompare does once both renderings are loaded and compared: both boxes checked
// (the overlays painted, pane 0 redrawn) and every shown pane drawn.
void BM_ShowComparison(benchmark::State& state) {
    auto l = loadComparison(state);
    viewer::frmPixViewer& v = *l->window;
    v.Headless = state.range(2) != 0;
    for (auto _ : state) {
        v.UpdateOverlay(1, 1);
        for (int16_t i = 0; i <= v.ViewNumber; ++i)
            v.DisplayPane(v.bmpPane[i], i);
    }
}

// The difference image of RenderAndCompare: drawing 2's file read again (0), as before,
// or a copy of drawing 2's array (1), into a new object each time.
void BM_LoadDifferenceImage(benchmark::State& state) {
    auto l = loadComparison(state);
    const std::string revised = l->dir.filePath("b.bmp").toStdString();
    const engine::clsBitmap& draw2 = *l->window->bmpDraw2;
    for (auto _ : state) {
        engine::clsBitmap b;
        if (state.range(2) != 0)
            b.loadCopyOf(draw2);
        else
            b.SetBitmap2(revised);
        benchmark::DoNotOptimize(b.bits());
    }
}

void bothWindows(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{2000, 1500}, std::pair{4500, 3375}})
        for (int headless = 0; headless < 2; ++headless)
            b->Args({w, h, headless});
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
BENCHMARK(BM_SaveResults)->Apply(bothWindows)->ArgNames({"w", "h", "headless"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowComparison)->Apply(bothWindows)->ArgNames({"w", "h", "headless"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDifferenceImage)->Apply(bothWindows)->ArgNames({"w", "h", "copy"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenResults)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
