// estimateShift and suggestShift on drawings moved by known amounts.

#include "AnalysisFixture.h"
#include "SampleDrawing.h"

#include "analysis/Alignment.h"
#include "analysis/AnalysisError.h"
#include "analysis/Differences.h"

#include <gtest/gtest.h>

#include <random>

using analysis::AnalysisError;
using analysis::estimateShift;
using analysis::InkMask;
using analysis::Shift;
using analysis::suggestShift;
using namespace analysisfixture;

namespace {

// A larger sheet of irregular lines, holes and text-like marks, for the coarse levels.
Picture largeDrawing(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p(w, h);
    // Lines and marks start at least m pixels from each edge and rings have their centres 2 * m
    // in, so a shift well below m pushes no ink off the sheet. At 4500 wide m is 225, against a
    // largest shift of 83.
    const int32_t m = w / 20;
    for (int k = 0; k < 40; ++k) {
        const int32_t x = m + int32_t(rng() % uint32_t(w - 2 * m)), y = m + int32_t(rng() % uint32_t(h - 2 * m));
        const int32_t len = 50 + int32_t(rng() % 400);
        // Odd k draws a line across, even k one down, each 50 to 449 pixels long before the margin
        // cuts it and one or two pixels thick.
        if (k % 2)
            p.fillRect(x, y, std::min(w - m, x + len), y + 1 + int32_t(rng() % 2));
        else
            p.fillRect(x, y, x + 1 + int32_t(rng() % 2), std::min(h - m, y + len));
    }
    for (int k = 0; k < 25; ++k)
        p.ring(2 * m + int32_t(rng() % uint32_t(w - 4 * m)), 2 * m + int32_t(rng() % uint32_t(h - 4 * m)),
               3 + int32_t(rng() % 20));
    for (int k = 0; k < 300; ++k) {
        const int32_t x = m + int32_t(rng() % uint32_t(w - 2 * m)), y = m + int32_t(rng() % uint32_t(h - 2 * m));
        p.fillRect(x, y, x + 2 + int32_t(rng() % 5), y + 2 + int32_t(rng() % 7));
    }
    return p;
}

std::string text(Shift s) {
    return "(" + std::to_string(s.dx) + ", " + std::to_string(s.dy) + ")";
}

} // namespace

TEST(Alignment, FindsTheShiftExactlyWithinTheRange) {
    struct Case {
        int32_t w, h;
        Shift shift;
    };
    // The largest shifts reach 2 % of the width: 8 of 400, 20 of 1000 and 40 of 2000. At 8 pixels
    // part of the sample's border, 5 pixels from the edge, leaves the picture, so the estimate
    // must hold with some ink lost.
    const Case cases[] = {
        {400, 300, {0, 0}},      {400, 300, {1, -1}},     {400, 300, {-3, 2}},    {400, 300, {8, -8}},
        {400, 300, {-8, 7}},     {1000, 750, {1, 0}},     {1000, 750, {-20, 19}}, {2000, 1500, {1, 1}},
        {2000, 1500, {37, -23}}, {2000, 1500, {-40, 40}}, {2000, 1500, {-13, 2}}, {4500, 3375, {-1, 1}},
        {4500, 3375, {-83, 61}},
    };
    for (const Case& c : cases) {
        // The width seeds the large sheet, so all cases of one width shift the same drawing.
        const Picture d1 = c.w == 400 ? SampleDrawing::make() : largeDrawing(c.w, c.h, uint32_t(c.w));
        // Ink at (x, y) in drawing 1 lands at (x + dx, y + dy) in drawing 2, which fixes the sign
        // the estimate must return.
        const Picture d2 = d1.shifted(c.shift.dx, c.shift.dy);
        const InkMask ink1 = InkMask::of(d1.view()), ink2 = InkMask::of(d2.view());
        for (bool portable : {false, true}) {
            // The masks exist already, so of the two steps just the estimate runs on the chosen
            // paths. The destructor turns the portable setting off again after each pass.
            const PortablePaths paths(portable);
            const Shift got = estimateShift(ink1, ink2, analysis::shiftRange(c.w));
            EXPECT_EQ(got, c.shift) << c.w << " x " << c.h << (portable ? ", portable" : "") << ": expected "
                                    << text(c.shift) << ", got " << text(got);
        }
    }
}

