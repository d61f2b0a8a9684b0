// differences(): the exact path against the engine's own Compare, and what tolerance,
// shift and ignore rectangles leave on pairs made for each.

#include "AnalysisFixture.h"
#include "SampleDrawing.h"

#include "analysis/Alignment.h"
#include "analysis/AnalysisError.h"
#include "analysis/Differences.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

using analysis::AnalysisError;
using analysis::differences;
using analysis::InkMask;
using analysis::Options;
using analysis::Outcome;
using analysis::Rect;
using analysis::Shift;
using namespace analysisfixture;

namespace {

// Lists the half-open block as 1-based entries, row by row from the top, left to right.
// sameEntries compares position by position, so the order counts. blockEntries(51, 10, 52, 91)
// gives 81 entries, (52, 11) to (52, 91).
std::vector<DifferenceEntry> blockEntries(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<DifferenceEntry> out;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            out.push_back({static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)});
    return out;
}

} // namespace

TEST(Differences, WithNoOptionsTheListsAreComparesByteForByte) {
    std::mt19937 rng(2024);
    struct Size {
        int32_t w1, h1, w2, h2;
    };
    std::vector<Size> sizes;
    // Widths include both sides of 64 and one past 128 and 256, where a row of packed bits needs
    // another 64-bit word. With the unequal sizes below, four byte layouts and two densities this
    // makes 232 pairs.
    for (int32_t w : {1, 3, 5, 63, 64, 65, 129, 257})
        for (int32_t h : {1, 2, 33})
            sizes.push_back({w, h, w, h});
    // A baseline of another size: Compare reads it from the top-left, white beyond.
    for (Size s :
         {Size{40, 10, 65, 12}, Size{65, 12, 40, 10}, Size{64, 3, 64, 9}, Size{70, 9, 70, 3}, Size{1, 1, 129, 5}})
        sizes.push_back(s);
    for (const Size& s : sizes)
        for (auto [c1, c2] : {std::pair{3, 3}, {4, 4}, {3, 4}, {4, 3}})
            for (double density : {0.01, 0.3}) {
                // Four-byte pictures carry 0x5A in the fourth byte, but writeBmp passes three
                // bytes to the engine. Equal lists therefore also need differences() to leave the
                // fourth byte out when it decides what is ink.
                const Picture d1 = randomPicture(rng, s.w1, s.h1, c1, density);
                const Picture d2 = randomPicture(rng, s.w2, s.h2, c2, density);
                // want owns the engine's bitmaps and so must outlive the views taken of them
                // below. Those views are read after Compare has run, so the match also needs
                // drawing1 and drawing2 to keep their ink through it.
                const EngineCompare want = engineCompare(d1, d2);
                const Outcome got = differences(d1.view(), d2.view());
                // The engine's own arrays read through their view give the same.
                const Outcome viaEngine =
                    differences(analysis::viewOf(*want.drawing1), analysis::viewOf(*want.drawing2));
                EXPECT_TRUE(sameEntries(viaEngine.additions, want.additions) &&
                            sameEntries(viaEngine.removals, want.removals));
                const std::string what = std::to_string(s.w1) + " x " + std::to_string(s.h1) + " (" +
                                         std::to_string(c1) + " bytes) against " + std::to_string(s.w2) + " x " +
                                         std::to_string(s.h2) + " (" + std::to_string(c2) + " bytes)";
                ASSERT_TRUE(sameEntries(got.additions, want.additions))
                    << what << ": additions " << show(got.additions) << ", Compare " << show(want.additions);
                ASSERT_TRUE(sameEntries(got.removals, want.removals))
                    << what << ": removals " << show(got.removals) << ", Compare " << show(want.removals);
                EXPECT_EQ(got.toleratedAdditions + got.toleratedRemovals + got.ignoredAdditions + got.ignoredRemovals,
                          0);
                // So do masks made first, the baseline framed by the call.
                const Outcome viaMasks = differences(InkMask::of(d1.view()), InkMask::of(d2.view()));
                EXPECT_TRUE(sameEntries(viaMasks.additions, want.additions) &&
                            sameEntries(viaMasks.removals, want.removals))
                    << what;
                // Options that are all off are the same as none.
                const Outcome zero = differences(d1.view(), d2.view(), Options{0, Shift{0, 0}, {Rect{3, 3, 3, 9}}});
                // Rect{3, 3, 3, 9} ends at the column where it starts, so it holds no pixel and
                // drops nothing.
                EXPECT_TRUE(sameEntries(zero.additions, want.additions)) << what;
            }
}

