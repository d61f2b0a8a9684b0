// findRegions: boxes, counts and reading order from a table of small pictures, and a
// differential test against the plain all-pairs clustering.

#include "AnalysisFixture.h"

#include "analysis/AnalysisError.h"
#include "analysis/Regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>

using analysis::findRegions;
using analysis::Region;
using namespace analysisfixture;

namespace {

// Checks findRegions against hand-written answers and against a slow reference clustering.
// Pictures drawn as text or scattered at random become lists of additions and removals, whose
// entries count from 1, while the regions that come back count pixels from 0. Two entries belong
// together when the larger of their x and y distances is at most the gap, directly or through a
// chain of others. Results are compared as whole vectors, so the order of the regions matters as
// much as their boxes and counts.
struct Lists {
    std::vector<DifferenceEntry> additions, removals;
};

// Rows from the top: '+' an addition, '-' a removal, anything else nothing.
Lists listsOf(const std::vector<std::string>& rows) {
    Lists l;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            // The character at column 0 of row 0 becomes entry (1, 1). The loops add entries row
            // by row, from left to right.
            const DifferenceEntry e{static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
            if (rows[y][x] == '+')
                l.additions.push_back(e);
            else if (rows[y][x] == '-')
                l.removals.push_back(e);
        }
    return l;
}

// Each region ends in a space, so messages can go on right after the list; an empty list gives an
// empty string.
std::string show(const std::vector<Region>& regions) {
    std::string s;
    for (const Region& r : regions)
        s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
             std::to_string(r.height) + " +" + std::to_string(r.additions) + " -" + std::to_string(r.removals) + "} ";
    return s;
}

// Every pair within the gap joined, the slow and obvious way.
std::vector<Region> allPairs(const Lists& l, int32_t gap) {
    struct P {
        int32_t x, y;
        bool addition;
    };
    std::vector<P> p;
    // Subtracting 1 turns entries into pixel positions. A pixel in both lists becomes two points
    // at distance 0, which join even at gap 0.
    for (const auto& e : l.additions)
        p.push_back({e.x - 1, e.y - 1, true});
    for (const auto& e : l.removals)
        p.push_back({e.x - 1, e.y - 1, false});
    std::vector<size_t> parent(p.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Walks up to the root, the one element that is its own parent.
    auto find = [&](size_t a) {
        while (parent[a] != a)
            a = parent[a];
        return a;
    };
    // Diagonal steps count as one: with gap 2, (0, 0) and (2, 2) join, (0, 0) and (3, 0) do not.
    // When both points already share a root, the assignment points that root at itself again, so
    // no cycle can form.
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            if (std::max(std::abs(p[i].x - p[j].x), std::abs(p[i].y - p[j].y)) <= gap)
                parent[find(i)] = find(j);
    std::map<size_t, std::array<int64_t, 6>> boxes; // x0, y0, x1, y1, adds, rems
    for (size_t i = 0; i < p.size(); ++i) {
        // The first point of a cluster sets all four corners to itself; for later points
        // try_emplace leaves the entry alone. Counts start at 0 because the increment below also
        // counts the first point.
        auto [it, fresh] = boxes.try_emplace(find(i), std::array<int64_t, 6>{p[i].x, p[i].y, p[i].x, p[i].y, 0, 0});
        auto& b = it->second;
        b[0] = std::min<int64_t>(b[0], p[i].x), b[1] = std::min<int64_t>(b[1], p[i].y);
        b[2] = std::max<int64_t>(b[2], p[i].x), b[3] = std::max<int64_t>(b[3], p[i].y);
        ++b[p[i].addition ? 4 : 5];
    }
    std::vector<Region> out;
    // The corners are inclusive, hence the + 1: columns 0 to 2 are 3 wide. The map runs in order
    // of root index, not reading order, so the caller must sort.
    for (const auto& [root, b] : boxes)
        out.push_back({int32_t(b[0]), int32_t(b[1]), int32_t(b[2] - b[0] + 1), int32_t(b[3] - b[1] + 1), b[4], b[5]});
    return out;
}

// Top and left alone do not settle the order, since boxes can overlap. With gap 1, a diagonal from
// (0, 4) to (4, 0) and another from (0, 8) to (8, 0) stay apart yet both have their corner at (0,
// 0); the height then puts the 5 x 5 box first.
bool byEverything(const Region& a, const Region& b) {
    return std::tie(a.y, a.x, a.height, a.width, a.additions, a.removals) <
           std::tie(b.y, b.x, b.height, b.width, b.additions, b.removals);
}

} // namespace

namespace analysis {
// Googletest finds this by argument-dependent lookup, so it has to stand in Region's own
// namespace.
void PrintTo(const Region& r, std::ostream* os) {
    *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << " +" << r.additions << " -" << r.removals
        << "}";
}
} // namespace analysis

TEST(Regions, BoxesCountsAndReadingOrder) {
    struct Case {
        const char* what;
        int32_t gap;
        std::vector<std::string> rows;
        std::vector<Region> regions;
    };
    // Regions read x, y, width, height, additions, removals. In "+.-" the marks are 2 columns
    // apart, so gap 2 gives one box 3 wide with one of each. The arms of the U are 6 apart and
    // meet only in the last row, so what begins as two clusters must end as one, with 3 x 2 + 7 =
    // 13 additions.
    const Case cases[] = {
        {"nothing", 2, {"....", "...."}, {}},
        {"one pixel", 2, {"....", "..+."}, {{2, 1, 1, 1, 1, 0}}},
        {"exactly the gap apart: one region", 2, {"+.-"}, {{0, 0, 3, 1, 1, 1}}},
        {"one more than the gap: two, left first", 2, {"+..+"}, {{0, 0, 1, 1, 1, 0}, {3, 0, 1, 1, 1, 0}}},
        {"diagonal at the gap joins", 2, {"+..", "...", "..-"}, {{0, 0, 3, 3, 1, 1}}},
        {"below by one more than the gap: top first",
         2,
         {"-", ".", ".", "+"},
         {{0, 0, 1, 1, 0, 1}, {0, 3, 1, 1, 1, 0}}},
        {"a U joined at its foot", 1, {"+.....+", "+.....+", "+.....+", "+++++++"}, {{0, 0, 7, 4, 13, 0}}},
        {"a chain of runs with gaps within a row", 2, {"+.+.+.+"}, {{0, 0, 7, 1, 4, 0}}},
        {"reading order: by the box's top, then its left",
         1,
         {"......++", "........", ".+......", "........", "+....-.."},
         {{6, 0, 2, 1, 2, 0}, {1, 2, 1, 1, 1, 0}, {0, 4, 1, 1, 1, 0}, {5, 4, 1, 1, 0, 1}}},
        {"gap 0: neighbours stay apart", 0, {"++"}, {{0, 0, 1, 1, 1, 0}, {1, 0, 1, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        const Lists l = listsOf(c.rows);
        // The first row gives the width, so the rows of a case must be equally long.
        const int32_t w = c.rows.empty() ? 0 : int32_t(c.rows[0].size());
        const auto got = findRegions(l.additions, l.removals, w, int32_t(c.rows.size()), c.gap);
        EXPECT_EQ(got, c.regions) << c.what << ": got " << show(got) << "expected " << show(c.regions);
    }
}

TEST(Regions, AnAdditionAndARemovalOnOnePixelAreOneRegion) {
    // Entry (3, 2) is pixel (2, 1). It stands in both lists, and the one region must count it once
    // on each side.
    const std::vector<DifferenceEntry> one{{3, 2}};
    EXPECT_EQ(findRegions(one, one, 4, 4, 0), (std::vector<Region>{{2, 1, 1, 1, 1, 1}}));
}

TEST(Regions, AgreeWithAllPairsClusteringInAnyOrder) {
    std::mt19937 rng(31);
    for (int round = 0; round < 60; ++round) {
        const int32_t w = 1 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 60);
        const int32_t gap = int32_t(rng() % 8);
        // About one round in four is dense, where clusters run together; the others are sparse.
        const double density = (rng() % 4 == 0) ? 0.2 : 0.01;
        Lists l;
        std::uniform_real_distribution<double> u(0, 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const DifferenceEntry e{static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
                // One draw decides both kinds, so a pixel gets at most one entry. At density 0.2,
                // below 0.1 is an addition and from 0.1 up to 0.2 a removal.
                const double r = u(rng);
                if (r < density / 2)
                    l.additions.push_back(e);
                else if (r < density)
                    l.removals.push_back(e);
            }
        auto want = allPairs(l, gap);
        // The reference comes out in root order and has to be sorted before the comparison, while
        // the result of findRegions is compared just as it is returned.
        std::sort(want.begin(), want.end(), byEverything);
        const auto got = findRegions(l.additions, l.removals, w, h, gap);
        ASSERT_EQ(got, want) << w << " x " << h << ", gap " << gap << ": got " << show(got) << "\nexpected "
                             << show(want);
        // Lists in another order give the same regions.
        std::shuffle(l.additions.begin(), l.additions.end(), rng);
        std::shuffle(l.removals.begin(), l.removals.end(), rng);
        EXPECT_EQ(findRegions(l.additions, l.removals, w, h, gap), want) << "shuffled, round " << round;
    }
}

TEST(Regions, GapIsOnePercentOfTheWidthAndAtLeastFour) {
    // The percentage is rounded down: 499 gives 4 and 500 gives 5. Below that the minimum holds,
    // even for width 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 4}, {100, 4}, {499, 4}, {500, 5}, {1000, 10}, {4500, 45}};
    for (auto [width, gap] : cases)
        EXPECT_EQ(analysis::regionGap(width), gap) << "width " << width;
}

TEST(Regions, EntriesOutsideThePictureAreErrors) {
    // In a 4 x 4 picture entries run from 1 to 4, so 5 is one too far and 0 is one too few.
    const std::vector<DifferenceEntry> none, outside{{5, 1}}, zero{{0, 1}};
    for (const auto* list : {&outside, &zero}) {
        try {
            findRegions(*list, none, 4, 4, 1);
            ADD_FAILURE() << "no error";
        } catch (const analysis::AnalysisError& e) {
            EXPECT_EQ(e.number(), 9) << e.what();
        }
        try {
            findRegions(none, *list, 4, 4, 1);
            ADD_FAILURE() << "no error";
        } catch (const analysis::AnalysisError& e) {
            EXPECT_EQ(e.number(), 9) << e.what();
            // The message must name the list and the entry's place in it, counted from 1.
            EXPECT_NE(std::string(e.what()).find("removal entry 1"), std::string::npos) << e.what();
        }
    }
    try {
        // Both lists are empty, so the error can come only from the negative gap.
        findRegions(none, none, 4, 4, -1);
        ADD_FAILURE() << "no error";
    } catch (const analysis::AnalysisError& e) {
        EXPECT_EQ(e.number(), 5) << e.what();
    }
}
