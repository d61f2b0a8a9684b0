/*
 * Turns the setting's text into a step and a step into a 4:3 pixel size, both falling back to step
 * 8.
 */
#include "Resolution.h"

#include <charconv>
#include <cmath>

namespace viewer {

int32_t ResolutionStep(const std::string& setting) {
    const size_t first = setting.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 8;
    const size_t last = setting.find_last_not_of(" \t");
    const char* begin = setting.data() + first;
    const char* end = setting.data() + last + 1;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Parsing "3x" yields 3 without an error, so only the stop check rejects it.
    if (error != std::errc() || stop != end)
        return 8;
    for (int32_t step = 1; step <= 7; ++step)
        if (value == step)
            return step;
    return 8;
}

RenderSize RenderSizeOfStep(int32_t step) {
    const int32_t s = step >= 1 && step <= 7 ? step : 8;
    const int32_t width = 1000 + 500 * (s - 1);
    // The largest step gives 4500 by 3375, so both casts fit int16_t.
    return {static_cast<int16_t>(width), static_cast<int16_t>(width * 3 / 4)};
}

} // namespace viewer
