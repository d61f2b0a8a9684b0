#include "Alignment.h"

#include "AnalysisError.h"
#include "BitRows.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <tuple>

namespace analysis {

using namespace bitrows;

namespace {

// The exhaustive search runs where the range is at most this many (reduced) pixels,
// on masks no smaller than kMinCoarseSide, and each finer size looks this far around
// twice the coarser best.
constexpr int32_t kCoarseRange = 8;
constexpr int32_t kMinCoarseSide = 16;
constexpr int32_t kRefineRadius = 2;

// suggestShift: the coarsest it starts from, how far the full-size refinement looks
// around the 8x result, and its samples.
constexpr int32_t kSuggestFactor = 8;
constexpr int32_t kSuggestRefine = 10;
constexpr int32_t kSampleRowsDx = 32;  // every 32nd row of drawing 1 for dx (vertical strokes cross them all)
constexpr int32_t kSampleRowsDy = 2;   // every 2nd row and
constexpr int32_t kSampleWordsDy = 16; // every 16th word (64 columns of every 1024) for dy
constexpr int32_t kSampleRowsCheck = 16;

int32_t ceilDiv(int32_t a, int32_t b) {
    return (a + b - 1) / b;
}

// Which rows of drawing 1 and which words of them an overlap counts.
struct Sampling {
    int32_t rowStep = 1;
    int32_t wordStep = 1;
};

ANALYSIS_INLINE int64_t rowOverlap(const uint64_t* a, const uint64_t* b, int64_t words, int64_t q, int32_t r,
                                   int32_t wordStep) {
    int64_t total = 0;
    if (wordStep > 1) {
        for (int64_t i = 0; i < words; i += wordStep)
            total += std::popcount(a[i] & movedWord(b, words, i, q, r));
        return total;
    }
    const int64_t from = std::clamp<int64_t>(-q, 0, words);
    const int64_t to = std::clamp<int64_t>(words - q - 1, from, words);
    for (int64_t i = 0; i < from; ++i)
        total += std::popcount(a[i] & movedWord(b, words, i, q, r));
    if (r == 0) {
        for (int64_t i = from; i < to; ++i)
            total += std::popcount(a[i] & b[i + q]);
    } else {
        for (int64_t i = from; i < to; ++i)
            total += std::popcount(a[i] & (b[i + q] >> r | b[i + q + 1] << (kWordBits - r)));
    }
    for (int64_t i = to; i < words; ++i)
        total += std::popcount(a[i] & movedWord(b, words, i, q, r));
    return total;
}

// The ink of `a` that lies on ink of `b` read at (x + dx, y + dy). Same sizes.
ANALYSIS_INLINE int64_t overlapBody(const InkMask& a, const InkMask& b, Shift s, Sampling sm) {
    const auto words = static_cast<int64_t>(a.wordsPerRow());
    const int64_t q = floorDiv(s.dx, kWordBits);
    const auto r = static_cast<int32_t>(s.dx - q * kWordBits);
    const int32_t y0 = std::max(0, -s.dy), y1 = std::min(a.height(), a.height() - s.dy);
    int64_t total = 0;
    for (int32_t y = ceilDiv(y0, sm.rowStep) * sm.rowStep; y < y1; y += sm.rowStep)
        total += rowOverlap(a.row(y), b.row(y + s.dy), words, q, r, sm.wordStep);
    return total;
}

ANALYSIS_POPCNT_TARGET int64_t overlapFast(const InkMask& a, const InkMask& b, Shift s, Sampling sm) {
    return overlapBody(a, b, s, sm);
}
int64_t overlapPlain(const InkMask& a, const InkMask& b, Shift s, Sampling sm) {
    return overlapBody(a, b, s, sm);
}

int64_t overlap(const InkMask& a, const InkMask& b, Shift s, Sampling sm = {}) {
    return hasPopcnt() ? overlapFast(a, b, s, sm) : overlapPlain(a, b, s, sm);
}

// Equal overlaps go to the smaller shift; the order is total, so results never depend
// on the order in which candidates are tried.
auto smallness(Shift s) {
    return std::make_tuple(std::max(std::abs(s.dx), std::abs(s.dy)), std::abs(s.dx) + std::abs(s.dy), s.dy, s.dx);
}

struct Best {
    Shift shift;
    int64_t score = -1;
    void offer(Shift s, int64_t v) {
        if (v > score || (v == score && smallness(s) < smallness(shift))) {
            shift = s;
            score = v;
        }
    }
};

// The best shift in [dx0, dx1] x [dy0, dy1].
Shift searchBox(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0, int32_t dy1,
                Sampling sm = {}) {
    Best best;
    for (int32_t dy = dy0; dy <= dy1; ++dy)
        for (int32_t dx = dx0; dx <= dx1; ++dx)
            best.offer({dx, dy}, overlap(a, b, {dx, dy}, sm));
    return best.shift;
}

Shift searchAround(const InkMask& a, const InkMask& b, Shift centre, int32_t radius, int32_t limit, Sampling sm = {}) {
    return searchBox(a, b, std::max(-limit, centre.dx - radius), std::min(limit, centre.dx + radius),
                     std::max(-limit, centre.dy - radius), std::min(limit, centre.dy + radius), sm);
}

// OR-reduced copies of a mask, each half the size of the one before; level 0 is the
// mask it was made from, used in place.
class Pyramid {
public:
    Pyramid(const InkMask& base, int32_t baseFactor) : base_(&base), factors_{baseFactor} {}
    size_t levels() const { return factors_.size(); }
    const InkMask& level(size_t k) const { return k == 0 ? *base_ : reduced_[k - 1]; }
    int32_t factor(size_t k) const { return factors_[k]; }
    void halve() {
        reduced_.push_back(level(levels() - 1).reduced(2));
        factors_.push_back(factors_.back() * 2);
    }

private:
    const InkMask* base_;
    std::deque<InkMask> reduced_;
    std::vector<int32_t> factors_;
};

// Halves both pyramids while the range is wider than the exhaustive search should be,
// then searches the coarsest level whole and refines the result level by level. The
// shift is in the pixels of level 0.
Shift coarseToFine(Pyramid& p1, Pyramid& p2, int32_t maxShift) {
    auto limitAt = [&](size_t k) { return ceilDiv(maxShift, p1.factor(k)); };
    while (limitAt(p1.levels() - 1) > kCoarseRange && p2.level(p2.levels() - 1).width() / 2 >= kMinCoarseSide &&
           p2.level(p2.levels() - 1).height() / 2 >= kMinCoarseSide) {
        p1.halve();
        p2.halve();
    }
    const size_t top = p1.levels() - 1;
    const int32_t range = limitAt(top);
    Shift best = searchBox(p1.level(top), p2.level(top), -range, range, -range, range);
    for (size_t k = top; k-- > 0;)
        best = searchAround(p1.level(k), p2.level(k), {2 * best.dx, 2 * best.dy}, kRefineRadius, limitAt(k));
    return best;
}

void checkRange(int32_t maxShift) {
    if (maxShift < 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: a shift is looked for up to " +
                                                  std::to_string(maxShift) + " pixels; the range must be 0 or more");
}

// Both masks in the frame of ink2; ink1 is copied only when its size differs.
const InkMask& inFrameOf(const InkMask& ink1, const InkMask& ink2, InkMask& storage) {
    if (ink1.width() == ink2.width() && ink1.height() == ink2.height())
        return ink1;
    storage = ink1.framed(ink2.width(), ink2.height());
    return storage;
}

// The reduction by 8 that suggestShift starts from, counting the ink on the way, so
// that the full-size mask is read only once.
InkMask reducedBy8Counting(const InkMask& m, int64_t& ink) {
    InkMask out = m.reduced(kSuggestFactor);
    ink = m.count();
    return out;
}

// The rows y of drawing 1 with y % step == 0, both masks in place at shift s (drawing
// 2 read at (x + dx, y + dy)): the exact differences there, and those a 1-pixel
// tolerance after the shift leaves.
struct CheckCounts {
    int64_t exact = 0, remaining = 0;
};

ANALYSIS_INLINE void widenByOne(uint64_t* r, int64_t words) {
    uint64_t previous = 0;
    for (int64_t i = 0; i < words; ++i) {
        const uint64_t a = r[i];
        const uint64_t next = i + 1 < words ? r[i + 1] : 0;
        r[i] = a | a << 1 | previous >> 63 | a >> 1 | next << 63;
        previous = a;
    }
}

ANALYSIS_INLINE CheckCounts checkBody(const InkMask& a, const InkMask& b, Shift s, int32_t step) {
    const auto words = static_cast<int64_t>(a.wordsPerRow());
    const int32_t h = a.height();
    std::vector<uint64_t> moved[3] = {std::vector<uint64_t>(words), std::vector<uint64_t>(words),
                                      std::vector<uint64_t>(words)};
    std::vector<uint64_t> near1(words), near2(words);
    auto movedRow = [&](int32_t y, std::vector<uint64_t>& out) {
        const int64_t from = static_cast<int64_t>(y) + s.dy;
        if (y < 0 || y >= h || from < 0 || from >= h)
            std::fill(out.begin(), out.end(), 0);
        else
            readMoved(b.row(static_cast<int32_t>(from)), out.data(), words, s.dx);
    };
    const uint64_t last = lastWordMask(a.width());
    CheckCounts c;
    for (int32_t y = 0; y < h; y += step) {
        const uint64_t* r1 = a.row(y);
        const uint64_t* b0 = b.row(y);
        for (int64_t i = 0; i < words; ++i)
            c.exact += std::popcount(r1[i] ^ b0[i]);
        for (int k = 0; k < 3; ++k)
            movedRow(y - 1 + k, moved[k]);
        const uint64_t* up = y > 0 ? a.row(y - 1) : nullptr;
        const uint64_t* down = y + 1 < h ? a.row(y + 1) : nullptr;
        for (int64_t i = 0; i < words; ++i) {
            near1[i] = r1[i] | (up ? up[i] : 0) | (down ? down[i] : 0);
            near2[i] = moved[0][i] | moved[1][i] | moved[2][i];
        }
        widenByOne(near1.data(), words);
        widenByOne(near2.data(), words);
        near1[words - 1] &= last;
        near2[words - 1] &= last;
        for (int64_t i = 0; i < words; ++i)
            c.remaining += std::popcount(moved[1][i] & ~near1[i]) + std::popcount(r1[i] & ~near2[i]);
    }
    return c;
}

ANALYSIS_POPCNT_TARGET CheckCounts checkFast(const InkMask& a, const InkMask& b, Shift s, int32_t step) {
    return checkBody(a, b, s, step);
}
CheckCounts checkPlain(const InkMask& a, const InkMask& b, Shift s, int32_t step) {
    return checkBody(a, b, s, step);
}

} // namespace

int32_t shiftRange(int32_t width) {
    return std::max(1, width / 50);
}

Shift estimateShift(const InkMask& ink1, const InkMask& ink2, int32_t maxShift) {
    checkRange(maxShift);
    if (ink2.width() == 0 || ink2.height() == 0)
        return {};
    InkMask storage;
    const InkMask& one = inFrameOf(ink1, ink2, storage);
    maxShift = std::min(maxShift, std::max(ink2.width(), ink2.height()));

    Pyramid p1(one, 1), p2(ink2, 1);
    return coarseToFine(p1, p2, maxShift);
}

std::optional<Shift> suggestShift(const InkMask& ink1, const InkMask& ink2, int64_t exactDifferences,
                                  int32_t maxShift) {
    checkRange(maxShift);
    if (exactDifferences < 0)
        throw AnalysisError(err::InvalidCall,
                            "Invalid procedure call: " + std::to_string(exactDifferences) + " exact differences");
    if (ink2.width() == 0 || ink2.height() == 0 || exactDifferences == 0)
        return std::nullopt;
    InkMask storage;
    const InkMask& one = inFrameOf(ink1, ink2, storage);
    maxShift = std::min(maxShift, std::max(ink2.width(), ink2.height()));

    int64_t ink1Count = 0, ink2Count = 0;
    const InkMask small1 = reducedBy8Counting(one, ink1Count);
    const InkMask small2 = reducedBy8Counting(ink2, ink2Count);
    if (exactDifferences * 20 <= ink1Count + ink2Count)
        return std::nullopt;
    Pyramid p1(small1, kSuggestFactor), p2(small2, kSuggestFactor);
    const Shift coarse = coarseToFine(p1, p2, maxShift);

    // Full size on samples: dx from rows that vertical strokes cross, then dy from
    // narrow columns that horizontal strokes cross, each with the other held.
    const Shift centre{coarse.dx * kSuggestFactor, coarse.dy * kSuggestFactor};
    auto clampShift = [&](int32_t v) { return std::clamp(v, -maxShift, maxShift); };
    const int32_t dy0 = clampShift(centre.dy);
    const Shift sx = searchBox(one, ink2, clampShift(centre.dx - kSuggestRefine),
                               clampShift(centre.dx + kSuggestRefine), dy0, dy0, Sampling{kSampleRowsDx, 1});
    const Shift s = searchBox(one, ink2, sx.dx, sx.dx, clampShift(centre.dy - kSuggestRefine),
                              clampShift(centre.dy + kSuggestRefine), Sampling{kSampleRowsDy, kSampleWordsDy});
    if (s.dx == 0 && s.dy == 0)
        return std::nullopt;

    const CheckCounts c =
        hasPopcnt() ? checkFast(one, ink2, s, kSampleRowsCheck) : checkPlain(one, ink2, s, kSampleRowsCheck);
    if (c.exact == 0 || c.remaining * 5 > c.exact)
        return std::nullopt;
    return s;
}

} // namespace analysis
