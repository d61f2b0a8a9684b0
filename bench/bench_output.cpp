// The engine's output against the cost of moving the same bytes:
//  - a BLACKONWHITE shrink of 4500 x 3375 to 1200 x 900 beside a memcpy of the source;
//  - CreateBMP's file part (temporary file, rows, rename) beside one write() of the same
//    bytes to a new file, and its drawing into a box that already has the image's size;
//  - OverlayAdded of 1,000,000 entries in scan order, bounds check included, beside a
//    plain loop that stores the same three bytes at the same positions.

#include "RatioReport.h"
#include "engine/BmpWriter.h"
#include "engine/HeadlessPictureBox.h"
#include "engine/clsBitmap.h"
#include "platform/automation/DifferenceList.h"
#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times drawing, saving and overlaying one large bitmap, with a plain memory or file operation of
// the same size as the yardstick for each group. The benchmarks share a bitmap that is built on
// first use, and the two overlay benchmarks share one list of entries. Those two also write green
// pixels into the shared bitmap, so its contents change during the run while its size does not. At
// the end main looks up medians by run name and prints each beside its floor.
constexpr int kW = 4500;
constexpr int kH = 3375;
// Must stay well below the pixel count: overlayList divides the 15,187,500 pixels by it and needs
// a whole step of at least 1, here 15.
constexpr size_t kEntries = 1'000'000;

// Lines at every 97th column and every 61st row, plus slanted ones; (3, 199) is ink through the
// last term, as 3 + 398 = 401.
bool drawingInk(int x, int y) {
    return x % 97 == 0 || y % 61 == 0 || (x + 2 * y) % 401 == 0;
}

const std::string& benchFolder() {
    return benchsupport::privateFolder();
}

// A 24-bit drawing of 4500 x 3375 loaded from a file, as rendering leaves it.
engine::clsBitmap& drawing() {
    // The bitmap is allocated once and kept until the process ends, so the returned reference
    // stays valid throughout.
    static engine::clsBitmap* b = [] {
        const size_t rowBytes = size_t(kW) * 3;
        std::vector<uint8_t> file(54 + rowBytes * kH, 0xFF);
        // Named variables of the exact field widths, copied bytewise below because several header
        // offsets are not multiples of 4.
        const int32_t size = int32_t(file.size()), off = 54, info = 40, w = kW, h = kH;
        const int16_t planes = 1, bits = 24;
        file[0] = 'B', file[1] = 'M';
        std::memcpy(&file[2], &size, 4);
        std::memset(&file[6], 0, 4);
        std::memcpy(&file[10], &off, 4);
        std::memcpy(&file[14], &info, 4);
        std::memcpy(&file[18], &w, 4);
        std::memcpy(&file[22], &h, 4);
        std::memcpy(&file[26], &planes, 2);
        std::memcpy(&file[28], &bits, 2);
        std::memset(&file[30], 0, 24);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (drawingInk(x, y))
                    std::memset(&file[54 + rowBytes * size_t(kH - 1 - y) + size_t(x) * 3], 0, 3);
        const std::string path = benchFolder() + "/drawing.bmp";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        auto* bitmap = new engine::clsBitmap;
        bitmap->SetBitmap2(path);
        return bitmap;
    }();
    return *b;
}

// Pixel bytes without the header: 45,562,500.
size_t imageBytes() {
    return size_t(kW) * kH * 3;
}

