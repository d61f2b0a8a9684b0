#include "FittedAnd.h"

#include "FitRect.h"
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drawhost {

namespace {

// For every one of `to` target pixels, the first source pixel and one past the last
// that map onto it: [floor(t * from / to), floor((t + 1) * from / to)), never empty.
std::vector<std::pair<int32_t, int32_t>> sourceSpans(int32_t from, int32_t to) {
    std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(to));
    for (int32_t t = 0; t < to; ++t) {
        const auto first = static_cast<int32_t>(static_cast<int64_t>(t) * from / to);
        auto last = static_cast<int32_t>(static_cast<int64_t>(t + 1) * from / to);
        spans[static_cast<size_t>(t)] = {first, std::max(last, first + 1)};
    }
    return spans;
}

} // namespace

void drawFittedAnd(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, RasterView target) {
    fillWhite(target);
    const FitRect fit = fitCentred(srcWidth, srcHeight, target.width, target.height);
    if (fit.scale <= 0)
        return;
    const int32_t fitW = std::clamp<int32_t>(static_cast<int32_t>(std::lround(fit.widthPx)), 1, target.width);
    const int32_t fitH = std::clamp<int32_t>(static_cast<int32_t>(std::lround(fit.heightPx)), 1, target.height);
    const int32_t left = (target.width - fitW) / 2;
    const int32_t top = (target.height - fitH) / 2;
    const auto columns = sourceSpans(srcWidth, fitW);
    const auto rows = sourceSpans(srcHeight, fitH);

    // Rows first: AND the source rows of one target row into `combined`, then each
    // target pixel ANDs its span of `combined`. Both passes walk contiguous rows.
    std::vector<uint32_t> combined(static_cast<size_t>(srcWidth));
    for (int32_t ty = 0; ty < fitH; ++ty) {
        const auto [y0, y1] = rows[static_cast<size_t>(ty)];
        const uint32_t* first = src + static_cast<size_t>(y0) * srcStride;
        std::copy(first, first + srcWidth, combined.begin());
        for (int32_t y = y0 + 1; y < y1; ++y) {
            const uint32_t* r = src + static_cast<size_t>(y) * srcStride;
            for (int32_t x = 0; x < srcWidth; ++x)
                combined[static_cast<size_t>(x)] &= r[x];
        }
        uint32_t* out = target.pixels + static_cast<size_t>(top + ty) * target.stride + left;
        for (int32_t tx = 0; tx < fitW; ++tx) {
            const auto [x0, x1] = columns[static_cast<size_t>(tx)];
            uint32_t v = combined[static_cast<size_t>(x0)];
            for (int32_t x = x0 + 1; x < x1; ++x)
                v &= combined[static_cast<size_t>(x)];
            out[tx] = v | 0xFF000000u;
        }
    }
}

} // namespace drawhost
