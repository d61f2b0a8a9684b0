/*
 * Turns a sheet's size and unit name into whole pixels by way of millimetres, and refuses with a
 * reason in whyNot when the unit is unknown, a side is not positive or the picture would be too
 * large.
 */
#include "SheetSize.h"

#include <cmath>
#include <map>

namespace comparison {

std::optional<double> millimetresPer(const std::string& units) {
    static const std::map<std::string, double> table{
        {"mm", 1.0},     {"cm", 10.0},     {"dm", 100.0},     {"m", 1000.0},    {"in", 25.4},
        {"ft", 304.8},   {"yd", 914.4},    {"pt", 25.4 / 72}, {"pc", 25.4 / 6}, {"px", 25.4 / 96},
        {"mil", 0.0254}, {"uin", 2.54e-5}, {"um", 1e-3},
    };
    const auto it = table.find(units);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

std::optional<PixelSize> sizeAtDpi(const host::SheetDescription& sheet, double dpi, std::string& whyNot) {
    const std::optional<double> mm = millimetresPer(sheet.units);
    // Written as !(x > 0) so that a NaN side is refused along with zero and negative ones.
    if (!mm || !(sheet.width > 0) || !(sheet.height > 0)) {
        whyNot = "sheet " + sheet.name + " has no size in physical units (its units are '" + sheet.units +
                 "'): compare it with --resolution";
        return std::nullopt;
    }
    // At 300 dpi an 841 mm side gives 841 / 25.4 * 300 = 9933 pixels. The values stay doubles
    // until both limits have passed, since an oversized one would not fit int32_t.
    const double w = std::max(1.0, std::round(sheet.width * *mm / 25.4 * dpi));
    const double h = std::max(1.0, std::round(sheet.height * *mm / 25.4 * dpi));
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f", w, h);
    if (w > kMaxSide || h > kMaxSide) {
        whyNot = "sheet " + sheet.name + " at " + std::to_string(static_cast<int>(dpi)) + " dpi would be " + size +
                 " pixels, more than " + std::to_string(kMaxSide) + " a side: choose a lower --dpi";
        return std::nullopt;
    }
    // Both sides can pass and the area still fail: 20000 x 20000 is 400 million pixels, over 2^28.
    if (w * h > static_cast<double>(kPixelBudget)) {
        whyNot = "sheet " + sheet.name + " at " + std::to_string(static_cast<int>(dpi)) + " dpi would be " + size +
                 " pixels, more than the " + std::to_string(kPixelBudget >> 20) +
                 " M pixels allowed: choose a lower --dpi";
        return std::nullopt;
    }
    return PixelSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

} // namespace comparison
