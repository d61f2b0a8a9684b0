// The viewer window's work per event: a layout pass on every Resize (three panes
// redrawn from their bitmaps, the size stored) and an overlay toggle (one pass over a
// difference list, pane 0 redrawn), against the floor of the stretches alone.

#include "ViewerBench.h"
#include "viewer/frmPixViewer.h"

#include "engine/HeadlessPictureBox.h"
#include "platform/automation/DifferenceList.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using benchsupport::app;
using benchsupport::drawing;

using benchsupport::loadComparison;
using benchsupport::Loaded;

void BM_LayoutPass(benchmark::State& state) {
    auto l = loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        l->window->LayoutWindow(1);
}

// The floor: the three stretches of a pass into panes of the same size.
void BM_ThreeStretches(benchmark::State& state) {
    auto l = loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    viewer::frmPixViewer& v = *l->window;
    engine::HeadlessPictureBox box(v.Pix[0]->clientWidthPx(), v.Pix[0]->clientHeightPx());
    using automation::Variant;
    const Variant dc = Variant::fromInt32(static_cast<int32_t>(box.hDC()));
    const Variant dw = Variant::fromDouble(v.SrcWidth * v.ZoomFactor),
                  dh = Variant::fromDouble(v.SrcHeight * v.ZoomFactor);
    for (auto _ : state)
        for (int i = 0; i < 3; ++i)
            v.bmpPane[i]->DisplayZoomedImage(dc, dw, dh, Variant::fromInt32(v.ULX), Variant::fromInt32(v.ULY),
                                             Variant::fromInt32(v.SrcWidth), Variant::fromInt32(v.SrcHeight));
}

void BM_OverlayToggle(benchmark::State& state) {
    auto l = loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    viewer::frmPixViewer& v = *l->window;
    int value = 0;
    for (auto _ : state) {
        v.chkAdds->SetValue(value);
        value ^= 1;
    }
    state.counters["added"] = static_cast<double>(v.CompareArrayNew.array()->upperBound(1));
}

// The same pass with drawing 1 beneath the changes of pane 0: one more stretch, into
// the underlay's scratch surface, and one pass over pane 0's rows.
void BM_LayoutPassUnderlay(benchmark::State& state) {
    auto l = loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    l->window->SetUnderlay(true);
    for (auto _ : state)
        l->window->LayoutWindow(1);
}

// One step of + or Ctrl and the wheel, in and out by turns from a zoomed view: the bars
// placed and ranged, the three panes redrawn at the new zoom.
void BM_ZoomStep(benchmark::State& state) {
    auto l = loadComparison(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    viewer::frmPixViewer& v = *l->window;
    v.zoomBySteps(4, 0, 200, 150);
    int steps = 1;
    for (auto _ : state) {
        v.zoomBySteps(steps, 0, 200, 150);
        steps = -steps;
    }
}

} // namespace

BENCHMARK(BM_LayoutPassUnderlay)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutPass)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeStretches)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayToggle)->Args({2000, 1500})->Args({4500, 3375})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