// Estimates the shift, confirms it from the exact count, then compares with it. Results are in
// drawing 1's pixels, so the expected block is drawing 2's moved back by the shift.
TEST(Differences, AShiftedSheetLeavesOnlyItsRealChangeAfterShiftAndTolerance) {
    const Picture d1 = SampleDrawing::make();
    for (Shift shift : {Shift{1, -1}, Shift{-3, 2}}) {
        Picture d2 = d1.shifted(shift.dx, shift.dy);
        // The real change, in drawing 2's pixels: a small block on blank paper.
        const int32_t bx = SampleDrawing::kBlankX0 + 20, by = SampleDrawing::kBlankY0 + 20;
        d2.fillRect(bx, by, bx + 6, by + 5);

        const InkMask ink1 = InkMask::of(d1.view()), ink2 = InkMask::of(d2.view());
        const Shift found = analysis::estimateShift(ink1, ink2, analysis::shiftRange(d1.width()));
        EXPECT_EQ(found, shift) << "found (" << found.dx << ", " << found.dy << ")";

        const Outcome exact = differences(ink1, ink2);
        const int64_t exactCount = int64_t(exact.additions.size() + exact.removals.size());
        EXPECT_GT(exactCount, 1000);
        EXPECT_EQ(analysis::suggestShift(ink1, ink2, exactCount, analysis::shiftRange(d1.width())), shift);

        const Outcome aligned = differences(ink1, ink2, Options{1, shift, {}});
        // For shift (1, -1) the block drawn at (320, 140) is expected at (319, 141), so the
        // entries run from (320, 142) to (325, 146).
        const auto want = blockEntries(bx - shift.dx, by - shift.dy, bx - shift.dx + 6, by - shift.dy + 5);
        EXPECT_TRUE(sameEntries(aligned.additions, want)) << "additions " << show(aligned.additions);
        EXPECT_TRUE(aligned.removals.empty()) << "removals " << show(aligned.removals);
        // All ink lies 5 pixels inside the edge, so the shift alone already leaves
        // nothing but the change.
        const Outcome shiftedOnly = differences(ink1, ink2, Options{0, shift, {}});
        EXPECT_TRUE(sameEntries(shiftedOnly.additions, want)) << "additions " << show(shiftedOnly.additions);
        EXPECT_TRUE(shiftedOnly.removals.empty()) << "removals " << show(shiftedOnly.removals);
    }
}

