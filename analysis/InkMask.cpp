#include "InkMask.h"

#include "AnalysisError.h"
#include "BitRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace analysis {

using namespace bitrows;

namespace {

std::string sizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

void checkPicture(const PictureView& p) {
    if (p.width < 0 || p.height < 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: a picture of " + sizeText(p.width, p.height) +
                                                  " pixels has a negative size");
    if (p.channels != 3 && p.channels != 4)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: a picture has " + std::to_string(p.channels) +
                                                  " bytes a pixel; 3 or 4 are read");
    if (!p.bits && p.width > 0 && p.height > 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: a picture of " + sizeText(p.width, p.height) +
                                                  " pixels has no pixels");
}

// --- finding ink in rows of B, G, R(, X) pixels

// Four pixels of three bytes: from the 12 bits "byte k is not 0xFF" to 4 bits "pixel
// i is ink". A table, because the bytes of a pixel straddle no power-of-two boundary.
constexpr std::array<uint8_t, 4096> kInkOfFour = [] {
    std::array<uint8_t, 4096> t{};
    for (uint32_t m = 0; m < 4096; ++m)
        for (uint32_t i = 0; i < 4; ++i)
            if ((m >> (3 * i)) & 7)
                t[m] |= static_cast<uint8_t>(1u << i);
    return t;
}();

// 16 pixels: the 48 (C = 3) or 64 (C = 4) bits "byte k is not 0xFF" to 16 bits ink.
// With BMI2 one bit-gather does it; without, a table (three-byte pixels straddle no
// power-of-two boundary) or a few shifts.
template <int C, bool Pext> ANALYSIS_INLINE uint64_t inkOfSixteen(uint64_t nonWhiteBytes) {
    if constexpr (Pext) {
        const uint64_t any = nonWhiteBytes | nonWhiteBytes >> 1 | nonWhiteBytes >> 2;
        return gatherBits(any, C == 3 ? 0x249249249249ull : 0x1111111111111111ull);
    } else if constexpr (C == 3) {
        return uint64_t(kInkOfFour[nonWhiteBytes & 0xFFF]) | uint64_t(kInkOfFour[(nonWhiteBytes >> 12) & 0xFFF]) << 4 |
               uint64_t(kInkOfFour[(nonWhiteBytes >> 24) & 0xFFF]) << 8 |
               uint64_t(kInkOfFour[(nonWhiteBytes >> 36) & 0xFFF]) << 12;
    } else {
        uint64_t x = (nonWhiteBytes | nonWhiteBytes >> 1 | nonWhiteBytes >> 2) & 0x1111111111111111ull;
        x = (x | x >> 3) & 0x0303030303030303ull;
        x = (x | x >> 6) & 0x000F000F000F000Full;
        x = (x | x >> 12) & 0x000000FF000000FFull;
        return (x | x >> 24) & 0xFFFF;
    }
}

inline bool inkAt(const uint8_t* p) {
    return (p[0] & p[1] & p[2]) != 0xFF;
}

#ifdef __SSE2__
// Bit k set: byte k of the 16 pixels at p is not 0xFF; the fourth byte of 32-bit
// pixels never.
template <int C> ANALYSIS_INLINE uint64_t nonWhiteBytes(const uint8_t* p) {
    const __m128i ones = _mm_set1_epi8(-1);
    uint64_t white = 0;
    for (ptrdiff_t k = 0; k < C; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        white |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)))) << (16 * k);
    }
    return ~white & (C == 3 ? (uint64_t(1) << 48) - 1 : 0x7777777777777777ull);
}

// The 64 pixels at p are all white (the fourth byte of 32-bit pixels aside). ANDing
// the bytes costs one instruction a load, so blank paper goes at the speed of memory.
template <int C> ANALYSIS_INLINE bool allWhite64(const uint8_t* p) {
    __m128i acc = _mm_set1_epi8(-1);
    for (int k = 0; k < 4 * C; ++k, p += 16)
        acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if constexpr (C == 4)
        acc = _mm_or_si128(acc, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_set1_epi8(-1))) == 0xFFFF;
}
#endif

