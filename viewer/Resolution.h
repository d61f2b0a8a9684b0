#pragma once

// The "Resolution" setting: a step from 1 (low) to 8 (high) that sets the pixel size
// drawings are rendered at for a comparison.

#include <cstdint>
#include <string>

namespace viewer {

inline constexpr const char* kDefaultResolution = "3";

// The step a stored text stands for: a number equal to 1, 2, ... 7 (blanks around it
// allowed, "3.0" is 3) is that step; anything else, a text that is no number included,
// renders at the largest size and counts as 8.
int32_t ResolutionStep(const std::string& setting);

// Width 1000 + 500 x (step - 1) pixels, height the whole part of 0.75 x width.
struct RenderSize {
    int16_t width = 0;
    int16_t height = 0;
    bool operator==(const RenderSize&) const = default;
};
RenderSize RenderSizeOfStep(int32_t step);

} // namespace viewer
