#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace drawhost {

// A band of rows of a picture: the first row (from the top) and how many.
struct Band {
    int32_t top;
    int32_t rows;
};

// Splits `height` rows into bands of at least `minRows` (all of one size but the last),
// one a core and at most 8 of them.
std::vector<Band> splitIntoBands(int32_t height, int32_t minRows);

// Runs job(0) to job(count - 1), each on its own thread when there is more than one;
// the first error any job threw is thrown again here once all have ended.
void runInParallel(size_t count, const std::function<void(size_t)>& job);

// splitIntoBands, then draw(top, rows) for every band through runInParallel. The
// renderers draw bands that are pixel for pixel the rows of a whole picture, so the
// result does not depend on how many bands there were.
void forEachBand(int32_t height, int32_t minRows, const std::function<void(int32_t top, int32_t rows)>& draw);

// At most this many bands; 0 (the default) means one a core. For tests that check
// that the picture does not depend on it.
void setMaxBands(int32_t bands);

} // namespace drawhost
