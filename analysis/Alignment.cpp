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
// on masks no smaller than kMinCoarseSide; each finer size looks this far around twice
// the coarser result, for this many of the coarsest level's peaks.
constexpr int32_t kCoarseRange = 8;
constexpr int32_t kMinCoarseSide = 16;
constexpr int32_t kRefineRadius = 2;
constexpr size_t kCandidates = 3;

// suggestShift: the coarsest it starts from, how far the full-size refinement looks
// around the 8x result, and its samples.
constexpr int32_t kSuggestFactor = 8;
constexpr int32_t kSuggestCoarseRange = 8;
constexpr int32_t kSuggestRefineRadius = 2;
constexpr int32_t kSuggestRefine = 10;
// The samples of the full-size stage, as counts so that they scale with the picture:
// rows of drawing 1 for dx (vertical strokes cross them all), columns of 64 pixels for
// dy on every kSampleRowsDy-th row (horizontal strokes cross them), rows for the check.
constexpr int32_t kSampleRowsForDx = 32;
constexpr int32_t kSampleStripsForDy = 8;
constexpr int32_t kSampleRowsDy = 4;
constexpr int32_t kSampleRowsForCheck = 64;

int32_t ceilDiv(int32_t a, int32_t b) {
    return (a + b - 1) / b;
}

// Which rows of drawing 1 an overlap counts: those with y % rowStep == 0.
struct Sampling {
    int32_t rowStep = 1;
};

