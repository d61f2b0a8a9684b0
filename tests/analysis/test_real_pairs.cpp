// The real revision pairs of tests/data/real, rendered by `tavrello render` as a
// comparison renders them, through the analysis: every region found lies on a change
// that the folder's README names, and every such change is found.

#include "analysis/Alignment.h"
#include "analysis/Differences.h"
#include "analysis/Regions.h"
#include "analysis/SheetUnits.h"
#include "engine/clsBitmap.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using analysis::InkMask;
using analysis::Outcome;
using analysis::Region;
using analysis::Shift;

namespace {

namespace fs = std::filesystem;

// A box in sheet units, origin top-left, y down.
using Box = std::array<double, 4>;

struct Pair {
    engine::clsBitmap drawing1, drawing2;
    InkMask ink1, ink2;
};

std::string realDrawings() {
    const char* dir = std::getenv("TAVRELLO_SOURCE_DIR");
    return std::string(dir && *dir ? dir : TAVRELLO_SOURCE_TREE) + "/tests/data/real/";
}

const testsupport::TempDir& renderings() {
    static const testsupport::TempDir dir;
    return dir;
}

// `tavrello render DRAWING --size WxH -o OUT`, with a settings folder of its own.
void render(const std::string& drawing, const std::string& size, const std::string& out) {
    const std::string config = renderings().file("config");
    fs::create_directories(config);
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    std::vector<std::string> args{TAVRELLO_EXE, "render", drawing, "--size", size, "-o", out};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TAVRELLO_EXE, nullptr, nullptr, argv.data(), envp.data()), 0) << TAVRELLO_EXE;
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tavrello render " << drawing << " failed";
}

std::string revision(const std::string& folder, char which) {
    for (const auto& e : fs::directory_iterator(realDrawings() + folder))
        if (e.path().filename().string().rfind(std::string(1, which) + "_", 0) == 0)
            return e.path().string();
    ADD_FAILURE() << "no " << which << "_ drawing in " << folder;
    return {};
}

// Both revisions of a folder at a size, rendered once per run.
const Pair& rendered(const std::string& folder, const std::string& size) {
    static std::map<std::string, std::unique_ptr<Pair>> cache;
    auto& slot = cache[folder + "@" + size];
    if (!slot) {
        slot = std::make_unique<Pair>();
        const std::string a = renderings().file(folder + "_" + size + "_A.bmp");
        const std::string b = renderings().file(folder + "_" + size + "_B.bmp");
        render(revision(folder, 'A'), size, a);
        render(revision(folder, 'B'), size, b);
        slot->drawing1.SetBitmap2(a);
        slot->drawing2.SetBitmap2(b);
        slot->ink1 = InkMask::of(analysis::viewOf(slot->drawing1));
        slot->ink2 = InkMask::of(analysis::viewOf(slot->drawing2));
    }
    return *slot;
}

std::vector<Region> regionsOf(const Outcome& o, const InkMask& frame) {
    return analysis::findRegions(o.additions, o.removals, frame.width(), frame.height(),
                                 analysis::regionGap(frame.width()));
}

bool inside(const Box& inner, const Box& outer) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

std::string text(const Box& b) {
    return "[" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) + ", " +
           std::to_string(b[3]) + "]";
}

// Every region in sheet units lies inside one of the places, and every place holds one.
void expectOnPlaces(const std::vector<Region>& regions, const std::vector<Box>& places, double sheetW, double sheetH,
                    int32_t w, int32_t h, const std::string& what) {
    std::vector<int> found(places.size(), 0);
    for (const Region& r : regions) {
        const Box u = analysis::unitBox(r, sheetW, sheetH, w, h);
        bool placed = false;
        for (size_t k = 0; k < places.size(); ++k)
            if (inside(u, places[k])) {
                ++found[k];
                placed = true;
            }
        EXPECT_TRUE(placed) << what << ": region " << text(u) << " lies on no change";
    }
    for (size_t k = 0; k < places.size(); ++k)
        EXPECT_GT(found[k], 0) << what << ": no region on the change at " << text(places[k]);
}

// A circle's box with room for its stroke: centre (cx, cy), radius r, in sheet units.
Box around(double cx, double cy, double r) {
    return {cx - r, cy - r, cx + r, cy + r};
}

// The gantry sheet (PDF, 1346.46 x 1116.85 pt): the slot with the two holes and their
// labels at the top right, the labelled hole at the left, and the ends of the four
// slots near the bottom, read off the two revisions' renderings side by side.
const std::vector<Box> kGantryChanges = {
    {1150, 40, 1315, 112}, {70, 850, 128, 902},    {28, 888, 54, 942},
    {113, 888, 139, 942},  {1051, 888, 1078, 942}, {1137, 888, 1163, 942},
};
constexpr double kGantryW = 1346.46, kGantryH = 1116.85;

} // namespace

