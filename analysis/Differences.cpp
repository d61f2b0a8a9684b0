/*
 * Turns two drawings into lists of the pixels where only one of them has ink, working on 64
 * columns at a time. The overload for pictures makes ink masks and hands them to the overload for
 * masks, which checks the options and the size before compareMasks does the work. There both masks
 * are brought to one frame, and each word's additions and removals go through the tolerance, then
 * the ignore rectangles, and what is left becomes list entries. That order decides which count a
 * dropped pixel goes to.
 */
#include "Differences.h"

#include "AnalysisError.h"
#include "BitRows.h"

#include <algorithm>
#include <bit>
#include <new>
#include <string>

namespace analysis {

using automation::DifferenceEntry;
using namespace bitrows;

namespace {

constexpr int32_t kMaxTolerance = 5;
constexpr int32_t kMaxListCoordinate = 32767; // the lists hold 16-bit columns and rows

std::string rectText(const Rect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ", " + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")";
}

void checkOptions(const Options& o) {
    if (o.tolerance < 0 || o.tolerance > kMaxTolerance)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: the tolerance is " +
                                                  std::to_string(o.tolerance) + " pixels; 0 to 5 are allowed");
    for (size_t k = 0; k < o.ignore.size(); ++k) {
        const Rect& r = o.ignore[k];
        // A rectangle with x1 == x0 or y1 == y0 passes: it is merely empty, and IgnoreRows leaves
        // it out.
        if (r.x1 < r.x0 || r.y1 < r.y0)
            throw AnalysisError(err::InvalidCall, "Invalid procedure call: ignore rectangle " + std::to_string(k + 1) +
                                                      " " + rectText(r) + " ends before it starts");
    }
}

// A side of exactly 32767 passes: entries count from 1, so its last column or row is 32767, the
// largest int16_t.
void checkListSize(int32_t width, int32_t height) {
    if (width > kMaxListCoordinate || height > kMaxListCoordinate)
        throw AnalysisError(err::Overflow, "Overflow: difference lists address rows and columns up to 32767; the "
                                           "picture is " +
                                               std::to_string(width) + " x " + std::to_string(height));
}

// Sets columns [x0, x1) of a row of words.
void setColumns(uint64_t* row, int32_t x0, int32_t x1) {
    // One pass for each word touched: columns [60, 70) set bits 60 to 63 of word 0 (n = 4), then
    // bits 0 to 5 of word 1 (n = 6).
    for (int32_t x = x0; x < x1;) {
        const int32_t bit = x % kWordBits;
        const int32_t n = std::min(kWordBits - bit, x1 - x);
        // A full word is a case of its own because shifting a 64-bit value by 64 is undefined.
        const uint64_t ones = n == kWordBits ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << bit;
        row[x / kWordBits] |= ones;
        x += n;
    }
}

// The ignore rectangles clipped to the area, and the columns they cover in one row.
class IgnoreRows {
public:
    IgnoreRows(const std::vector<Rect>& rects, int32_t width, int32_t height, size_t words) : row_(words) {
        for (const Rect& r : rects) {
            // Clipping keeps setColumns inside the row buffer, which it does not check itself.
            Rect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
            if (c.x0 < c.x1 && c.y0 < c.y1)
                clipped_.push_back(c);
        }
    }
    // The columns of row y inside a rectangle, or nullptr when there are none.
    const uint64_t* row(int32_t y) {
        bool any = false;
        for (const Rect& r : clipped_) {
            if (y < r.y0 || y >= r.y1)
                continue;
            // Cleared at the first rectangle that meets the row, so that later ones add their
            // columns and overlaps merge.
            if (!any)
                std::fill(row_.begin(), row_.end(), 0);
            any = true;
            setColumns(row_.data(), r.x0, r.x1);
        }
        // The buffer is reused, so the pointer holds good only until the next call.
        return any ? row_.data() : nullptr;
    }

private:
    std::vector<Rect> clipped_;
    std::vector<uint64_t> row_;
};

// Takes the lowest set bit first, which gives the left-to-right order within a row. Bit 3 of word
// 1 has base 65 and so becomes column 68, counted from 1.
inline void appendEntries(std::vector<DifferenceEntry>& list, uint64_t bits, size_t word, int32_t y) {
    const auto base = static_cast<int32_t>(word) * kWordBits + 1;
    while (bits) {
        list.push_back({static_cast<int16_t>(base + std::countr_zero(bits)), static_cast<int16_t>(y + 1)});
        bits &= bits - 1;
    }
}

// Moves the bits of `from` that are also in `rule` out, counting them.
inline void drop(uint64_t& from, uint64_t rule, int64_t& dropped) {
    const uint64_t hit = from & rule;
    if (hit) {
        dropped += std::popcount(hit);
        from &= ~hit;
    }
}

Outcome compareMasks(const InkMask& ink1, const InkMask& ink2, const Options& options) {
    const int32_t width = ink2.width(), height = ink2.height();
    const size_t words = ink2.wordsPerRow();

    // Everything is brought to the area's frame first; a mask already in place is used
    // as it is, without a copy.
    InkMask framed1, moved2;
    const InkMask* one = &ink1;
    // Framing cuts off ink of drawing 1 outside the area, so it never shows up as a removal.
    if (ink1.width() != width || ink1.height() != height) {
        framed1 = ink1.framed(width, height);
        one = &framed1;
    }
    const InkMask* two = &ink2;
    // The shift says where drawing 1's pixels lie in drawing 2, so drawing 2 is moved back by it:
    // with dx = 3 its column 13 comes to column 10.
    if (options.shift && (options.shift->dx != 0 || options.shift->dy != 0)) {
        // Beyond the picture's size every shift leaves only white, and the clamp keeps
        // the negation inside 32 bits.
        const int64_t most = int64_t(std::max(width, height)) + 1;
        auto undo = [&](int32_t d) { return static_cast<int32_t>(-std::clamp<int64_t>(d, -most, most)); };
        moved2 = ink2.shifted(undo(options.shift->dx), undo(options.shift->dy));
        two = &moved2;
    }
    InkMask near1, near2;
    // Dilated after framing and shifting, so ink that fell outside the area tolerates nothing
    // inside it.
    if (options.tolerance > 0) {
        near1 = one->dilated(options.tolerance);
        near2 = two->dilated(options.tolerance);
    }
    IgnoreRows ignore(options.ignore, width, height, words);

    Outcome out;
    for (int32_t y = 0; y < height; ++y) {
        const uint64_t* r1 = one->row(y);
        const uint64_t* r2 = two->row(y);
        const uint64_t* n1 = options.tolerance > 0 ? near1.row(y) : nullptr;
        const uint64_t* n2 = options.tolerance > 0 ? near2.row(y) : nullptr;
        const uint64_t* ig = ignore.row(y);
        for (size_t i = 0; i < words; ++i) {
            // The complement has ones in the padding past the width; the AND with the other mask,
            // whose padding is 0, keeps them out of the lists.
            uint64_t added = r2[i] & ~r1[i];
            uint64_t removed = r1[i] & ~r2[i];
            if (!(added | removed))
                continue;
            if (n1) {
                drop(added, n1[i], out.toleratedAdditions);
                drop(removed, n2[i], out.toleratedRemovals);
            }
            if (ig) {
                drop(added, ig[i], out.ignoredAdditions);
                drop(removed, ig[i], out.ignoredRemovals);
            }
            appendEntries(out.additions, added, i, y);
            appendEntries(out.removals, removed, i, y);
        }
    }
    return out;
}

} // namespace