TEST(Alignment, EqualOverlapsGoToTheSmallerShift) {
    // Nothing in common at any shift: (0, 0).
    EXPECT_EQ(estimateShift(InkMask(300, 200), InkMask(300, 200), 6), Shift{});
    // A long horizontal line fits as well at many dx: dx 0 wins; its row decides dy.
    Picture a(300, 200), b(300, 200);
    // One-pixel rows at 50 and 53 can meet only at dy = 3, inside the range of 6.
    a.fillRect(0, 50, 300, 51);
    b.fillRect(0, 53, 300, 54);
    EXPECT_EQ(estimateShift(InkMask::of(a.view()), InkMask::of(b.view()), 6), (Shift{0, 3}));
    // A range of 0 looks at (0, 0) only.
    EXPECT_EQ(estimateShift(InkMask::of(a.view()), InkMask::of(b.view()), 0), Shift{});
}

TEST(Alignment, SuggestsAShiftOnlyWhenItExplainsTheDifferences) {
    const Picture d1 = largeDrawing(2000, 1500, 99);
    const InkMask ink1 = InkMask::of(d1.view());
    const int32_t range = analysis::shiftRange(2000);
    // The count handed to suggestShift: additions plus removals of a comparison with no options.
    auto exactCount = [&](const InkMask& ink2) {
        const analysis::Outcome o = analysis::differences(ink1, ink2);
        return int64_t(o.additions.size() + o.removals.size());
    };

    for (Shift s : {Shift{1, 1}, Shift{-2, 0}, Shift{0, -1}, Shift{17, -30}}) {
        const InkMask moved = InkMask::of(d1.shifted(s.dx, s.dy).view());
        for (bool portable : {false, true}) {
            const PortablePaths paths(portable);
            EXPECT_EQ(suggestShift(ink1, moved, exactCount(moved), range), s)
                << "shift " << text(s) << (portable ? ", portable" : "");
        }
    }

    // A small real change: under 5 % of the ink, so no suggestion.
    Picture small = d1;
    // The 20 by 20 block only adds ink, so the exact count is at most 400, with no removals.
    small.fillRect(500, 500, 520, 520);
    const InkMask smallInk = InkMask::of(small.view());
    EXPECT_EQ(suggestShift(ink1, smallInk, exactCount(smallInk), range), std::nullopt);

    // A large real change that no shift explains.
    Picture large = d1;
    large.fillRect(300, 300, 1700, 1200);
    const InkMask largeInk = InkMask::of(large.view());
    // Guards the next check: with the count above a twentieth of both drawings' ink, a missing
    // suggestion must come from no shift fitting, not from too few differences.
    ASSERT_GT(exactCount(largeInk) * 20, ink1.count() + largeInk.count());
    EXPECT_EQ(suggestShift(ink1, largeInk, exactCount(largeInk), range), std::nullopt);

    // Unshifted: never (0, 0), whatever the count says.
    EXPECT_EQ(suggestShift(ink1, ink1, 1000000, range), std::nullopt);

    try {
        suggestShift(ink1, ink1, -1, range);
        ADD_FAILURE() << "no error for -1 differences";
    } catch (const AnalysisError& e) {
        EXPECT_EQ(e.number(), 5) << e.what();
    }
    try {
        estimateShift(ink1, ink1, -1);
        ADD_FAILURE() << "no error for a range of -1";
    } catch (const AnalysisError& e) {
        EXPECT_EQ(e.number(), 5) << e.what();
    }
}