void BM_MemcpySource(benchmark::State& state) {
    const engine::clsBitmap& b = drawing();
    // The vector is zero-filled here, so its pages exist before the first timed copy.
    std::vector<uint8_t> to(imageBytes());
    for (auto _ : state) {
        std::memcpy(to.data(), b.bits(), imageBytes());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(imageBytes()));
}
// UseRealTime appends /real_time to the run name, and the lookups in main include that ending.
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShrinkToPane(benchmark::State& state) {
    engine::clsBitmap& b = drawing();
    const int mode = static_cast<int>(state.range(0));
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP pane = gdi::CreateCompatibleBitmap(dc, 1200, 900);
    // StretchDIBits draws into whatever bitmap the context holds, so the pane has to be selected
    // before the loop.
    gdi::SelectObject(dc, pane);
    gdi::SetStretchBltMode(dc, mode);
    const gdi::BITMAPINFO info = b.BMInfo();
    for (auto _ : state) {
        // Both directions shrink by 3.75 (4500 / 1200 and 3375 / 900), so the picture keeps its
        // proportions and about 14 source pixels fall on each pane pixel.
        gdi::StretchDIBits(dc, 0, 0, 1200, 900, 0, 0, kW, kH, b.bits(), &info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Counts the source bytes, not the smaller pane, so the rate compares directly with
    // BM_MemcpySource.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(imageBytes()));
    // The context goes first, because GDI does not delete a bitmap that is still selected into
    // one.
    gdi::DeleteDC(dc);
    gdi::DeleteObject(pane);
}
// The numeric value of the mode becomes part of the run name; main builds its lookup from the same
// constants.
BENCHMARK(BM_ShrinkToPane)
    ->Arg(gdi::BLACKONWHITE)
    ->Arg(gdi::COLORONCOLOR)
    ->Arg(gdi::HALFTONE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor for the file part: the same 54 + W x H x 3 bytes with one write() into a
// new file (open, write, close, no fsync).
void BM_WriteOnce(benchmark::State& state) {
    const engine::clsBitmap& b = drawing();
    // The 54 header bytes stay zero, since only the amount written matters here.
    std::vector<uint8_t> bytes(54 + imageBytes(), 0);
    std::memcpy(bytes.data() + 54, b.bits(), imageBytes());
    const std::string path = benchFolder() + "/once.bmp";
    for (auto _ : state) {
        // Removing the old file is kept off the clock, yet it must happen in each round so that
        // open creates a new file instead of truncating one.
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure too, because the round would then have moved fewer
        // bytes than the rate claims.
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            state.SkipWithError("write failed");
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WriteOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateBmpFilePart(benchmark::State& state) {
    const engine::clsBitmap& b = drawing();
    const std::string path = benchFolder() + "/result.bmp";
    for (auto _ : state) {
        state.PauseTiming();
        unlink(path.c_str()); // each round replaces nothing, as the floor creates anew
        state.ResumeTiming();
        // Passes a view of the bitmap's own pixels with their dimensions, so no drawing step is
        // included in the time.
        engine::WriteBmpFile(path, {b.bits(), b.Width(), b.Height(), b.channels()});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(54 + imageBytes()));
}
BENCHMARK(BM_CreateBmpFilePart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing step of CreateBMP into a box that already has the image's size.
void BM_CreateBmpDrawIntoBox(benchmark::State& state) {
    engine::clsBitmap& b = drawing();
    // The box is made at the image's size outside the loop, which leaves only the drawing to be
    // timed.
    engine::HeadlessPictureBox box(kW, kH);
    for (auto _ : state) {
        // DisplayImage takes its target as a variant, so the context handle is wrapped as a 32-bit
        // integer.
        b.DisplayImage(automation::Variant::fromInt32(static_cast<int32_t>(box.hDC())));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CreateBmpDrawIntoBox)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the full CreateBMP, the drawing into the box and the file together, on a path that is
// cleared before each round.
void BM_CreateBmpWhole(benchmark::State& state) {
    engine::clsBitmap& b = drawing();
    auto box = std::make_shared<engine::HeadlessPictureBox>(kW, kH);
    const automation::Variant boxVariant = automation::Variant::fromObject(box);
    const std::string path = benchFolder() + "/whole.bmp";
    for (auto _ : state) {
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
        b.CreateBMP(boxVariant, path);
    }
}
BENCHMARK(BM_CreateBmpWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000,000 entries in scan order, spread over the whole image.
const automation::Variant& overlayList() {
    static const automation::Variant list = [] {
        std::vector<automation::DifferenceEntry> entries;
        entries.reserve(kEntries);
        const uint64_t pixels = uint64_t(kW) * kH;
        for (size_t k = 0; k < kEntries; ++k) {
            // The first term spaces the entries evenly and the second moves them by 0 to 14
            // pixels: k = 1, 2, 3 give 22, 44, 51. Neighbouring bases lie at least 15 apart and
            // the offset falls by at most 8, so positions strictly rise. The product reaches about
            // 1.5e13 and needs 64 bits.
            const uint64_t at = k * pixels / kEntries + (k * 7) % (pixels / kEntries);
            // Turns the pixel index into coordinates that start at 1, so 22 becomes (23, 1). The
            // largest values, 4500 and 3375, fit in 16 bits.
            entries.push_back({int16_t(at % kW + 1), int16_t(at / kW + 1)});
        }
        return automation::makeDifferenceList(std::move(entries));
    }();
    return list;
}

void BM_PlainStoreLoop(benchmark::State& state) {
    engine::clsBitmap& b = drawing();
    // The cast relies on overlayList having built its array with makeDifferenceList.
    const auto& entries = static_cast<const automation::DifferenceList&>(*overlayList().array()).entries();
    uint8_t* bits = b.bits();
    for (auto _ : state) {
        for (const automation::DifferenceEntry& e : entries) {
            // Entries count rows from the top while memory starts with the bottom row. The entry
            // (23, 1) therefore goes to row 3374 and byte (3374 * 4500 + 22) * 3 = 45,549,066.
            uint8_t* p = bits + (size_t(kH - e.y) * kW + size_t(e.x - 1)) * 3;
            p[0] = 0;
            p[1] = 255;
            p[2] = 0;
        }
        benchmark::ClobberMemory();
    }
    // The rate is given in entries, since the stores touch just a small part of the image.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntries));
}
BENCHMARK(BM_PlainStoreLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayAdded(benchmark::State& state) {
    engine::clsBitmap& b = drawing();
    const automation::Variant& list = overlayList();
    for (auto _ : state) {
        // The same green that the plain loop stores, so both benchmarks leave equal bytes at equal
        // positions.
        b.OverlayAdded(0x00FF00, list);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntries));
}
BENCHMARK(BM_OverlayAdded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The callback receives the collected medians and only prints. Renaming a benchmark, or dropping
// its UseRealTime, means changing the matching text here as well.
int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [](const benchsupport::MedianCollector& m) {
        std::printf("\nMedians of the repetitions, each beside its floor of the same run\n");
        std::printf("%-44s %12s  %7s\n", "case", "time", "ratio");
        const double copy = m.median("BM_MemcpySource/real_time");
        benchsupport::printRatioRow("memcpy of the source (45.6 MB)", copy, {copy});
        // The number rebuilds the run name and the text labels the row, so a mode added to
        // BM_ShrinkToPane needs an entry here to appear in the table.
        const std::pair<int, const char*> modes[] = {
            {gdi::BLACKONWHITE, "BLACKONWHITE"}, {gdi::COLORONCOLOR, "COLORONCOLOR"}, {gdi::HALFTONE, "HALFTONE"}};
        for (auto [mode, name] : modes)
            benchsupport::printRatioRow((std::string("shrink to 1200 x 900, ") + name).c_str(),
                                        m.median("BM_ShrinkToPane/" + std::to_string(mode) + "/real_time"), {copy});
        const double once = m.median("BM_WriteOnce/real_time");
        benchsupport::printRatioRow("one write of the file's bytes", once, {once});
        benchsupport::printRatioRow("CreateBMP file part", m.median("BM_CreateBmpFilePart/real_time"), {once});
        const double plain = m.median("BM_PlainStoreLoop/real_time");
        benchsupport::printRatioRow("plain store loop, 1,000,000 entries", plain, {plain});
        benchsupport::printRatioRow("OverlayAdded, 1,000,000 entries", m.median("BM_OverlayAdded/real_time"), {plain});
    });
}
