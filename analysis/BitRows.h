#pragma once

// Word-level helpers over the rows of an InkMask, shared by the files of this folder
// (not part of the library's interface).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace analysis::bitrows {

constexpr int32_t kWordBits = 64;

inline size_t wordsFor(int32_t width) {
    return static_cast<size_t>((static_cast<int64_t>(width) + kWordBits - 1) / kWordBits);
}

// The bits of the last word of a row that are columns of the picture.
inline uint64_t lastWordMask(int32_t width) {
    const int32_t used = width % kWordBits;
    return used == 0 ? ~uint64_t(0) : (uint64_t(1) << used) - 1;
}

inline int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Word i of a row read `dx` columns further right: bit b of the result is column
// 64 i + b + dx of the row; columns outside [0, 64 words) read as 0.
inline uint64_t wordAt(const uint64_t* row, int64_t words, int64_t i) {
    return i >= 0 && i < words ? row[i] : 0;
}
inline uint64_t movedWord(const uint64_t* row, int64_t words, int64_t i, int64_t q, int32_t r) {
    const uint64_t lo = wordAt(row, words, i + q) >> r;
    return r == 0 ? lo : lo | wordAt(row, words, i + q + 1) << (kWordBits - r);
}

// A whole row read `dx` columns further right into `out` (same number of words): the
// interior words need no bounds checks, so only the few at either end take the slow path.
inline void readMoved(const uint64_t* row, uint64_t* out, int64_t words, int64_t dx) {
    const int64_t q = floorDiv(dx, kWordBits);
    const auto r = static_cast<int32_t>(dx - q * kWordBits);
    // Words i in [from, to) read both sources i + q and i + q + 1 inside the row.
    const int64_t from = std::clamp<int64_t>(-q, 0, words);
    const int64_t to = std::clamp<int64_t>(words - q - 1, from, words);
    int64_t i = 0;
    for (; i < from; ++i)
        out[i] = movedWord(row, words, i, q, r);
    if (r == 0) {
        for (; i < to; ++i)
            out[i] = row[i + q];
    } else {
        for (; i < to; ++i)
            out[i] = row[i + q] >> r | row[i + q + 1] << (kWordBits - r);
    }
    for (; i < words; ++i)
        out[i] = movedWord(row, words, i, q, r);
}

// Processor features, looked up once. std::popcount compiles to a bit-twiddling
// sequence unless the POPCNT instruction may be used, so the loops that count are built
// twice (ANALYSIS_POPCNT_TARGET) and chosen here; the ink of three-byte pixels is
// gathered with BMI2's PEXT where there is one.
bool hasPopcnt();
bool hasBmi2();
// For the tests of the portable paths: pretend neither feature is there.
void usePortablePathsOnly(bool on);

#if defined(__x86_64__) && defined(__GNUC__)
#define ANALYSIS_POPCNT_TARGET __attribute__((target("popcnt")))
#define ANALYSIS_HAVE_X86_FEATURES 1
#else
#define ANALYSIS_POPCNT_TARGET
#define ANALYSIS_HAVE_X86_FEATURES 0
#endif
#define ANALYSIS_INLINE inline __attribute__((always_inline))

// The bits of v where mask has ones, packed to the low end (PEXT). Only to be called
// when hasBmi2(): written in assembly so that no function needs a target of its own.
inline uint64_t gatherBits(uint64_t v, uint64_t mask) {
#if ANALYSIS_HAVE_X86_FEATURES
    uint64_t out;
    asm("pextq %2, %1, %0" : "=r"(out) : "r"(v), "rm"(mask));
    return out;
#else
    uint64_t out = 0;
    for (int k = 0; mask; mask &= mask - 1, ++k)
        out |= ((v >> std::countr_zero(mask)) & 1) << k;
    return out;
#endif
}

int64_t popcountWords(const uint64_t* words, size_t n);

} // namespace analysis::bitrows