TEST(Differences, ToleranceForgivesAWiderStrokeButNotAMovedHole) {
    Picture d1(120, 100), widened(120, 100), moved(120, 100);
    d1.fillRect(50, 10, 51, 91);
    d1.ring(30, 50, 8);
    // The stroke gains column 51, one pixel from column 50, over rows 10 to 90: 81 pixels that a
    // tolerance of 1 forgives.
    widened.fillRect(50, 10, 52, 91);
    widened.ring(30, 50, 8);
    moved.fillRect(50, 10, 51, 91);
    // At its sides the moved hole is 3 pixels from the old one, beyond the tolerance, while near
    // the top and bottom the two rings still pass within a pixel of each other. So some pixels are
    // tolerated and some remain.
    moved.ring(33, 50, 8);

    const Outcome exactWide = differences(d1.view(), widened.view());
    EXPECT_TRUE(sameEntries(exactWide.additions, blockEntries(51, 10, 52, 91))) << show(exactWide.additions);
    const Outcome tolerantWide = differences(d1.view(), widened.view(), Options{1, {}, {}});
    EXPECT_TRUE(tolerantWide.additions.empty()) << show(tolerantWide.additions);
    EXPECT_EQ(tolerantWide.toleratedAdditions, 81);
    EXPECT_EQ(tolerantWide.toleratedRemovals, 0);

    const Outcome exactMoved = differences(d1.view(), moved.view());
    const Outcome tolerantMoved = differences(d1.view(), moved.view(), Options{1, {}, {}});
    EXPECT_FALSE(tolerantMoved.additions.empty());
    EXPECT_FALSE(tolerantMoved.removals.empty());
    EXPECT_GT(tolerantMoved.toleratedAdditions, 0);
    // Tolerance moves pixels from a list to its counter and loses none, so the two together must
    // equal the exact list's size.
    EXPECT_EQ(int64_t(tolerantMoved.additions.size()) + tolerantMoved.toleratedAdditions,
              int64_t(exactMoved.additions.size()));
    EXPECT_EQ(int64_t(tolerantMoved.removals.size()) + tolerantMoved.toleratedRemovals,
              int64_t(exactMoved.removals.size()));
    // Every remaining pixel is more than 1 pixel from the other drawing's ink.
    for (const DifferenceEntry& e : tolerantMoved.additions)
        for (int32_t y = e.y - 2; y <= e.y; ++y)
            for (int32_t x = e.x - 2; x <= e.x; ++x)
                if (x >= 0 && y >= 0 && x < 120 && y < 100) {
                    // Entries are 1-based, so the loops cover the pixel (e.x - 1, e.y - 1) and its
                    // eight neighbours: entry (30, 50) checks x 28 to 30 and y 48 to 50.
                    ASSERT_FALSE(d1.ink(x, y)) << "addition (" << e.x << "," << e.y << ") next to ink";
                }
}

// Checks lists and counters against a slow rule written out here: a differing pixel is tolerated
// if the other drawing, as compared, has ink at most n columns and n rows away.
TEST(Differences, ToleranceOfNMatchesThePerPixelRule) {
    std::mt19937 rng(77);
    for (int32_t n = 0; n <= 5; ++n)
        for (int32_t w : {1, 5, 64, 65, 130}) {
            const Picture d1 = randomPicture(rng, w, 23, 3, 0.05), d2 = randomPicture(rng, w, 23, 3, 0.05);
            const Shift shift{int32_t(rng() % 7) - 3, int32_t(rng() % 5) - 2};
            const Outcome got = differences(d1.view(), d2.view(), Options{n, shift, {}});
            // Picture::ink does not check its coordinates, so the bounds must be tested first.
            auto ink1 = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < 23 && d1.ink(x, y); };
            // Drawing 2 as it is compared: read at (x + dx, y + dy), white from outside.
            auto ink2 = [&](int32_t x, int32_t y) {
                const int32_t sx = x + shift.dx, sy = y + shift.dy;
                return sx >= 0 && sy >= 0 && sx < w && sy < 23 && d2.ink(sx, sy);
            };
            // Searches a square of 2n + 1 pixels a side, cut off at the picture's edge. The cut
            // matters for the shifted drawing: with dx = 2, x = -1 would read drawing 2's column
            // 1, but ink pushed out of the picture must not forgive anything. With n = 0 the
            // square is the pixel itself, already known to be white, so nothing is tolerated.
            auto near = [&](auto&& ink, int32_t x, int32_t y) {
                for (int32_t yy = y - n; yy <= y + n; ++yy)
                    for (int32_t xx = x - n; xx <= x + n; ++xx)
                        if (xx >= 0 && yy >= 0 && xx < w && yy < 23 && ink(xx, yy))
                            return true;
                return false;
            };
            std::vector<DifferenceEntry> adds, rems;
            int64_t tolA = 0, tolR = 0;
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const DifferenceEntry e{static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
                    // An addition is judged by drawing 1's ink, a removal by the shifted drawing
                    // 2's. push_back returns nothing, so the comma and 0 give both arms of the
                    // conditional a number.
                    if (ink2(x, y) && !ink1(x, y))
                        near(ink1, x, y) ? ++tolA : (adds.push_back(e), 0);
                    if (ink1(x, y) && !ink2(x, y))
                        near(ink2, x, y) ? ++tolR : (rems.push_back(e), 0);
                }
            const std::string what = "width " + std::to_string(w) + ", N = " + std::to_string(n) + ", shift (" +
                                     std::to_string(shift.dx) + ", " + std::to_string(shift.dy) + ")";
            ASSERT_TRUE(sameEntries(got.additions, adds))
                << what << ": " << show(got.additions) << " vs " << show(adds);
            ASSERT_TRUE(sameEntries(got.removals, rems)) << what << ": " << show(got.removals) << " vs " << show(rems);
            EXPECT_EQ(got.toleratedAdditions, tolA) << what;
            EXPECT_EQ(got.toleratedRemovals, tolR) << what;
        }
}