// Row a against row b read 64 q + r columns further right; the words whose sources
// both lie inside the row need no bounds checks.
ANALYSIS_INLINE int64_t rowOverlap(const uint64_t* a, const uint64_t* b, int64_t words, int64_t q, int32_t r) {
    int64_t total = 0;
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
        total += rowOverlap(a.row(y), b.row(y + s.dy), words, q, r);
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

struct Scored {
    Shift shift;
    int64_t score = -1;
};
bool better(const Scored& a, const Scored& b) {
    return a.score > b.score || (a.score == b.score && smallness(a.shift) < smallness(b.shift));
}

struct Best {
    Scored best;
    void offer(Shift s, int64_t v) {
        if (better({s, v}, best))
            best = {s, v};
    }
    Shift shift() const { return best.shift; }
};

// The overlap of every shift in [dx0, dx1] x [dy0, dy1], unsampled. Drawing 2 is read
// moved by each dx once, into a mask of its own; every dy is then one run of ANDs and
// counts over the rows both masks share, contiguous in memory, with no shifting or
// bounds to look after word by word.
ANALYSIS_INLINE void scoreBoxBody(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0,
                                  int32_t dy1, std::vector<Scored>& out) {
    const auto words = static_cast<int64_t>(a.wordsPerRow());
    const int32_t h = a.height();
    std::vector<uint64_t> moved(static_cast<size_t>(words) * static_cast<size_t>(h));
    for (int32_t dx = dx0; dx <= dx1; ++dx) {
        for (int32_t y = 0; y < h; ++y)
            readMoved(b.row(y), moved.data() + static_cast<size_t>(y) * words, words, dx);
        for (int32_t dy = dy0; dy <= dy1; ++dy) {
            const int32_t y0 = std::max(0, -dy), y1 = std::min(h, h - dy);
            int64_t total = 0;
            if (y0 < y1) {
                const uint64_t* pa = a.row(y0);
                const uint64_t* pb = moved.data() + static_cast<size_t>(y0 + dy) * words;
                const int64_t n = static_cast<int64_t>(y1 - y0) * words;
                for (int64_t i = 0; i < n; ++i)
                    total += std::popcount(pa[i] & pb[i]);
            }
            out.push_back({{dx, dy}, total});
        }
    }
}

ANALYSIS_POPCNT_TARGET void scoreBoxFast(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0,
                                         int32_t dy1, std::vector<Scored>& out) {
    scoreBoxBody(a, b, dx0, dx1, dy0, dy1, out);
}
void scoreBoxPlain(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0, int32_t dy1,
                   std::vector<Scored>& out) {
    scoreBoxBody(a, b, dx0, dx1, dy0, dy1, out);
}

// Every shift in [dx0, dx1] x [dy0, dy1], best first.
std::vector<Scored> scoreBox(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0, int32_t dy1) {
    std::vector<Scored> all;
    if (dx0 > dx1 || dy0 > dy1)
        return all;
    all.reserve(static_cast<size_t>(dx1 - dx0 + 1) * static_cast<size_t>(dy1 - dy0 + 1));
    if (hasPopcnt())
        scoreBoxFast(a, b, dx0, dx1, dy0, dy1, all);
    else
        scoreBoxPlain(a, b, dx0, dx1, dy0, dy1, all);
    std::sort(all.begin(), all.end(), better);
    return all;
}

// The best shift in [dx0, dx1] x [dy0, dy1]; sampled, for the full-size stage of
// suggestShift, or whole.
Scored searchBox(const InkMask& a, const InkMask& b, int32_t dx0, int32_t dx1, int32_t dy0, int32_t dy1,
                 Sampling sm = {}) {
    if (sm.rowStep == 1) {
        const std::vector<Scored> all = scoreBox(a, b, dx0, dx1, dy0, dy1);
        return all.empty() ? Scored{} : all.front();
    }
    Best best;
    for (int32_t dy = dy0; dy <= dy1; ++dy)
        for (int32_t dx = dx0; dx <= dx1; ++dx)
            best.offer({dx, dy}, overlap(a, b, {dx, dy}, sm));
    return best.best;
}

Scored searchAround(const InkMask& a, const InkMask& b, Shift centre, int32_t radius, int32_t limit, Sampling sm = {}) {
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
// then searches the coarsest level whole and refines its `candidates` best peaks level
// by level; the best at level 0 wins. On a coarse level, where reduction has filled in
// the gaps between a drawing's lines, a wrong peak can come out on top; the true one is
// then among the next few. The shift is in the pixels of level 0.
Shift coarseToFine(Pyramid& p1, Pyramid& p2, int32_t maxShift, int32_t coarseRange, int32_t refineRadius,
                   size_t candidates) {
    auto limitAt = [&](size_t k) { return ceilDiv(maxShift, p1.factor(k)); };
    while (limitAt(p1.levels() - 1) > coarseRange && p2.level(p2.levels() - 1).width() / 2 >= kMinCoarseSide &&
           p2.level(p2.levels() - 1).height() / 2 >= kMinCoarseSide) {
        p1.halve();
        p2.halve();
    }
    const size_t top = p1.levels() - 1;
    const int32_t range = limitAt(top);
    // Peaks: the best shifts that are more than the refinement radius apart.
    std::vector<Scored> peaks;
    for (const Scored& c : scoreBox(p1.level(top), p2.level(top), -range, range, -range, range)) {
        if (peaks.size() == candidates)
            break;
        const bool apart = std::all_of(peaks.begin(), peaks.end(), [&](const Scored& p) {
            return std::max(std::abs(p.shift.dx - c.shift.dx), std::abs(p.shift.dy - c.shift.dy)) > refineRadius;
        });
        if (apart)
            peaks.push_back(c);
    }
    Scored winner;
    for (Scored peak : peaks) {
        for (size_t k = top; k-- > 0;)
            peak = searchAround(p1.level(k), p2.level(k), {2 * peak.shift.dx, 2 * peak.shift.dy}, refineRadius,
                                limitAt(k));
        if (better(peak, winner))
            winner = peak;
    }
    return winner.shift;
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

// dy for a fixed dx, from narrow columns of both masks: about kSampleStripsForDy words
// of every kSampleRowsDy-th row of drawing 1 against the same columns of every row of
// drawing 2, read dx further right. The columns are copied out once, so that each dy
// is a run over a small contiguous array.
ANALYSIS_INLINE Shift refineDyBody(const InkMask& a, const InkMask& b, int32_t dx, int32_t dy0, int32_t dy1) {
    const auto words = static_cast<int64_t>(a.wordsPerRow());
    const auto stripStep = std::max<int64_t>(1, words / kSampleStripsForDy);
    const int32_t h = a.height();
    const int64_t q = floorDiv(dx, kWordBits);
    const auto r = static_cast<int32_t>(dx - q * kWordBits);
    const auto strips = static_cast<size_t>((words + stripStep - 1) / stripStep);
    const int32_t sampled = ceilDiv(h, kSampleRowsDy);
    std::vector<uint64_t> from1(static_cast<size_t>(sampled) * strips), from2(static_cast<size_t>(h) * strips);
    for (int32_t k = 0; k < sampled; ++k)
        for (size_t j = 0; j < strips; ++j)
            from1[static_cast<size_t>(k) * strips + j] = a.row(k * kSampleRowsDy)[j * stripStep];
    for (int32_t y = 0; y < h; ++y)
        for (size_t j = 0; j < strips; ++j)
            from2[static_cast<size_t>(y) * strips + j] =
                movedWord(b.row(y), words, static_cast<int64_t>(j) * stripStep, q, r);
    Best best;
    for (int32_t dy = dy0; dy <= dy1; ++dy) {
        int64_t total = 0;
        for (int32_t k = 0; k < sampled; ++k) {
            const int32_t y2 = k * kSampleRowsDy + dy;
            if (y2 < 0 || y2 >= h)
                continue;
            const uint64_t* p1 = from1.data() + static_cast<size_t>(k) * strips;
            const uint64_t* p2 = from2.data() + static_cast<size_t>(y2) * strips;
            for (size_t j = 0; j < strips; ++j)
                total += std::popcount(p1[j] & p2[j]);
        }
        best.offer({dx, dy}, total);
    }
    return best.shift();
}

ANALYSIS_POPCNT_TARGET Shift refineDyFast(const InkMask& a, const InkMask& b, int32_t dx, int32_t dy0, int32_t dy1) {
    return refineDyBody(a, b, dx, dy0, dy1);
}
Shift refineDyPlain(const InkMask& a, const InkMask& b, int32_t dx, int32_t dy0, int32_t dy1) {
    return refineDyBody(a, b, dx, dy0, dy1);
}

// Every step-th row of the part of drawing 1 that drawing 2 still covers after the
// shift s (drawing 2 read at (x + dx, y + dy)): the exact differences there, and those
// that the shift followed by a 1-pixel tolerance leaves. Beyond that part the shift
// has nothing to compare with, and a sheet's border line that it pushes out of the
// picture would count against it.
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

// The pixels set in one of rows x and y but not the other, within `inside`.
ANALYSIS_INLINE int64_t differingWithin(const uint64_t* x, const uint64_t* y, const uint64_t* inside, int64_t words) {
    int64_t n = 0;
    for (int64_t i = 0; i < words; ++i)
        n += std::popcount((x[i] ^ y[i]) & inside[i]);
    return n;
}

ANALYSIS_INLINE CheckCounts checkBody(const InkMask& a, const InkMask& b, Shift s, int32_t step) {
    const auto words = static_cast<int64_t>(a.wordsPerRow());
    const int32_t w = a.width(), h = a.height();
    const int32_t x0 = std::max(0, -s.dx), x1 = std::min(w, w - s.dx);
    const int32_t y0 = std::max(0, -s.dy), y1 = std::min(h, h - s.dy);
    CheckCounts c;
    if (x0 >= x1 || y0 >= y1)
        return c;
    std::vector<uint64_t> inside(words, 0), near1(words), near2(words);
    for (int32_t x = x0; x < x1; ++x)
        inside[x / kWordBits] |= uint64_t(1) << (x % kWordBits);
    std::vector<uint64_t> moved[3] = {std::vector<uint64_t>(words), std::vector<uint64_t>(words),
                                      std::vector<uint64_t>(words)};
    auto movedRow = [&](int32_t y, std::vector<uint64_t>& out) {
        const int64_t from = static_cast<int64_t>(y) + s.dy;
        if (y < 0 || y >= h || from < 0 || from >= h)
            std::fill(out.begin(), out.end(), 0);
        else
            readMoved(b.row(static_cast<int32_t>(from)), out.data(), words, s.dx);
    };
    // Rows from the middle of the first step, so that a line along the sheet's edge
    // does not decide the sample.
    for (int32_t y = y0 + std::min(step / 2, (y1 - y0 - 1) / 2); y < y1; y += step) {
        const uint64_t* r1 = a.row(y);
        const uint64_t* b0 = b.row(y);
        c.exact += differingWithin(r1, b0, inside.data(), words);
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
        for (int64_t i = 0; i < words; ++i)
            c.remaining += std::popcount(((moved[1][i] & ~near1[i]) | (r1[i] & ~near2[i])) & inside[i]);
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
    return coarseToFine(p1, p2, maxShift, kCoarseRange, kRefineRadius, kCandidates);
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

    if (exactDifferences * 20 <= one.count() + ink2.count())
        return std::nullopt;
    const InkMask small1 = one.reduced(kSuggestFactor), small2 = ink2.reduced(kSuggestFactor);
    Pyramid p1(small1, kSuggestFactor), p2(small2, kSuggestFactor);
    const Shift coarse = coarseToFine(p1, p2, maxShift, kSuggestCoarseRange, kSuggestRefineRadius, 1);

    // Full size on samples: dx from rows that vertical strokes cross, then dy from
    // narrow columns that horizontal strokes cross, each with the other held.
    const Shift centre{coarse.dx * kSuggestFactor, coarse.dy * kSuggestFactor};
    auto clampShift = [&](int32_t v) { return std::clamp(v, -maxShift, maxShift); };
    const int32_t dy0 = clampShift(centre.dy);
    const Shift sx =
        searchBox(one, ink2, clampShift(centre.dx - kSuggestRefine), clampShift(centre.dx + kSuggestRefine), dy0, dy0,
                  Sampling{std::max(1, ink2.height() / kSampleRowsForDx)})
            .shift;
    const int32_t dyFrom = clampShift(centre.dy - kSuggestRefine), dyTo = clampShift(centre.dy + kSuggestRefine);
    const Shift s =
        hasPopcnt() ? refineDyFast(one, ink2, sx.dx, dyFrom, dyTo) : refineDyPlain(one, ink2, sx.dx, dyFrom, dyTo);
    if (s.dx == 0 && s.dy == 0)
        return std::nullopt;

    const int32_t checkStep = std::max(1, ink2.height() / kSampleRowsForCheck);
    const CheckCounts c = hasPopcnt() ? checkFast(one, ink2, s, checkStep) : checkPlain(one, ink2, s, checkStep);
    if (c.exact == 0 || c.remaining * 5 > c.exact)
        return std::nullopt;
    return s;
}

} // namespace analysis