// The ink of `n` pixels from p into the (zeroed) words of `out`. Words with ink are
// worked out whole, without a branch a block: a drawing's lines put ink into most
// words, each into a block or two, in no order a branch predictor could follow.
template <int C, bool Pext> ANALYSIS_INLINE void inkOfRowBody(const uint8_t* p, int32_t n, uint64_t* out) {
    constexpr ptrdiff_t kPixelBytes = C;
    int32_t x = 0;
#ifdef __SSE2__
    for (; x + 64 <= n; x += 64, p += 64 * kPixelBytes) {
        if (allWhite64<C>(p))
            continue;
        uint64_t word = 0;
        for (ptrdiff_t b = 0; b < 4; ++b)
            word |= inkOfSixteen<C, Pext>(nonWhiteBytes<C>(p + 16 * kPixelBytes * b)) << (16 * b);
        out[x / kWordBits] = word;
    }
    for (; x + 16 <= n; x += 16, p += 16 * kPixelBytes)
        out[x / kWordBits] |= inkOfSixteen<C, Pext>(nonWhiteBytes<C>(p)) << (x % kWordBits);
#endif
    for (; x < n; ++x, p += C)
        if (inkAt(p))
            out[x / kWordBits] |= uint64_t(1) << (x % kWordBits);
}

void inkOfRowPext3(const uint8_t* p, int32_t n, uint64_t* out) {
    inkOfRowBody<3, true>(p, n, out);
}
void inkOfRowPext4(const uint8_t* p, int32_t n, uint64_t* out) {
    inkOfRowBody<4, true>(p, n, out);
}
void inkOfRowPlain3(const uint8_t* p, int32_t n, uint64_t* out) {
    inkOfRowBody<3, false>(p, n, out);
}
void inkOfRowPlain4(const uint8_t* p, int32_t n, uint64_t* out) {
    inkOfRowBody<4, false>(p, n, out);
}

using InkOfRow = void (*)(const uint8_t*, int32_t, uint64_t*);
InkOfRow inkOfRowFor(int32_t channels) {
    if (hasBmi2())
        return channels == 3 ? inkOfRowPext3 : inkOfRowPext4;
    return channels == 3 ? inkOfRowPlain3 : inkOfRowPlain4;
}

