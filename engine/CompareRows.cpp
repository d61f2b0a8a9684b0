#include "CompareRows.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// A preprocessor condition, not a constant: the code it guards compiles only on x86-64.
#define TAVRELLO_COMPARE_X86 1 // NOLINT(cppcoreguidelines-macro-usage)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace engine::compare {

// The entries live in a block of malloc's, not a std::vector: realloc grows a large
// block by remapping its pages, where a vector copies every entry.
EntryBuffer::~EntryBuffer() {
    std::free(data_); // NOLINT(cppcoreguidelines-no-malloc): see above
}

void EntryBuffer::reserveMore(size_t more) {
    const size_t needed = size_ + more + kSlack;
    if (needed <= capacity_)
        return;
    // Doubling keeps the copies few; realloc of a large block remaps its pages
    // instead of copying them.
    const size_t capacity = std::max(needed, capacity_ * 2);
    void* grown = std::realloc(data_, capacity * sizeof(DifferenceEntry)); // NOLINT(cppcoreguidelines-no-malloc)
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<DifferenceEntry*>(grown);
    capacity_ = capacity;
}

bool EntryBuffer::closeRow(DifferenceEntry* end) {
    const size_t begin = size_;
    size_ = static_cast<size_t>(end - data_);
    if (size_ == begin)
        return false;
    rows_.push_back({begin, size_});
    return true;
}

std::vector<DifferenceEntry> EntryBuffer::rowsReversed() const {
    std::vector<DifferenceEntry> out;
    out.reserve(size_);
    for (size_t i = rows_.size(); i > 0; --i)
        out.insert(out.end(), data_ + rows_[i - 1].begin, data_ + rows_[i - 1].end);
    return out;
}

namespace {

// RGB(red, green, blue) = red + 256 green + 65536 blue from the B, G, R bytes.
inline uint32_t colorAt(const uint8_t* p) {
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

void plainRange(const uint8_t* newRow, const uint8_t* baseRow, int32_t from, int32_t to, int16_t y, uint32_t background,
                RowCursors& out) {
    for (int32_t x = from; x < to; ++x) {
        const uint32_t n = colorAt(newRow + 3 * static_cast<size_t>(x));
        const uint32_t b = colorAt(baseRow + 3 * static_cast<size_t>(x));
        if (n == b)
            continue;
        if (b == background)
            *out.additions++ = {static_cast<int16_t>(x + 1), y};
        else if (n == background)
            *out.removals++ = {static_cast<int16_t>(x + 1), y};
    }
}

} // namespace

void scanRow24Plain(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y, uint32_t background,
                    RowCursors& out) {
    plainRange(newRow, baseRow, 0, count, y, background, out);
}

#ifdef TAVRELLO_COMPARE_X86

// The vector kernels look at groups of 16 pixels (48 bytes). A compare of the group's
// bytes gives a 48-bit mask, bit k for byte k; a pixel's three bytes are bits 3i to
// 3i + 2, and the pixel's verdict is kept at bit 3i. The entries of the pixels marked
// in a mask are stored in groups of four and then counted, so a row full of
// differences costs no branch per difference.
namespace {

static_assert(std::endian::native == std::endian::little, "entries are stored as x | y << 16");

constexpr uint64_t kPixelBits = 0x249249249249ull; // bit 3i for the pixels i = 0..15

// Bit 3i set where all three bytes of pixel i are set in `bytes`.
[[gnu::always_inline]] inline uint64_t allThree(uint64_t bytes) {
    return bytes & bytes >> 1 & bytes >> 2 & kPixelBits;
}

// The entry (x, y) as its 32 bits: x in the low half.
inline uint32_t packedEntry(int32_t x, int16_t y) {
    return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

// The pixel index of the lowest marked bit; an empty mask gives a harmless 21.
[[gnu::always_inline]] inline uint32_t lowestPixel(uint64_t pixels) {
    return (static_cast<uint32_t>(std::countr_zero(pixels | uint64_t(1) << 63)) * 86) >> 8; // / 3 for 0..63
}

// Appends an entry for each pixel marked in `pixels`, `first` being the packed entry
// of pixel 0; writes up to three entries past the last it keeps.
[[gnu::always_inline]] inline DifferenceEntry* emit(uint64_t pixels, uint32_t first, DifferenceEntry* out) {
    DifferenceEntry* const end = out + std::popcount(pixels);
    while (pixels) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const uint32_t entry = first + lowestPixel(pixels);
            std::memcpy(out + j, &entry, sizeof entry);
            pixels &= pixels - 1;
        }
        out += 4;
    }
    return end;
}

// The background as 48 bytes of B, G, R, and a mask that is empty when no pixel can
// match it (a value above 0xFFFFFF).
struct Background {
    alignas(64) uint8_t bytes[96];
    uint64_t matchable;

