// InkMask against plain per-pixel references, over awkward sizes: the word-level paths
// (64-pixel runs, 16-pixel blocks, row tails, carries between words) must agree with
// the obvious loop everywhere.

#include "AnalysisFixture.h"

#include "analysis/AnalysisError.h"
#include "analysis/InkMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

using analysis::AnalysisError;
using analysis::InkMask;
using namespace analysisfixture;

namespace {

// Builds masks and pictures from seeded random numbers and compares each InkMask operation with a
// plain per-pixel answer built through maskOf. Most tests run the same course: make an input, work
// out the wanted mask from test() or the picture's own ink(), call the operation, and compare
// whole masks for equality. The sizes sit on and beside multiples of 16 and 64, and the offsets
// and factors reach a whole word or more, so ink has to cross word boundaries. The last test
// covers arguments that must be refused.
const int32_t kWidths[] = {1, 3, 5, 15, 16, 17, 63, 64, 65, 127, 129, 200};
const int32_t kHeights[] = {1, 2, 7, 40};

InkMask randomMask(std::mt19937& rng, int32_t w, int32_t h, double density) {
    std::uniform_real_distribution<double> u(0, 1);
    // The predicate ignores its coordinates and draws a new number at each call. Draws lie in [0,
    // 1), so a density of 0 gives no ink at all.
    return maskOf(w, h, [&](int32_t, int32_t) { return u(rng) < density; });
}

} // namespace

TEST(InkMask, ReadsInkAsCompareDoesForEverySizeAndPixelWidth) {
    std::mt19937 rng(11);
    for (bool portable : {false, true})
        for (int32_t channels : {3, 4})
            for (int32_t w : kWidths)
                for (int32_t h : {1, 3, 9})
                    for (double density : {0.0, 0.02, 0.5}) {
                        const Picture p = randomPicture(rng, w, h, channels, density);
                        // This has to be a named object declared before InkMask::of: a temporary
                        // would be gone before the mask is read.
                        const PortablePaths paths(portable);
                        const InkMask got = InkMask::of(p.view());
                        const InkMask want = maskOf(w, h, [&](int32_t x, int32_t y) { return p.ink(x, y); });
                        ASSERT_EQ(got, want) << w << " x " << h << ", " << channels << " bytes a pixel, density "
                                             << density << ": " << firstDifference(got, want);
                        EXPECT_EQ(got.count(), want.count());
                    }
}

TEST(InkMask, TheFourthByteAndColoursDoNotMatter) {
    struct Case {
        const char* what;
        uint8_t b, g, r, x;
        bool ink;
    };
    // Each expectation follows from the first three bytes alone: ink is any of them below 0xFF,
    // whatever the fourth holds.
    const Case cases[] = {
        {"white, fourth byte 0", 0xFF, 0xFF, 0xFF, 0x00, false},
        {"white, fourth byte 0xFF", 0xFF, 0xFF, 0xFF, 0xFF, false},
        {"one short in blue", 0xFE, 0xFF, 0xFF, 0xFF, true},
        {"one short in red", 0xFF, 0xFF, 0xFE, 0x00, true},
        {"black", 0, 0, 0, 0xFF, true},
    };
    for (const Case& c : cases)
        for (int32_t x : {0, 15, 16, 63, 64, 70}) {
            // 71 columns are one full 64-pixel word and a tail of 7. The columns tried are both
            // sides of the 16 and 64 boundaries and the two ends of the row.
            Picture p(71, 1, 4);
            uint8_t* px = p.at(x, 0);
            px[0] = c.b, px[1] = c.g, px[2] = c.r, px[3] = c.x;
            const InkMask m = InkMask::of(p.view());
            EXPECT_EQ(m.test(x, 0), c.ink) << c.what << " at column " << x;
            // The count also shows that no neighbour was marked. It relies on a new Picture being
            // white everywhere but the pixel set here.
            EXPECT_EQ(m.count(), c.ink ? 1 : 0) << c.what << " at column " << x;
        }
}

TEST(InkMask, FramesAPictureOfAnotherSizeFromTheTopLeft) {
    std::mt19937 rng(5);
    const Picture p = randomPicture(rng, 70, 9, 3, 0.3);
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // then convert to it. The frames crop inside the second word, crop on a word boundary, grow
    // past the picture, and have no width or no height.
    for (auto [w, h] : {std::pair{70, 9}, {65, 9}, {64, 4}, {130, 12}, {1, 1}, {0, 5}, {70, 0}}) {
        const InkMask got = InkMask::of(p.view(), w, h);
        // The bounds tests come first so that ink() is not asked about pixels outside the 70 x 9
        // picture, which must read as white in a larger frame.
        const InkMask want = maskOf(w, h, [&](int32_t x, int32_t y) { return x < 70 && y < 9 && p.ink(x, y); });
        EXPECT_EQ(got, want) << "frame " << w << " x " << h << ": " << firstDifference(got, want);
        // Reading into a frame and framing a mask already read must give the same result.
        EXPECT_EQ(InkMask::of(p.view()).framed(w, h), want) << "framed " << w << " x " << h;
    }
}

