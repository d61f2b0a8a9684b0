/*
 * Counts set bits with a loop built once for the POPCNT instruction and once without it, choosing
 * between them on each call by what the processor offers.
 */
#include "BitRows.h"

#include <atomic>

namespace analysis::bitrows {

namespace {
// Relaxed order is enough, as the flag guards no other data.
std::atomic<bool> portableOnly{false};
} // namespace

bool hasPopcnt() {
#if ANALYSIS_HAVE_X86_FEATURES
    static const bool has = __builtin_cpu_supports("popcnt");
    return has && !portableOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

bool hasBmi2() {
#if ANALYSIS_HAVE_X86_FEATURES
    static const bool has = __builtin_cpu_supports("bmi2");
    return has && !portableOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void usePortablePathsOnly(bool on) {
    portableOnly.store(on, std::memory_order_relaxed);
}

namespace {

// Forced inline so that the loop is compiled under each caller's target; called as a separate
// function, it would not use POPCNT in countFast.
ANALYSIS_INLINE int64_t countBody(const uint64_t* words, size_t n) {
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += std::popcount(words[i]);
    return total;
}

ANALYSIS_POPCNT_TARGET int64_t countFast(const uint64_t* words, size_t n) {
    return countBody(words, n);
}
int64_t countPlain(const uint64_t* words, size_t n) {
    return countBody(words, n);
}

} // namespace

int64_t popcountWords(const uint64_t* words, size_t n) {
    return hasPopcnt() ? countFast(words, n) : countPlain(words, n);
}

} // namespace analysis::bitrows