    // The loop writes every one of the 96 bytes, which the check does not follow; a
    // zero fill first would be a dead store that still moves the kernels' registers.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit Background(uint32_t color) : matchable(color <= 0xFFFFFF ? ~uint64_t(0) : 0) {
        for (int i = 0; i < 96; i += 3) {
            bytes[i] = uint8_t(color >> 16);
            bytes[i + 1] = uint8_t(color >> 8);
            bytes[i + 2] = uint8_t(color);
        }
    }
};

// One group's additions, from its byte masks: equal between the images, and the
// baseline's equal to the background's. Returns the differing pixels whose baseline
// is not background: the removals among them need the new image's background mask,
// which is made only then.
[[gnu::always_inline]] inline uint64_t classifyAdditions(uint64_t equalBytes, uint64_t baseBackgroundBytes,
                                                         uint64_t matchable, uint32_t first, RowCursors& out) {
    const uint64_t differ = ~allThree(equalBytes) & kPixelBits;
    if (!differ)
        return 0;
    const uint64_t baseIsBackground = allThree(baseBackgroundBytes) & matchable;
    out.additions = emit(differ & baseIsBackground, first, out.additions);
    return differ & ~baseIsBackground;
}

[[gnu::always_inline]] inline void classifyRemovals(uint64_t maybeRemoved, uint64_t newBackgroundBytes,
                                                    uint64_t matchable, uint32_t first, RowCursors& out) {
    out.removals = emit(maybeRemoved & allThree(newBackgroundBytes) & matchable, first, out.removals);
}

inline uint64_t mask48(__m128i a0, __m128i a1, __m128i a2, __m128i b0, __m128i b1, __m128i b2) {
    return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a0, b0)))) |
           uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a1, b1)))) << 16 |
           uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a2, b2)))) << 32;
}

inline __m128i load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void sse2Range(const uint8_t* newRow, const uint8_t* baseRow, int32_t from, int32_t to, int16_t y, uint32_t background,
               RowCursors& out) {
    const Background bg(background);
    const __m128i p0 = load128(bg.bytes), p1 = load128(bg.bytes + 16), p2 = load128(bg.bytes + 32);
    int32_t x = from;
    for (; x + 16 <= to; x += 16) {
        const uint8_t* n = newRow + 3 * static_cast<size_t>(x);
        const uint8_t* b = baseRow + 3 * static_cast<size_t>(x);
        const __m128i n0 = load128(n), n1 = load128(n + 16), n2 = load128(n + 32);
        const __m128i b0 = load128(b), b1 = load128(b + 16), b2 = load128(b + 32);
        const __m128i all =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(n0, b0), _mm_cmpeq_epi8(n1, b1)), _mm_cmpeq_epi8(n2, b2));
        if (_mm_movemask_epi8(all) == 0xFFFF)
            continue;
        const uint32_t first = packedEntry(x + 1, y);
        const uint64_t maybeRemoved =
            classifyAdditions(mask48(n0, n1, n2, b0, b1, b2), mask48(b0, b1, b2, p0, p1, p2), bg.matchable, first, out);
        if (maybeRemoved)
            classifyRemovals(maybeRemoved, mask48(n0, n1, n2, p0, p1, p2), bg.matchable, first, out);
    }
    plainRange(newRow, baseRow, x, to, y, background, out);
}

void scanRow24Sse2(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y, uint32_t background,
                   RowCursors& out) {
    sse2Range(newRow, baseRow, 0, count, y, background, out);
}

// 32 pixels (96 bytes, three 32-byte registers) a step: a run of equal pixels costs
// six loads, three compares and one test per step.
#define TAVRELLO_AVX2 __attribute__((target("avx2,bmi,popcnt")))

