// What pairing sheets by content costs beyond the renderings, against the comparisons it
// chooses: the 2-page schematic of tests/data/real repeated into 20 pages per drawing,
// rendered once at resolution 3 (2000 x 1500) before timing. Pairing: each rendering
// loaded and reduced to its thumbnail, the likeness of every pair of sheets, the best
// assignment. Comparisons: per pair, both renderings loaded, Compare, the overlays and
// the three result files written. Target: pairing at most 0.3 x the comparisons.

#include "comparison/RenderedSheet.h"
#include "comparison/SheetPairing.h"
#include "comparison/SheetThumbnail.h"

#include "drawhost/BmpWriter.h"
#include "drawhost/drawing/Raster.h"
#include "drawhost/interface/DrawingFormats.h"
#include "engine/BmpWriter.h"
#include "engine/clsBitmap.h"
#include "platform/automation/DifferenceList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The two rendered pages alternate through the 20 places of a drawing, page 0 at the even indices
// and page 1 at the odd ones.
constexpr int kPages = 20;

// Each list holds kPages paths but only two distinct files, so four renderings stand in for 40
// sheets. The folder also takes the result files of Comparisons, and main removes it as a whole.
struct Renderings {
    std::filesystem::path folder;
    std::vector<std::string> drawing1, drawing2;
};

// Renders on the first call and hands out the same set afterwards. Both benchmarks call it ahead
// of their timed loop, which keeps opening and rendering the drawings out of the figures.
const Renderings& renderings() {
    static const Renderings r = [] {
        Renderings out;
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tavrello-bench-pairing-XXXXXX";
        out.folder = mkdtemp(tmpl);
        const std::string real = std::string(TAVRELLO_SOURCE_TREE) + "/tests/data/real/pdf-schematic-two-pages/";
        const auto a = drawhost::openDrawing(real + "A_16n_schematic_28a305e.pdf");
        const auto b = drawhost::openDrawing(real + "B_16n_schematic_48e60a4.pdf");
        out.drawing1.resize(kPages);
        out.drawing2.resize(kPages);
        for (int which = 1; which <= 2; ++which) {
            std::vector<std::string>& pages = which == 1 ? out.drawing1 : out.drawing2;
            for (int page = 0; page < 2; ++page) {
                drawhost::Raster raster(2000, 1500);
                (which == 1 ? a : b)->render(static_cast<size_t>(page), raster.view());
                const std::string file =
                    (out.folder / ("d" + std::to_string(which) + "p" + std::to_string(page) + ".bmp")).string();
                drawhost::writeBmp24(file, raster);
                // For page 1 this fills indices 1, 3, 5 up to 19 with the same path.
                for (int k = page; k < kPages; k += 2)
                    pages[k] = file;
            }
        }
        return out;
    }();
    return r;
}

void Pairing(benchmark::State& state) {
    const Renderings& r = renderings();
    for (auto _ : state) {
        std::vector<comparison::SheetThumbnail> t1, t2;
        std::vector<comparison::PairingSheet> s1, s2;
        for (int k = 0; k < kPages; ++k) {
            // New bitmaps for every sheet in every round, so that reading the files counts as part
            // of the pairing.
            engine::clsBitmap b1, b2;
            b1.SetBitmap2(r.drawing1[k]);
            t1.push_back(comparison::SheetThumbnail::of(comparison::pixelsOf(b1)));
            b2.SetBitmap2(r.drawing2[k]);
            t2.push_back(comparison::SheetThumbnail::of(comparison::pixelsOf(b2)));
            s1.push_back({"Sheet" + std::to_string(k + 1), true});
            s2.push_back({"Sheet" + std::to_string(k + 1), true});
        }
        // The callback gets indices into s1 and s2, so t1 and t2 must be filled in the same order
        // as those. With the thumbnails made beforehand, a round loads 40 renderings however many
        // pairs are scored.
        auto pairs = comparison::pairSheets(s1, s2, [&](size_t i, size_t j) { return t1[i].likeness(t2[j]); });
        benchmark::DoNotOptimize(pairs);
    }
}

void Comparisons(benchmark::State& state) {
    const Renderings& r = renderings();
    // Every pair writes to the same three names, so the folder does not grow with the number of
    // rounds.
    const std::string base = (r.folder / "set").string();
    for (auto _ : state) {
        for (int k = 0; k < kPages; ++k) {
            engine::clsBitmap draw1, draw2, compare;
            draw1.SetBitmap2(r.drawing1[k]);
            draw2.SetBitmap2(r.drawing2[k]);
            // Compare blanks the object it is called on, so a third bitmap is the receiver and
            // draw2 keeps its pixels for the Revised file.
            compare.SetBitmap2(r.drawing2[k]);
            automation::Variant add = automation::Variant::fromInt32(0), remove = automation::Variant::fromInt32(0);
            automation::Variant added = automation::emptyDifferenceList(), removed = automation::emptyDifferenceList();
            compare.Compare(&draw2, &draw1, add, remove, added, removed);
            // The overlays need the lists that Compare has just filled, and must be painted before
            // the Compare file is written.
            compare.OverlayAdded(0x00FF00, added);
            compare.OverlayRemoved(0xFF0000, removed);
            engine::WriteBmpFile(base + ".Original.BMP", comparison::pixelsOf(draw1));
            engine::WriteBmpFile(base + ".Revised.BMP", comparison::pixelsOf(draw2));
            engine::WriteBmpFile(base + ".Compare.BMP", comparison::pixelsOf(compare));
        }
    }
}

BENCHMARK(Pairing)->Unit(benchmark::kMillisecond);
BENCHMARK(Comparisons)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    // Runs after both benchmarks because they share the folder. With the error_code overload a
    // failed removal does not throw, and the exit status stays 0.
    std::filesystem::remove_all(renderings().folder, ec);
    return 0;
}