TEST(Differences, IgnoreRectanglesDropWhatIsInsideAfterTheTolerance) {
    const Picture d1 = SampleDrawing::make();
    Picture d2 = d1;
    // Variant 0 draws bars 0, 2, 3, 6 and 7, variant 1 bars 0, 1, 4, 5 and 7. So bars 1, 4 and 5
    // become additions and bars 2, 3 and 6 removals, each 4 by 10 pixels.
    SampleDrawing::date(d2, 1);
    // A change elsewhere that stays.
    d2.fillRect(SampleDrawing::kBlankX0 + 5, SampleDrawing::kBlankY0 + 5, SampleDrawing::kBlankX0 + 9,
                SampleDrawing::kBlankY0 + 8);
    // A stroke widened by a pixel inside the date field: tolerated with N = 1, so not
    // counted as ignored.
    d2.fillRect(SampleDrawing::kDateX0 + 1, SampleDrawing::kDateY0 + 2, SampleDrawing::kDateX0 + 2,
                SampleDrawing::kDateY1 - 2);
    const Rect date{SampleDrawing::kDateX0 - 2, SampleDrawing::kDateY0 - 2, SampleDrawing::kDateX1 + 2,
                    SampleDrawing::kDateY1 + 2};

    const Outcome exact = differences(d1.view(), d2.view());
    auto inside = [&](const DifferenceEntry& e) {
        return e.x - 1 >= date.x0 && e.x - 1 < date.x1 && e.y - 1 >= date.y0 && e.y - 1 < date.y1;
    };
    const auto insideCount = [&](const std::vector<DifferenceEntry>& l) {
        return std::count_if(l.begin(), l.end(), inside);
    };
    // Without changes of both kinds inside the field, the checks that they are dropped would prove
    // nothing.
    ASSERT_GT(insideCount(exact.additions), 0);
    ASSERT_GT(insideCount(exact.removals), 0);

    const Outcome ignored = differences(d1.view(), d2.view(), Options{0, {}, {date}});
    EXPECT_TRUE(sameEntries(ignored.additions, blockEntries(SampleDrawing::kBlankX0 + 5, SampleDrawing::kBlankY0 + 5,
                                                            SampleDrawing::kBlankX0 + 9, SampleDrawing::kBlankY0 + 8)))
        << show(ignored.additions);
    EXPECT_TRUE(ignored.removals.empty()) << show(ignored.removals);
    EXPECT_EQ(ignored.ignoredAdditions, insideCount(exact.additions));
    EXPECT_EQ(ignored.ignoredRemovals, insideCount(exact.removals));

    // With a tolerance as well, the widened stroke counts as tolerated, not ignored.
    const Outcome both = differences(d1.view(), d2.view(), Options{1, {}, {date}});
    // Tolerance comes first, so the field's 130 additions split into the widened stroke's 10,
    // tolerated, and three new bars of 40, ignored; none is counted twice. The new bars stay 3
    // pixels from drawing 1's bars, out of the tolerance's reach.
    EXPECT_EQ(both.toleratedAdditions + both.ignoredAdditions, ignored.ignoredAdditions);
    EXPECT_EQ(both.toleratedAdditions, SampleDrawing::kDateY1 - 2 - (SampleDrawing::kDateY0 + 2));
    EXPECT_EQ(both.additions.size(), ignored.additions.size());

    // Rectangles partly outside the picture are clipped; an empty one drops nothing.
    const Outcome clipped = differences(d1.view(), d2.view(), Options{0, {}, {Rect{-50, -50, 1000, 1000}}});
    EXPECT_TRUE(clipped.additions.empty() && clipped.removals.empty());
    EXPECT_EQ(clipped.ignoredAdditions, int64_t(exact.additions.size()));
}