TAVRELLO_AVX2 inline __m256i load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 96-bit byte mask of a == b as the 48-bit masks of its two groups.
struct Masks96 {
    uint64_t low, high;
};

TAVRELLO_AVX2 inline Masks96 mask96(__m256i a0, __m256i a1, __m256i a2, __m256i b0, __m256i b1, __m256i b2) {
    const uint64_t m0 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
    const uint64_t m1 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
    const uint64_t m2 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a2, b2)));
    return {m0 | (m1 & 0xFFFF) << 32, m1 >> 16 | m2 << 16};
}

TAVRELLO_AVX2 void scanRow24Avx2(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y,
                                 uint32_t background, RowCursors& out) {
    const Background bg(background);
    const __m256i p0 = load256(bg.bytes), p1 = load256(bg.bytes + 32), p2 = load256(bg.bytes + 64);
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const uint8_t* n = newRow + 3 * static_cast<size_t>(x);
        const uint8_t* b = baseRow + 3 * static_cast<size_t>(x);
        const __m256i n0 = load256(n), n1 = load256(n + 32), n2 = load256(n + 64);
        const __m256i b0 = load256(b), b1 = load256(b + 32), b2 = load256(b + 64);
        const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(n0, b0), _mm256_cmpeq_epi8(n1, b1)),
                                             _mm256_cmpeq_epi8(n2, b2));
        if (_mm256_movemask_epi8(all) == -1)
            continue;
        const Masks96 equal = mask96(n0, n1, n2, b0, b1, b2);
        const Masks96 baseBg = mask96(b0, b1, b2, p0, p1, p2);
        const uint32_t first = packedEntry(x + 1, y);
        const uint64_t low = classifyAdditions(equal.low, baseBg.low, bg.matchable, first, out);
        const uint64_t high = classifyAdditions(equal.high, baseBg.high, bg.matchable, first + 16, out);
        if (low | high) {
            const Masks96 newBg = mask96(n0, n1, n2, p0, p1, p2);
            classifyRemovals(low, newBg.low, bg.matchable, first, out);
            classifyRemovals(high, newBg.high, bg.matchable, first + 16, out);
        }
    }
    // The last 0 to 31 pixels: a group of 16 where it fits, then the plain rule.
    sse2Range(newRow, baseRow, x, count, y, background, out);
}

// Where pext is fast (every x86 with BMI2 but AMD's before family 19h, which run it
// in microcode), the pixel verdicts of a step are packed into one 32-bit mask, bit i
// for pixel i, and its entries are stored eight at a time.
#define TAVRELLO_AVX2_BMI2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

TAVRELLO_AVX2_BMI2 inline uint32_t pixelMask(Masks96 bytes) {
    return uint32_t(_pext_u64(allThree(bytes.low), kPixelBits)) | uint32_t(_pext_u64(allThree(bytes.high), kPixelBits))
                                                                      << 16;
}

// Appends an entry for each bit of `pixels`, `first` being the packed entry of pixel 0;
// writes up to eight entries past the last it keeps.
TAVRELLO_AVX2_BMI2 inline DifferenceEntry* emit32(uint32_t pixels, uint32_t first, DifferenceEntry* out) {
    DifferenceEntry* const end = out + std::popcount(pixels);
    do {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            const uint32_t entry = first + _tzcnt_u32(pixels);
            std::memcpy(out + j, &entry, sizeof entry);
            pixels = _blsr_u32(pixels);
        }
        out += 8;
    } while (pixels);
    return end;
}