TEST(InkMask, DilationMatchesThePerPixelSquare) {
    std::mt19937 rng(7);
    for (int32_t w : kWidths)
        for (int32_t h : kHeights)
            for (int32_t n : {0, 1, 2, 3, 5, 63, 64, 70}) {
                const InkMask m = randomMask(rng, w, h, 0.01);
                const InkMask want = maskOf(w, h, [&](int32_t x, int32_t y) {
                    // The square is cut off at the mask's edges. With w = 65, n = 64 and x = 0, xx
                    // runs from 0 to 64, so ink in the second word must reach the first column.
                    for (int32_t yy = std::max(0, y - n); yy <= std::min(h - 1, y + n); ++yy)
                        for (int32_t xx = std::max(0, x - n); xx <= std::min(w - 1, x + n); ++xx)
                            if (m.test(xx, yy))
                                return true;
                    return false;
                });
                const InkMask got = m.dilated(n);
                ASSERT_EQ(got, want) << w << " x " << h << " dilated by " << n << ": " << firstDifference(got, want);
            }
}

TEST(InkMask, ShiftMovesInkAndBringsInWhite) {
    std::mt19937 rng(3);
    // Besides small moves these include whole words (64), a word and a bit (-65), and moves that
    // leave nothing: 200 clears even the widest mask. At height 40 a dy of -39 keeps just the last
    // row, as the new top one.
    const std::pair<int32_t, int32_t> shifts[] = {{0, 0},  {1, -1},  {-3, 2},  {64, 0},  {-64, 1},  {-65, -2},
                                                  {63, 5}, {130, 0}, {0, -39}, {200, 0}, {-1000, 3}};
    for (int32_t w : kWidths)
        for (int32_t h : kHeights)
            for (auto [dx, dy] : shifts) {
                const InkMask m = randomMask(rng, w, h, 0.2);
                // Positive offsets move ink right and down, so the source lies at x - dx, y - dy.
                // Sources outside the mask count as white because test() returns false there,
                // which the last test checks.
                const InkMask want = maskOf(w, h, [&](int32_t x, int32_t y) { return m.test(x - dx, y - dy); });
                const InkMask got = m.shifted(dx, dy);
                ASSERT_EQ(got, want) << w << " x " << h << " shifted by (" << dx << ", " << dy
                                     << "): " << firstDifference(got, want);
            }
}

TEST(InkMask, ReductionOrsEachBlock) {
    std::mt19937 rng(9);
    for (int32_t w : kWidths)
        for (int32_t h : kHeights)
            for (int32_t f : {1, 2, 4, 8, 16, 32, 64}) {
                const InkMask m = randomMask(rng, w, h, 0.004);
                // Rounded up, so a partial block at the right or bottom still gets a pixel: w = 65
                // with f = 64 gives (65 + 63) / 64 = 2, and the second block covers column 64
                // alone.
                const int32_t rw = (w + f - 1) / f, rh = (h + f - 1) / f;
                const InkMask want = maskOf(rw, rh, [&](int32_t x, int32_t y) {
                    for (int32_t yy = y * f; yy < std::min(h, (y + 1) * f); ++yy)
                        for (int32_t xx = x * f; xx < std::min(w, (x + 1) * f); ++xx)
                            if (m.test(xx, yy))
                                return true;
                    return false;
                });
                const InkMask got = m.reduced(f);
                ASSERT_EQ(got, want) << w << " x " << h << " reduced by " << f << ": " << firstDifference(got, want);
            }
}

TEST(InkMask, BadArgumentsAreErrorsWithTheirNumbers) {
    const InkMask m(10, 10);
    const uint8_t pixel[4] = {0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t number;
    };
    // The calls are wrapped in lambdas so that they throw inside the try below and not while the
    // table is built. Unusable sizes, pictures, distances and factors give 5; setting a pixel
    // outside the mask gives 9.
    const Case cases[] = {
        {"negative size", [] { InkMask(-1, 3); }, 5},
        {"two bytes a pixel",
         [&] {
             InkMask::of(analysis::PictureView{pixel, 1, 1, 2});
         },
         5},
        {"no pixels",
         [] {
             InkMask::of(analysis::PictureView{nullptr, 4, 4, 3});
         },
         5},
        {"negative dilation", [&] { (void)m.dilated(-1); }, 5},
        {"reduction by 3", [&] { (void)m.reduced(3); }, 5},
        {"reduction by 128", [&] { (void)m.reduced(128); }, 5},
        {"set outside", [] { InkMask(4, 4).set(4, 0); }, 9},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AnalysisError& e) {
            EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.what();
        }
    }
    // Unlike set(), test() answers false outside the mask instead of throwing.
    EXPECT_FALSE(m.test(-1, 0));
    EXPECT_FALSE(m.test(0, 10));
}