TEST(Differences, ShiftsBeyondThePictureLeaveOnlyWhite) {
    Picture d1(70, 5), d2(70, 5);
    d1.fillRect(3, 1, 60, 2);
    d2.fillRect(10, 3, 12, 4);
    // Drawing 2 is read at (x + dx, y + dy), so a dx of 70 or a dy of -5 reads wholly outside a 70
    // by 5 picture. Adding INT32_MAX to x would overflow 32 bits from x = 1 on, so the extreme
    // shifts must give the same result without relying on that sum.
    for (Shift s : {Shift{70, 0}, Shift{0, -5}, Shift{INT32_MIN, INT32_MAX}, Shift{INT32_MAX, 0}}) {
        const Outcome o = differences(d1.view(), d2.view(), Options{1, s, {}});
        EXPECT_TRUE(o.additions.empty()) << "shift (" << s.dx << ", " << s.dy << ")";
        // All of drawing 1's stroke, columns 3 to 59, is removed; with no ink opposite, the
        // tolerance of 1 forgives none of it.
        EXPECT_EQ(o.removals.size(), 57u) << "shift (" << s.dx << ", " << s.dy << ")";
    }
}

TEST(Differences, BadOptionsAndOversizedPicturesAreErrors) {
    const Picture p(4, 4);
    const uint8_t pixel[3] = {0, 0, 0};
    // Claims 32768 pixels with just one behind it, so the size must be refused before the row is
    // read. Entries are 1-based 16-bit numbers up to 32767 and cannot name column 32768.
    const analysis::PictureView wide{pixel, 32768, 1, 3};
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t number;
    };
    const Case cases[] = {
        {"tolerance 6",
         [&] {
             differences(p.view(), p.view(), Options{6, {}, {}});
         },
         5},
        {"tolerance -1",
         [&] {
             differences(p.view(), p.view(), Options{-1, {}, {}});
         },
         5},
        {"rectangle ending left of its start",
         [&] {
             // An end equal to the start makes an empty rectangle, which is allowed; an end before
             // the start is an error.
             differences(p.view(), p.view(), Options{0, {}, {Rect{3, 0, 2, 4}}});
         },
         5},
        {"rectangle ending above its start",
         [&] {
             differences(p.view(), p.view(), Options{0, {}, {Rect{0, 3, 4, 1}}});
         },
         5},
        {"a revision 32768 wide", [&] { differences(p.view(), wide); }, 6},
        {"a baseline 32768 wide", [&] { differences(wide, p.view()); }, 6},
        {"three-byte view without pixels",
         [&] {
             differences(p.view(), analysis::PictureView{nullptr, 4, 4, 3});
         },
         5},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AnalysisError& e) {
            EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.what();
        }
    }
}
