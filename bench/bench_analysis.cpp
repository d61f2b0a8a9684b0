// The analysis against the work it rides on: differences (exact, tolerance 1), regions
// and the shift suggestion against the engine's Compare of the same sparse pair, and
// estimating the shift against rendering the sheet it is estimated for.

#include "analysis/Alignment.h"
#include "analysis/Differences.h"
#include "analysis/Regions.h"
#include "engine/clsBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times the analysis functions on drawings that are made once and then reused by the benchmarks.
// For the made-up pairs, writeBmp computes each pixel from the ink functions, pairFor loads the
// files, builds the ink masks and runs one Compare, and the benchmarks take their inputs and
// difference counts from that cached result. The gantry pair comes from real PDF sheets, which a
// child process renders to BMP first. This preparation happens on the first request, before the
// timed loop of the benchmark that asks, so it stays out of the measured time.
extern char** environ;

namespace {

// The render function names the same size in its "4500x3375" text, so the two must change
// together. The width should stay a multiple of 4, because writeBmp adds no row padding.
constexpr int kW = 4500, kH = 3375;

// The pictures of bench_compare: white with thin black lines; "sparse" differs in 20
// small local places, "dense" in every 7th pixel; "shifted" is sparse moved by (1, 1).
enum class Kind { Sparse, Dense, Shifted };

// Vertical lines stand every 97 columns, horizontal ones every 61 rows, and the last term draws
// slanted lines. The pixel (1, 200) is ink only through the slant: 1 + 2 * 200 = 401.
bool drawingInk(int x, int y) {
    return x % 97 == 0 || y % 61 == 0 || (x + 2 * y) % 401 == 0;
}

// Gives the ink of the second drawing by flipping pixels of the first, so a flip on a line erases
// and a flip on white adds.
bool revisedInk(Kind kind, int x, int y) {
    // Shifted asks for the Sparse pixel one step up and left, so the recursion is one level deep.
    // Row 0 and column 0 have no such source pixel and stay white.
    if (kind == Kind::Shifted)
        return x >= 1 && y >= 1 && revisedInk(Kind::Sparse, x - 1, y - 1);
    bool ink = drawingInk(x, y);
    if (kind == Kind::Sparse) {
        for (int i = 0; i < 20; ++i) {
            // The multipliers scatter the crosses but give the same places on every run; i = 1
            // lands at (3479, 1364). Centres keep 20 pixels from the edges, so the arms, 11 pixels
            // each way, fit in the picture. The centre pixel meets both conditions but is flipped
            // once for its cross.
            int cx = (i * 7919) % (kW - 40) + 20, cy = (i * 104729) % (kH - 40) + 20;
            if ((std::abs(x - cx) < 12 && y == cy) || (std::abs(y - cy) < 12 && x == cx))
                ink = !ink;
        }
    } else if (kind == Kind::Dense && (x + y * kW) % 7 == 0) {
        // The test runs on the pixel's index in scan order. As 4500 % 7 is 6, the flipped columns
        // move by one per row: 0, 7, 14 in row 0 and 1, 8, 15 in row 1.
        ink = !ink;
    }
    return ink;
}

// A private folder for the pictures, removed at exit.
struct BenchFolder {
    std::string path;
    BenchFolder() : path((std::filesystem::temp_directory_path() / "tavrello-bench-analysis-XXXXXX").string()) {
        // mkdtemp replaces the X characters inside the string itself, so path then holds the real
        // folder name.
        if (!mkdtemp(path.data()))
            std::abort();
    }
    ~BenchFolder() {
        // With an error code, a failed removal is not thrown out of the destructor, where it would
        // end the process.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
// The folder is created on the first call and removed when static objects are destroyed at exit.
const std::string& benchFolder() {
    static const BenchFolder folder;
    return folder.path;
}

// Writes a 24-bit BMP of kW x kH and returns its path. With revised false the kind has no
// influence on the pixels.
std::string writeBmp(const std::string& name, bool revised, Kind kind) {
    const size_t rowBytes = size_t(kW) * 3;
    // Everything starts as 0xFF, which makes the pixels white, so the loop below touches only ink.
    // Header bytes must therefore be written even where they are zero.
    std::vector<uint8_t> file(54 + rowBytes * kH, 0xFF);
    // memcpy is used because header fields such as those at 2, 18 and 22 don't lie on 4-byte
    // boundaries.
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, int32_t(file.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, kW);
    put32(22, kH);
    file[26] = 1, file[27] = 0, file[28] = 24, file[29] = 0;
    std::memset(&file[30], 0, 24);
    for (int y = 0; y < kH; ++y) {
        // A positive height means the bottom row comes first: y = 3374 goes right after the 54
        // header bytes and y = 0 goes last. Rows of 13500 bytes already meet the format's 4-byte
        // alignment.
        uint8_t* row = file.data() + 54 + rowBytes * size_t(kH - 1 - y);
        for (int x = 0; x < kW; ++x)
            if (revised ? revisedInk(kind, x, y) : drawingInk(x, y))
                std::memset(row + 3 * x, 0, 3);
    }
    const std::string path = benchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

// The receiver is the bitmap Compare is called on, apart from its two inputs. The masks and entry
// lists are derived from drawing1 and drawing2 and must be rebuilt if those change.
struct Pair {
    engine::clsBitmap drawing1, drawing2, receiver;
    analysis::InkMask ink1, ink2;
    std::vector<automation::DifferenceEntry> additions, removals;
};

Pair& pairFor(Kind kind) {
    static std::map<int, std::unique_ptr<Pair>> cache;
    // The first lookup of a kind inserts an empty pointer, which the test below takes as not yet
    // built. The Pair itself lives on the heap, so returned references stay valid as the map
    // grows.
    auto& slot = cache[int(kind)];
    if (!slot) {
        slot = std::make_unique<Pair>();
        const std::string n = std::to_string(int(kind));
        slot->drawing1.SetBitmap2(writeBmp("a" + n + ".bmp", false, kind));
        slot->drawing2.SetBitmap2(writeBmp("b" + n + ".bmp", true, kind));
        // Reads the file that the line above has just written, so this order matters.
        slot->receiver.SetBitmap2(benchFolder() + "/b" + n + ".bmp");
        slot->ink1 = analysis::InkMask::of(analysis::viewOf(slot->drawing1));
        slot->ink2 = analysis::InkMask::of(analysis::viewOf(slot->drawing2));
        automation::Variant ac, rc, adds, rems;
        // The revised drawing goes first and the baseline second. The entry lists are read from
        // the receiver afterwards, so this call has to come before them.
        slot->receiver.Compare(&slot->drawing2, &slot->drawing1, ac, rc, adds, rems);
        slot->additions = slot->receiver.lastAdditions()->entries();
        slot->removals = slot->receiver.lastRemovals()->entries();
    }
    return *slot;
}

// `tavrello render` as a child process, with a settings folder of its own.
bool render(const std::string& drawing, const std::string& out) {
    static const std::string config = [] {
        const std::string c = benchFolder() + "/config";
        std::filesystem::create_directories(c);
        return c;
    }();
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen"};
    // The parent's own XDG_CONFIG_HOME is left out, so the child sees just the folder set above.
    // The 16 characters compared include the equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back(*e);
    // The pointers refer into the strings of env, so they are collected only once env is complete;
    // a later push_back could move the strings.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = TAVRELLO_EXE, cmd = "render", size = "--size", wh = "4500x3375", o = "-o";
    std::string file = drawing, target = out;
    char* argv[] = {exe.data(), cmd.data(), file.data(), size.data(), wh.data(), o.data(), target.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; anything but 0 means there is
    // no child to wait for.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as a failure, just like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string kGantry = std::string(TAVRELLO_SOURCE_TREE) + "/tests/data/real/pdf-sheet-holes-moved/";

struct Gantry {
    engine::clsBitmap a, b;
    analysis::InkMask ink1, ink2;
};
// Both sheets are rendered on the first call and kept. If either rendering fails the program
// aborts, as there would be nothing to estimate a shift from.
Gantry& gantry() {
    static std::unique_ptr<Gantry> g = [] {
        auto out = std::make_unique<Gantry>();
        const std::string a = benchFolder() + "/gantry_a.bmp", b = benchFolder() + "/gantry_b.bmp";
        if (!render(kGantry + "A_frame_gantry_9345a5b.pdf", a) || !render(kGantry + "B_frame_gantry_4849e64.pdf", b))
            std::abort();
        out->a.SetBitmap2(a);
        out->b.SetBitmap2(b);
        out->ink1 = analysis::InkMask::of(analysis::viewOf(out->a));
        out->ink2 = analysis::InkMask::of(analysis::viewOf(out->b));
        return out;
    }();
    return *g;
}

void BM_Compare(benchmark::State& state) {
    Pair& p = pairFor(Kind(state.range(0)));
    for (auto _ : state) {
        // The variants are created and released in every round, so the cost of freeing the results
        // is part of the time.
        automation::Variant ac, rc, adds, rems;
        p.receiver.Compare(&p.drawing2, &p.drawing1, ac, rc, adds, rems);
        benchmark::ClobberMemory();
    }
    // The count comes from the comparison made in pairFor, not from the timed rounds.
    state.counters["differences"] = double(p.additions.size() + p.removals.size());
}

void BM_InkMasks(benchmark::State& state) {
    Pair& p = pairFor(Kind(state.range(0)));
    for (auto _ : state) {
        auto a = analysis::InkMask::of(analysis::viewOf(p.drawing1));
        auto b = analysis::InkMask::of(analysis::viewOf(p.drawing2));
        benchmark::DoNotOptimize(a.row(0));
        benchmark::DoNotOptimize(b.row(0));
    }
}

void BM_Differences(benchmark::State& state) {
    Pair& p = pairFor(Kind(state.range(0)));
    analysis::Options o;
    // The second benchmark argument is the tolerance, 0 for exact.
    o.tolerance = int32_t(state.range(1));
    size_t left = 0;
    for (auto _ : state) {
        const analysis::Outcome r =
            analysis::differences(analysis::viewOf(p.drawing1), analysis::viewOf(p.drawing2), o);
        left = r.additions.size() + r.removals.size();
        benchmark::DoNotOptimize(r.additions.data());
    }
    state.counters["left"] = double(left);
}

void BM_Regions(benchmark::State& state) {
    Pair& p = pairFor(Kind(state.range(0)));
    size_t n = 0;
    for (auto _ : state) {
        const auto r = analysis::findRegions(p.additions, p.removals, kW, kH, analysis::regionGap(kW));
        n = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["regions"] = double(n);
}

void BM_SuggestShift(benchmark::State& state) {
    Pair& p = pairFor(Kind(state.range(0)));
    // The number of differences without a shift is computed before the loop and handed to
    // suggestShift as an input.
    const int64_t exact = int64_t(p.additions.size() + p.removals.size());
    bool found = false;
    for (auto _ : state) {
        const auto s = analysis::suggestShift(p.ink1, p.ink2, exact, analysis::shiftRange(kW));
        found = s.has_value();
        benchmark::DoNotOptimize(s);
    }
    state.counters["suggested"] = found;
}

void BM_EstimateShiftGantry(benchmark::State& state) {
    Gantry& g = gantry();
    analysis::Shift s;
    for (auto _ : state) {
        // The masks are ready beforehand, so this times the estimate alone; the benchmark below
        // builds them in each round.
        s = analysis::estimateShift(g.ink1, g.ink2, analysis::shiftRange(kW));
        benchmark::DoNotOptimize(s);
    }
    state.counters["dx"] = s.dx;
    state.counters["dy"] = s.dy;
}

// The ink masks that --align needs besides, which the comparison makes anyway.
void BM_EstimateShiftGantryWithMasks(benchmark::State& state) {
    Gantry& g = gantry();
    for (auto _ : state) {
        const auto a = analysis::InkMask::of(analysis::viewOf(g.a));
        const auto b = analysis::InkMask::of(analysis::viewOf(g.b));
        benchmark::DoNotOptimize(analysis::estimateShift(a, b, analysis::shiftRange(kW)));
    }
}

void BM_RenderGantry(benchmark::State& state) {
    const std::string out = benchFolder() + "/render.bmp";
    for (auto _ : state)
        if (!render(kGantry + "A_frame_gantry_9345a5b.pdf", out))
            state.SkipWithError("tavrello render failed");
}

} // namespace

BENCHMARK(BM_Compare)
    ->Arg(int(Kind::Sparse))
    ->Arg(int(Kind::Dense))
    ->Arg(int(Kind::Shifted))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkMasks)->Arg(int(Kind::Sparse))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Differences)
    ->Args({int(Kind::Sparse), 0})
    ->Args({int(Kind::Sparse), 1})
    ->Args({int(Kind::Dense), 0})
    ->Args({int(Kind::Dense), 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regions)->Arg(int(Kind::Sparse))->Arg(int(Kind::Dense))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestShift)->Arg(int(Kind::Sparse))->Arg(int(Kind::Shifted))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateShiftGantry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateShiftGantryWithMasks)->Unit(benchmark::kMillisecond);
// The work happens in a child process, so the CPU time of this process would miss it; wall time is
// measured instead.
BENCHMARK(BM_RenderGantry)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
