// Compare against the cost of moving the same bytes: a memcpy of both inputs and the
// receiver, and the floor, a plain pass that reads both inputs and writes the receiver
// once; at the end a table of Compare's ratios to both, from the medians of
// interleaved repetitions. Also SetBitmap2 of a large file against malloc + read of the
// same file.

#include "RatioReport.h"
#include "engine/PixelBuffer.h"
#include "engine/clsBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Times Compare and sets it beside plain passes over the same amount of memory, and loading a
// bitmap beside reading the same file. Input pictures are computed, written as BMP files and
// loaded through SetBitmap2; pairFor keeps the loaded pairs, which Compare and the two
// read-and-write floors share. Their receivers are overwritten in each round, while the inputs are
// only read. After the runs, main fetches medians by benchmark name, so function names, arguments
// and argument labels must agree with the texts it builds.
enum class Kind { Identical, Sparse, Dense };

// A drawing-like picture: white with thin black lines.
bool drawingInk(int x, int y) {
    // Three families of lines: upright every 97 columns, level every 61 rows, and slanted where x
    // + 2y is a multiple of 401, for example at (5, 198).
    return x % 97 == 0 || y % 61 == 0 || (x + 2 * y) % 401 == 0;
}

// Starts from the baseline pixel and flips it where the kind asks for a change; Identical falls
// through both branches unchanged.
bool revisedInk(Kind kind, int x, int y, int w, int h) {
    bool ink = drawingInk(x, y);
    if (kind == Kind::Sparse) {
        // About 20 local changes: small crosses and moved stubs.
        for (int i = 0; i < 20; ++i) {
            // Width and height must be above 40, or the remainder has no valid divisor. In a 2000
            // x 1500 picture i = 1 gives the centre (99, 1089). Centres stay 20 pixels inside the
            // edges, enough for arms of 11 pixels.
            int cx = (i * 7919) % (w - 40) + 20, cy = (i * 104729) % (h - 40) + 20;
            if ((std::abs(x - cx) < 12 && y == cy) || (std::abs(y - cy) < 12 && x == cx))
                ink = !ink;
        }
    } else if (kind == Kind::Dense && (x + y * w) % 7 == 0) {
        // Counts pixels in scan order, so the pattern depends on the width. With w = 2000, row 0
        // flips columns 0, 7, 14 and row 1 flips 2, 9, 16.
        ink = !ink;
    }
    return ink;
}

std::string writeBmp(const std::string& path, int w, int h, Kind kind, bool revised) {
    // BMP rows are padded to a multiple of 4 bytes, and none is added here. The width must
    // therefore be a multiple of 4, as 2000 (6000 bytes) and 4500 (13500 bytes) are.
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uint8_t> file(54 + rowBytes * h, 0xFF);
    int32_t v;
    file[0] = 'B';
    file[1] = 'M';
    // Header plus pixels: 9,000,054 bytes for 2000 x 1500 and 45,562,554 for 4500 x 3375, both
    // within 32 bits.
    v = int32_t(file.size());
    std::memcpy(&file[2], &v, 4);
    std::memset(&file[6], 0, 4);
    v = 54;
    std::memcpy(&file[10], &v, 4);
    v = 40;
    std::memcpy(&file[14], &v, 4);
    std::memcpy(&file[18], &w, 4);
    std::memcpy(&file[22], &h, 4);
    // One plane, then 24 bits per pixel; these two fields are 16 bits wide, unlike their
    // neighbours.
    int16_t s = 1;
    std::memcpy(&file[26], &s, 2);
    s = 24;
    std::memcpy(&file[28], &s, 2);
    // The buffer was filled with 0xFF, so the rest of the header needs zeroing; a zero compression
    // field means plain pixels.
    std::memset(&file[30], 0, 24);
    for (int y = 0; y < h; ++y) {
        // The height is positive, so rows are stored bottom to top and y = 0 ends up last in the
        // file.
        uint8_t* row = file.data() + 54 + rowBytes * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x)
            if (revised ? revisedInk(kind, x, y, w, h) : drawingInk(x, y))
                std::memset(row + 3 * x, 0, 3);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

// Compare and the floors write into the receiver, which is why it is a bitmap of its own and not
// one of the inputs.
struct Pair {
    engine::clsBitmap revised, baseline, receiver;
};

const std::string& benchFolder() {
    return benchsupport::privateFolder();
}

// Builds a pair on first request and returns the same one later. Benchmarks call it before their
// timed loop, so writing and loading the files isn't measured.
Pair& pairFor(int w, int h, Kind kind) {
    static std::map<std::tuple<int, int, int>, std::unique_ptr<Pair>> cache;
    auto key = std::make_tuple(w, h, int(kind));
    auto& slot = cache[key];
    if (!slot) {
        slot = std::make_unique<Pair>();
        // Width and kind tell the files apart, which is enough as the two sizes used differ in
        // width.
        const std::string base = benchFolder() + "/" + std::to_string(w) + "_" + std::to_string(int(kind));
        slot->baseline.SetBitmap2(writeBmp(base + "_a.bmp", w, h, kind, false));
        slot->revised.SetBitmap2(writeBmp(base + "_b.bmp", w, h, kind, true));
        // Loads the revised file a second time, after the line above has written it, so the
        // receiver has the same size and format as the inputs.
        slot->receiver.SetBitmap2(base + "_b.bmp");
    }
    return *slot;
}

void BM_Compare(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Pair& p = pairFor(w, h, Kind(state.range(2)));
    size_t found = 0;
    for (auto _ : state) {
        automation::Variant ac, rc, adds, rems;
        p.receiver.Compare(&p.revised, &p.baseline, ac, rc, adds, rems);
        // The result arrays go away with the variants at the end of the round, so the count is
        // taken here.
        found = size_t(adds.array()->upperBound(1) + rems.array()->upperBound(1));
        benchmark::ClobberMemory();
    }
    state.counters["differences"] = double(found);
    // Two inputs and the receiver at 3 bytes per pixel: 136,687,500 bytes a round for 4500 x 3375,
    // the same total that BM_Memcpy counts.
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(w) * h * 3);
}

