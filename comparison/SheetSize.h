#pragma once

// The pixel size a sheet renders at for `--dpi`: its own size in inches times the dots
// per inch, so that an A0 sheet keeps its detail where a fixed box would shrink it.

#include "host/HostDocument.h"

#include <cstdint>
#include <optional>
#include <string>

namespace comparison {

// The largest picture a sheet renders at: the built-in host's own limit, 2^28 pixels
// (16384 x 16384), and at most 32767 pixels a side.
inline constexpr int64_t kPixelBudget = int64_t(1) << 28;
inline constexpr int32_t kMaxSide = 32767;

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Millimetres per unit of the units sheets report (mm, cm, m, in, ft, pt, pc, px at 96
// per inch, ...); nothing for units without a physical size ("unitless").
std::optional<double> millimetresPer(const std::string& units);

// `sheet` at `dpi`, rounded to whole pixels and at least 1 a side; nothing with
// `whyNot` set for a sheet without a physical size or one over the budget.
std::optional<PixelSize> sizeAtDpi(const host::SheetDescription& sheet, double dpi, std::string& whyNot);

} // namespace comparison