// --- compacting a word for `reduced`: bit j of the result is the OR of bits
// [f j, f (j + 1)) of x.
ANALYSIS_INLINE uint64_t compactWord(uint64_t x, int32_t f) {
    switch (f) {
    case 1:
        return x;
    case 2:
        x = (x | x >> 1) & 0x5555555555555555ull;
        x = (x | x >> 1) & 0x3333333333333333ull;
        x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
        x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
        x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
        return (x | x >> 16) & 0xFFFFFFFFull;
    case 4:
        x = (x | x >> 1 | x >> 2 | x >> 3) & 0x1111111111111111ull;
        x = (x | x >> 3) & 0x0303030303030303ull;
        x = (x | x >> 6) & 0x000F000F000F000Full;
        x = (x | x >> 12) & 0x000000FF000000FFull;
        return (x | x >> 24) & 0xFFFF;
    case 8:
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        // The eight bits at 8 j land at 56 + j; no two partial products meet.
        return ((x & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
    case 16:
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        x |= x >> 8;
        return (x & 1) | (x >> 15 & 2) | (x >> 30 & 4) | (x >> 45 & 8);
    case 32:
        return uint64_t((x & 0xFFFFFFFFull) != 0) | uint64_t((x >> 32) != 0) << 1;
    default:
        return x != 0;
    }
}

// Word i of a source row, reduced by Factor across, into its place in the result row.
template <int32_t Factor> ANALYSIS_INLINE void putCompacted(uint64_t* out, size_t i, uint64_t combined) {
    const size_t at = i * static_cast<size_t>(kWordBits / Factor);
    out[at / kWordBits] |= compactWord(combined, Factor) << (at % kWordBits);
}

// --- dilating: a set dilated by c and then ORed with itself moved by +-s (s <= c + 1) is
// dilated by c + s, so log2(n) passes reach n.

// Row r ORed with itself moved left and right by s < 64 bits, each word with the bits
// that cross in from its neighbours.
ANALYSIS_INLINE void orMovedWithinWords(uint64_t* r, int64_t words, int32_t s) {
    uint64_t previous = 0;
    for (int64_t i = 0; i < words; ++i) {
        const uint64_t a = r[i];
        const uint64_t next = i + 1 < words ? r[i + 1] : 0;
        r[i] = a | a << s | previous >> (kWordBits - s) | a >> s | next << (kWordBits - s);
        previous = a;
    }
}

// The same for s of 64 bits or more, through two moved copies of the row.
void orMovedByWords(uint64_t* r, int64_t words, int32_t s, uint64_t* left, uint64_t* right) {
    readMoved(r, left, words, s);
    readMoved(r, right, words, -static_cast<int64_t>(s));
    for (int64_t i = 0; i < words; ++i)
        r[i] |= left[i] | right[i];
}

// Row r dilated by n across; `left` and `right` are scratch rows of `words` words.
void dilateAcross(uint64_t* r, int64_t words, int32_t n, uint64_t* left, uint64_t* right) {
    for (int32_t covered = 0; covered < n;) {
        const int32_t s = std::min(covered + 1, n - covered);
        if (s < kWordBits)
            orMovedWithinWords(r, words, s);
        else
            orMovedByWords(r, words, s, left, right);
        covered += s;
    }
}

// out = mid | up | down, where up or down is null beyond the top or bottom of the mask.
ANALYSIS_INLINE void orRows(uint64_t* out, const uint64_t* mid, const uint64_t* up, const uint64_t* down,
                            size_t words) {
    if (up && down) {
        for (size_t i = 0; i < words; ++i)
            out[i] = mid[i] | up[i] | down[i];
        return;
    }
    const uint64_t* other = up ? up : down;
    for (size_t i = 0; i < words; ++i)
        out[i] = mid[i] | (other ? other[i] : 0);
}

} // namespace

InkMask::InkMask(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width < 0 || height < 0)
        throw AnalysisError(err::InvalidCall,
                            "Invalid procedure call: an ink mask of " + sizeText(width, height) + " pixels");
    words_ = wordsFor(width);
    try {
        bits_.assign(words_ * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        throw AnalysisError(err::OutOfMemory,
                            "Out of memory for an ink mask of " + sizeText(width, height) + " pixels");
    }
}

InkMask InkMask::of(const PictureView& picture) {
    return of(picture, picture.width, picture.height);
}

InkMask InkMask::of(const PictureView& picture, int32_t width, int32_t height) {
    checkPicture(picture);
    InkMask mask(width, height);
    const int32_t rows = std::min(height, picture.height);
    const int32_t cols = std::min(width, picture.width);
    // The picture's rows in the order they lie in memory, bottom row first: read the
    // other way round, row after row backwards, the same pass took three times as long.
    const InkOfRow inkOfRow = inkOfRowFor(picture.channels);
    for (int32_t y = rows - 1; y >= 0; --y)
        inkOfRow(picture.rowFromTop(y), cols, mask.mutableRow(y));
    mask.recount();
    return mask;
}

bool InkMask::test(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    return (row(y)[x / kWordBits] >> (x % kWordBits)) & 1;
}

void InkMask::set(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw AnalysisError(err::SubscriptOutOfRange, "Subscript out of range: pixel (" + std::to_string(x) + ", " +
                                                          std::to_string(y) + ") of an ink mask of " +
                                                          sizeText(width_, height_));
    uint64_t& word = mutableRow(y)[x / kWordBits];
    const uint64_t bit = uint64_t(1) << (x % kWordBits);
    count_ += (word & bit) == 0;
    word |= bit;
}

void InkMask::recount() {
    count_ = popcountWords(bits_.data(), bits_.size());
}

void InkMask::clearPadding() {
    if (words_ == 0)
        return;
    const uint64_t keep = lastWordMask(width_);
    for (int32_t y = 0; y < height_; ++y)
        mutableRow(y)[words_ - 1] &= keep;
}

InkMask InkMask::dilated(int32_t n) const {
    if (n < 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: an ink mask cannot be dilated by " +
                                                  std::to_string(n) + " pixels");
    // Beyond the larger side a dilation adds nothing more.
    n = std::min(n, std::max(width_, height_));
    InkMask across = *this;
    if (n == 0 || words_ == 0 || height_ == 0)
        return across;
    // Across each row, then down the columns: the square is separable.
    std::vector<uint64_t> left(words_), right(words_);
    for (int32_t y = 0; y < height_; ++y)
        dilateAcross(across.mutableRow(y), static_cast<int64_t>(words_), n, left.data(), right.data());
    across.clearPadding();

    // Down the columns, the same doubling over whole rows.
    InkMask a = std::move(across), b(width_, height_);
    for (int32_t covered = 0; covered < n;) {
        const int32_t s = std::min(covered + 1, n - covered);
        for (int32_t y = 0; y < height_; ++y)
            orRows(b.mutableRow(y), a.row(y), y - s >= 0 ? a.row(y - s) : nullptr,
                   y + s < height_ ? a.row(y + s) : nullptr, words_);
        std::swap(a, b);
        covered += s;
    }
    a.recount();
    return a;
}

InkMask InkMask::shifted(int32_t dx, int32_t dy) const {
    InkMask out(width_, height_);
    const auto words = static_cast<int64_t>(words_);
    for (int32_t y = 0; y < height_; ++y) {
        const int64_t from = static_cast<int64_t>(y) - dy;
        if (from < 0 || from >= height_)
            continue;
        readMoved(row(static_cast<int32_t>(from)), out.mutableRow(y), words, -static_cast<int64_t>(dx));
    }
    out.clearPadding();
    out.recount();
    return out;
}

template <int32_t Factor> void InkMask::reduceInto(InkMask& out) const {
    for (int32_t ry = 0; ry < out.height_; ++ry) {
        // The block's rows, the last one repeated where the mask ends (ORing it twice
        // changes nothing), so that the inner loop reads all of them without a test.
        const uint64_t* __restrict rows[Factor];
        for (int32_t k = 0; k < Factor; ++k)
            rows[k] = row(std::min(height_ - 1, ry * Factor + k));
        uint64_t* __restrict o = out.mutableRow(ry);
        for (size_t i = 0; i < words_; ++i) {
            uint64_t combined = 0;
            for (int32_t k = 0; k < Factor; ++k)
                combined |= rows[k][i];
            putCompacted<Factor>(o, i, combined);
        }
    }
    out.recount();
}

InkMask InkMask::reduced(int32_t factor) const {
    if (factor < 1 || factor > kWordBits || !std::has_single_bit(static_cast<uint32_t>(factor)))
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: an ink mask can be reduced by a power of two "
                                              "from 1 to 64, not by " +
                                                  std::to_string(factor));
    if (factor == 1)
        return *this;
    InkMask out((width_ + factor - 1) / factor, (height_ + factor - 1) / factor);
    switch (factor) {
    case 2:
        reduceInto<2>(out);
        break;
    case 4:
        reduceInto<4>(out);
        break;
    case 8:
        reduceInto<8>(out);
        break;
    case 16:
        reduceInto<16>(out);
        break;
    case 32:
        reduceInto<32>(out);
        break;
    default:
        reduceInto<64>(out);
        break;
    }
    return out;
}

InkMask InkMask::framed(int32_t width, int32_t height) const {
    if (width == width_ && height == height_)
        return *this;
    InkMask out(width, height);
    const size_t words = std::min(words_, out.words_);
    for (int32_t y = 0; words > 0 && y < std::min(height, height_); ++y)
        std::memcpy(out.mutableRow(y), row(y), words * sizeof(uint64_t));
    out.clearPadding();
    out.recount();
    return out;
}

} // namespace analysis
