/*
 * Works out the size an image takes inside a destination with its proportions kept: FitImage
 * compares the two width-to-height ratios, takes one side from the destination and derives the
 * other through floorToInt32, which rounds down.
 */
#include "FitRect.h"

#include "platform/automation/AutomationError.h"

#include <cmath>
#include <string>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

int32_t floorToInt32(double v) {
    const double f = std::floor(v);
    // Negated so that a NaN, which fails both comparisons, is rejected as well; the cast below is
    // undefined outside this range.
    if (!(f >= static_cast<double>(INT32_MIN) && f <= static_cast<double>(INT32_MAX)))
        throw AutomationError(err::Overflow, "Overflow: a fitted size of " + std::to_string(v) +
                                                 " pixels does not fit into a 32-bit integer");
    return static_cast<int32_t>(f);
}

} // namespace

FitResult FitImage(int32_t imageW, int32_t imageH, int32_t destW, int32_t destH) {
    if (imageH == 0 || destH == 0)
        throw AutomationError(err::DivisionByZero, "Division by zero: fitting an image of height " +
                                                       std::to_string(imageH) + " into a destination of height " +
                                                       std::to_string(destH));
    const double a = static_cast<double>(imageW) / static_cast<double>(imageH);
    const double d = static_cast<double>(destW) / static_cast<double>(destH);
    FitResult r{};
    if (a > d) {
        r.widthPx = destW;
        // 400 x 200 into 100 x 100: a = 2, d = 1, so the height is floor(100 / 2) = 50 and the
        // zoom 0.25.
        r.heightPx = floorToInt32(static_cast<double>(destW) / a);
    } else {
        r.widthPx = floorToInt32(a * static_cast<double>(destH));
        r.heightPx = destH;
    }
    // An image of width 0 has no zoom; keep the double division's own result.
    r.zoomFactor = static_cast<double>(r.widthPx) / static_cast<double>(imageW);
    return r;
}

} // namespace engine