Outcome differences(const InkMask& ink1, const InkMask& ink2, const Options& options) {
    checkOptions(options);
    checkListSize(ink2.width(), ink2.height());
    // The lists, the rectangles and the scratch rows of a dilation can throw std::bad_alloc; a new
    // mask that finds no memory already throws an AnalysisError, which passes this handler
    // unchanged.
    try {
        return compareMasks(ink1, ink2, options);
    } catch (const std::bad_alloc&) {
        throw AnalysisError(err::OutOfMemory, "Out of memory while collecting the differences of " +
                                                  std::to_string(ink2.width()) + " x " + std::to_string(ink2.height()) +
                                                  " pixels");
    }
}

Outcome differences(const PictureView& drawing1, const PictureView& drawing2, const Options& options) {
    checkOptions(options);
    // Both sizes are checked before a mask is allocated, drawing 1's too, although only its part
    // inside drawing 2's size is compared.
    checkListSize(drawing1.width, drawing1.height);
    checkListSize(drawing2.width, drawing2.height);
    const InkMask ink2 = InkMask::of(drawing2);
    // Made in drawing 2's size from the start, so compareMasks needs no framed copy.
    const InkMask ink1 = InkMask::of(drawing1, ink2.width(), ink2.height());
    return differences(ink1, ink2, options);
}

} // namespace analysis