// The bytes of both inputs and the receiver, copied once.
void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 3 * 3;
    // Filling both vectors touches their pages before the clock starts, so the loop measures
    // copying and not first-time page faults.
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The floor: read both inputs, write the receiver once.
void BM_ReadReadWrite(benchmark::State& state) {
    Pair& p = pairFor(int(state.range(0)), int(state.range(1)), Kind::Identical);
    const size_t bytes = p.receiver.rowBytes() * size_t(p.receiver.Height());
    for (auto _ : state) {
        const uint64_t* a = reinterpret_cast<const uint64_t*>(p.revised.bits());
        const uint64_t* b = reinterpret_cast<const uint64_t*>(p.baseline.bits());
        uint64_t* r = reinterpret_cast<uint64_t*>(p.receiver.bits());
        // Works in whole 8-byte words; a remainder of fewer than 8 bytes at the end of the image
        // is left out.
        for (size_t i = 0; i < bytes / 8; ++i)
            r[i] = ~(a[i] ^ b[i]); // equal inputs give white
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * 3);
}

// The floor with the receiver's stores as Compare makes them: each row of both inputs
// read (folded into a register so that the reads stay), the receiver's row filled
// with white, rows in memory order. A fill needs no read of the old bytes, which
// the floor's computed stores do.
void BM_ReadReadFill(benchmark::State& state) {
    Pair& p = pairFor(int(state.range(0)), int(state.range(1)), Kind::Identical);
    const size_t rowBytes = p.receiver.rowBytes(), words = rowBytes / 8;
    for (auto _ : state) {
        uint64_t folded = 0;
        // Rows are numbered from 1, so the loop includes Height().
        for (int32_t s = 1; s <= p.receiver.Height(); ++s) {
            const uint8_t* a = p.revised.row(s).data();
            const uint8_t* b = p.baseline.row(s).data();
            for (size_t i = 0; i < words; ++i) {
                uint64_t x, y;
                // Loads through memcpy because a row need not start on an 8-byte boundary: a row
                // length of 13500 is no multiple of 8.
                std::memcpy(&x, a + 8 * i, 8);
                std::memcpy(&y, b + 8 * i, 8);
                folded |= x ^ y;
            }
            std::memset(p.receiver.row(s).data(), 0xFF, rowBytes);
        }
        // Without a visible use of folded the compiler could drop the reads and leave only the
        // fill.
        benchmark::DoNotOptimize(folded);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * p.receiver.Height() * 3);
}

// Written on the first call, which the three loading benchmarks make before their loops, so they
// all read one and the same file.
const std::string& bigFile() {
    static std::string path = writeBmp(benchFolder() + "/big.bmp", 4500, 3375, Kind::Identical, false);
    return path;
}