TEST(RealPairs, RegionsLieOnTheNamedChanges) {
    // SVG (800 x 800 px sheets): the circles whose radius changes, from each file's
    // paths and its transform (scale s, -s, translate t, -t: x = s (X + t), y = s (t - Y)),
    // with the stroke and a pixel of room.
    std::vector<Box> clampHoles;
    const double cs = 8.863636363636363, ct = 45.12820512820513;
    for (auto [x, y] :
         {std::pair{0.0, 33.0}, {0.0, -33.0}, {28.58, 16.5}, {-28.58, 16.5}, {28.58, -16.5}, {-28.58, -16.5}})
        clampHoles.push_back(around(cs * (x + ct), cs * (ct - y), cs * (2.0 + 0.25) + 1.5));
    const double bs = 9.454545454545455, bt = 42.30769230769231;
    const std::vector<Box> bulkheadHole{around(bs * bt, bs * (bt - 23.0), bs * (4.0 + 0.25) + 1.5)};
    // DXF: the circles from the files, in sheet units from the drawing's extents (panel
    // -251.46 .. 2.54 by -2.54 .. 123.19 mm; eurorack 0 .. 50.6 by 0 .. 128.5 mm), with
    // half a millimetre for the line and the fit.
    std::vector<Box> panelHoles;
    for (double x : {-246.38, -124.46, -2.54})
        for (double y : {2.54, 118.11})
            panelHoles.push_back(around(x + 251.46, 123.19 - y, 2.75 + 0.5));
    for (double x : {-185.42, -63.5})
        panelHoles.push_back(around(x + 251.46, 123.19 - 57.15, 2.75 + 0.5));
    // The two top holes (radius 1.5) and their crosses move from y 123.53 to 125.53.
    std::vector<Box> euroHoles;
    for (double x : {7.5, 43.06})
        euroHoles.push_back({x - 2.0, 128.5 - 125.53 - 2.0, x + 2.0, 128.5 - 123.53 + 2.0});

    struct Case {
        const char* folder;
        double sheetW, sheetH;
        const std::vector<Box>* places;
        size_t fewest, most; // regions
    };
    const Case cases[] = {
        {"pdf-sheet-holes-moved", kGantryW, kGantryH, &kGantryChanges, 6, 12},
        {"svg-clamp-holes", 800, 800, &clampHoles, 6, 6},
        {"svg-bulkhead-hole", 800, 800, &bulkheadHole, 1, 2},
        {"dxf-panel-hole-diameter", 254, 125.73, &panelHoles, 8, 8},
        {"dxf-eurorack-panel-holes", 50.6, 128.5, &euroHoles, 2, 2},
    };
    for (const Case& c : cases) {
        const Pair& p = rendered(c.folder, "2000x1500");
        const Outcome exact = analysis::differences(p.ink1, p.ink2);
        const auto regions = regionsOf(exact, p.ink2);
        EXPECT_GE(regions.size(), c.fewest) << c.folder;
        EXPECT_LE(regions.size(), c.most) << c.folder;
        expectOnPlaces(regions, *c.places, c.sheetW, c.sheetH, 2000, 1500, c.folder);
        // Nothing here is a sheet shift.
        EXPECT_EQ(analysis::estimateShift(p.ink1, p.ink2, analysis::shiftRange(2000)), Shift{}) << c.folder;
        EXPECT_EQ(analysis::suggestShift(p.ink1, p.ink2, int64_t(exact.additions.size() + exact.removals.size()),
                                         analysis::shiftRange(2000)),
                  std::nullopt)
            << c.folder;
    }
}

TEST(RealPairs, TheGantryShiftedByAPixelComesBackToItsChanges) {
    // At 1000 pixels across the holes move by about a pixel, as the README says; the
    // revision is then moved by (1, 1) more, as a sheet exported a little off would be.
    const Pair& p = rendered("pdf-sheet-holes-moved", "1000x750");
    const int32_t range = analysis::shiftRange(1000);
    const Outcome exact = analysis::differences(p.ink1, p.ink2);
    expectOnPlaces(regionsOf(exact, p.ink2), kGantryChanges, kGantryW, kGantryH, 1000, 750, "as rendered");

    const InkMask moved = p.ink2.shifted(1, 1);
    const Outcome movedExact = analysis::differences(p.ink1, moved);
    const int64_t movedCount = int64_t(movedExact.additions.size() + movedExact.removals.size());
    EXPECT_GT(movedCount, 5 * int64_t(exact.additions.size() + exact.removals.size()));
    EXPECT_EQ(analysis::estimateShift(p.ink1, moved, range), (Shift{1, 1}));
    EXPECT_EQ(analysis::suggestShift(p.ink1, moved, movedCount, range), (Shift{1, 1}));

    // Shift and a 1-pixel tolerance leave what the tolerance leaves of the pair as
    // rendered, and all of it on the changes.
    const Outcome aligned = analysis::differences(p.ink1, moved, analysis::Options{1, Shift{1, 1}, {}});
    const Outcome tolerant = analysis::differences(p.ink1, p.ink2, analysis::Options{1, {}, {}});
    EXPECT_EQ(aligned.additions.size(), tolerant.additions.size());
    EXPECT_EQ(aligned.removals.size(), tolerant.removals.size());
    const auto regions = regionsOf(aligned, moved);
    EXPECT_EQ(regions, regionsOf(tolerant, p.ink2));
    EXPECT_FALSE(regions.empty());
    for (const Region& r : regions) {
        const Box u = analysis::unitBox(r, kGantryW, kGantryH, 1000, 750);
        EXPECT_TRUE(std::any_of(kGantryChanges.begin(), kGantryChanges.end(),
                                [&](const Box& place) { return inside(u, place); }))
            << "region " << text(u) << " lies on no change";
    }
}