TAVRELLO_AVX2_BMI2 void scanRow24Avx2Pext(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y,
                                          uint32_t background, RowCursors& out) {
    const Background bg(background);
    const __m256i p0 = load256(bg.bytes), p1 = load256(bg.bytes + 32), p2 = load256(bg.bytes + 64);
    const auto matchable = uint32_t(bg.matchable);
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const uint8_t* n = newRow + 3 * static_cast<size_t>(x);
        const uint8_t* b = baseRow + 3 * static_cast<size_t>(x);
        const __m256i n0 = load256(n), n1 = load256(n + 32), n2 = load256(n + 64);
        const __m256i b0 = load256(b), b1 = load256(b + 32), b2 = load256(b + 64);
        const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(n0, b0), _mm256_cmpeq_epi8(n1, b1)),
                                             _mm256_cmpeq_epi8(n2, b2));
        if (_mm256_movemask_epi8(all) == -1)
            continue;
        const uint32_t differ = ~pixelMask(mask96(n0, n1, n2, b0, b1, b2));
        const uint32_t baseIsBackground = pixelMask(mask96(b0, b1, b2, p0, p1, p2)) & matchable;
        const uint32_t first = packedEntry(x + 1, y);
        out.additions = emit32(differ & baseIsBackground, first, out.additions);
        const uint32_t maybeRemoved = differ & ~baseIsBackground;
        if (maybeRemoved) {
            const uint32_t newIsBackground = pixelMask(mask96(n0, n1, n2, p0, p1, p2)) & matchable;
            out.removals = emit32(maybeRemoved & newIsBackground, first, out.removals);
        }
    }
    sse2Range(newRow, baseRow, x, count, y, background, out);
}

// With AVX-512 (where pext is always fast), the entries of a step are made by
// compressing the packed entries of its 16-pixel halves: two compresses and two stores
// whatever the number of differences.
#define TAVRELLO_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,bmi,bmi2,popcnt")))

TAVRELLO_AVX512 inline DifferenceEntry* emitCompressed(uint32_t pixels, __m512i low, DifferenceEntry* out) {
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(16));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(__mmask16(pixels), low));
    out += std::popcount(pixels & 0xFFFF);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(__mmask16(pixels >> 16), high));
    return out + std::popcount(pixels >> 16);
}

TAVRELLO_AVX512 void scanRow24Avx512(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y,
                                     uint32_t background, RowCursors& out) {
    const Background bg(background);
    const __m256i p0 = load256(bg.bytes), p1 = load256(bg.bytes + 32), p2 = load256(bg.bytes + 64);
    const auto matchable = uint32_t(bg.matchable);
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const uint8_t* n = newRow + 3 * static_cast<size_t>(x);
        const uint8_t* b = baseRow + 3 * static_cast<size_t>(x);
        const __m256i n0 = load256(n), n1 = load256(n + 32), n2 = load256(n + 64);
        const __m256i b0 = load256(b), b1 = load256(b + 32), b2 = load256(b + 64);
        const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(n0, b0), _mm256_cmpeq_epi8(n1, b1)),
                                             _mm256_cmpeq_epi8(n2, b2));
        if (_mm256_movemask_epi8(all) == -1)
            continue;
        const uint32_t differ = ~pixelMask(mask96(n0, n1, n2, b0, b1, b2));
        const uint32_t baseIsBackground = pixelMask(mask96(b0, b1, b2, p0, p1, p2)) & matchable;
        const __m512i entries = _mm512_add_epi32(_mm512_set1_epi32(int(packedEntry(x + 1, y))), iota);
        out.additions = emitCompressed(differ & baseIsBackground, entries, out.additions);
        const uint32_t maybeRemoved = differ & ~baseIsBackground;
        if (maybeRemoved) {
            const uint32_t newIsBackground = pixelMask(mask96(n0, n1, n2, p0, p1, p2)) & matchable;
            out.removals = emitCompressed(maybeRemoved & newIsBackground, entries, out.removals);
        }
    }
    sse2Range(newRow, baseRow, x, count, y, background, out);
}

bool fastPext() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return false;
    const bool amd = ebx == 0x68747541; // "Auth" of "AuthenticAMD"
    if (!amd)
        return true;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    const unsigned baseFamily = (eax >> 8) & 0xF;
    const unsigned family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
    return family >= 0x19;
}

} // namespace

#endif // TAVRELLO_COMPARE_X86

std::vector<NamedKernel> row24Kernels() {
    std::vector<NamedKernel> kernels{{"plain", scanRow24Plain}};
#ifdef TAVRELLO_COMPARE_X86
    kernels.push_back({"sse2", scanRow24Sse2});
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
        kernels.push_back({"avx2", scanRow24Avx2});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
        fastPext())
        kernels.push_back({"avx2+bmi2", scanRow24Avx2Pext});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
        kernels.push_back({"avx512", scanRow24Avx512});
#endif
    return kernels;
}

Row24Kernel row24Kernel() {
    static const Row24Kernel fastest = row24Kernels().back().kernel;
    return fastest;
}

} // namespace engine::compare