void BM_SetBitmap2(benchmark::State& state) {
    const std::string& path = bigFile();
    for (auto _ : state) {
        // A new bitmap in each round puts allocation and release into the time, to match the fresh
        // buffer of BM_MallocRead.
        engine::clsBitmap b;
        b.SetBitmap2(path);
        benchmark::DoNotOptimize(b.bits());
    }
}

void readInto(uint8_t* buffer, const std::string& path, size_t size) {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (done < size) {
        // pread may deliver less than asked, so the loop continues at the byte reached so far. The
        // added 54 skips the header. A result of 0 or below ends the loop, which would otherwise
        // never finish on a file that is too short.
        ssize_t n = ::pread(fd, buffer + done, size - done, off_t(54 + done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
}

// Fresh buffer each time, with the same huge-page advice the engine gives.
void BM_MallocRead(benchmark::State& state) {
    const std::string& path = bigFile();
    const size_t size = size_t(4500) * 3375 * 3;
    for (auto _ : state) {
        engine::PixelBuffer buffer(size, false);
        readInto(buffer.data(), path, size);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The same read into a buffer whose pages are already there.
void BM_ReadTouched(benchmark::State& state) {
    const std::string& path = bigFile();
    const size_t size = size_t(4500) * 3375 * 3;
    engine::PixelBuffer buffer(size, false);
    // Writing the whole buffer brings its pages in before timing, so the gap to BM_MallocRead
    // shows what fresh pages cost.
    std::memset(buffer.data(), 0, size);
    for (auto _ : state) {
        readInto(buffer.data(), path, size);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Registers six cases, two sizes by three kinds; the numbers 0 to 2 are cast back to Kind in
// BM_Compare and must follow the order of the enum.
void sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{2000, 1500}, std::pair{4500, 3375}})
        for (int kind = 0; kind < 3; ++kind)
            b->Args({w, h, kind});
}

void plainSizes(benchmark::internal::Benchmark* b) {
    b->Args({2000, 1500})->Args({4500, 3375});
}

} // namespace

BENCHMARK(BM_Memcpy)->Apply(plainSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReadWrite)->Apply(plainSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReadFill)->Apply(plainSizes)->Unit(benchmark::kMillisecond);
// The labels become part of the run name, as in BM_Compare/w:2000/h:1500/kind:0, and main searches
// for exactly that form.
BENCHMARK(BM_Compare)->Apply(sizes)->ArgNames({"w", "h", "kind"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetBitmap2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTouched)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [](const benchsupport::MedianCollector& m) {
        std::printf("\nCompare, medians of the repetitions; ratios to the floor (read, read, write),\n"
                    "to read, read, fill and to memcpy of the same run\n");
        std::printf("%-44s %12s  %7s  %7s  %7s\n", "case", "time", "floor", "fill", "memcpy");
        // Indexed by the value of Kind, so the order must match the enum.
        static const char* kinds[] = {"identical", "sparse", "dense"};
        for (auto [w, h] : {std::pair{2000, 1500}, std::pair{4500, 3375}}) {
            const std::string size = std::to_string(w) + "/" + std::to_string(h);
            // These benchmarks have no argument labels, so their names hold bare numbers, such as
            // BM_Memcpy/2000/1500.
            const double floor = m.median("BM_ReadReadWrite/" + size), fill = m.median("BM_ReadReadFill/" + size),
                         copy = m.median("BM_Memcpy/" + size);
            const std::string at = std::to_string(w) + " x " + std::to_string(h);
            benchsupport::printRatioRow((at + " memcpy").c_str(), copy, {floor, fill, copy});
            benchsupport::printRatioRow((at + " read, read, write (floor)").c_str(), floor, {floor, fill, copy});
            benchsupport::printRatioRow((at + " read, read, fill").c_str(), fill, {floor, fill, copy});
            for (int kind = 0; kind < 3; ++kind) {
                const double t = m.median("BM_Compare/w:" + std::to_string(w) + "/h:" + std::to_string(h) +
                                          "/kind:" + std::to_string(kind));
                benchsupport::printRatioRow((at + " Compare, " + kinds[kind]).c_str(), t, {floor, fill, copy});
            }
        }
        const double fresh = m.median("BM_MallocRead");
        // The median serves as the divisor of the row, so the row is printed only when it is above
        // zero.
        if (fresh > 0)
            benchsupport::printRatioRow("SetBitmap2 / malloc + read", m.median("BM_SetBitmap2"), {fresh});
    });
}
