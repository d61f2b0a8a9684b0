/*
 * Parses the text of an --ignore box, converts the box to a sheet's units, and words a pixel shift
 * for a person. Parsing knows no sheet, so the unit stays with the numbers until inSheetUnits gets
 * one; both return nothing and set `whyNot` on failure.
 */
#include "ChangeAnalysis.h"

#include "SheetSize.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace comparison {

std::optional<IgnoreBox> parseIgnoreBox(const std::string& text, std::string& whyNot) {
    IgnoreBox b;
    b.text = text;
    std::string numbers = text;
    if (numbers.size() > 2 && numbers.compare(numbers.size() - 2, 2, "mm") == 0) {
        b.unit = "mm";
        numbers.resize(numbers.size() - 2);
    } else if (!numbers.empty() && numbers.back() == '%') {
        b.unit = "%";
        numbers.pop_back();
    }
    std::stringstream in(numbers);
    std::string part;
    size_t k = 0;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // The whole part must be a finite number, so "5x" and "inf" are refused. Setting k to 5
        // lets the check for exactly four numbers below report this too.
        if (k >= 4 || part.empty() || end != part.c_str() + part.size() || !std::isfinite(v)) {
            k = 5;
            break;
        }
        b.box[k++] = v;
    }
    if (k != 4) {
        whyNot = "--ignore wants x0,y0,x1,y1 with an optional unit mm or %, got '" + text + "'";
        return std::nullopt;
    }
    if (b.box[2] < b.box[0] || b.box[3] < b.box[1]) {
        whyNot = "--ignore '" + text + "': x1 and y1 must not be less than x0 and y0";
        return std::nullopt;
    }
    return b;
}

std::optional<std::array<double, 4>> inSheetUnits(const IgnoreBox& b, const host::SheetDescription& sheet,
                                                  std::string& whyNot) {
    if (b.unit.empty())
        return b.box;
    // On a 200 by 100 sheet, 10,10,50,50% becomes 20,10,100,50.
    if (b.unit == "%")
        return std::array<double, 4>{b.box[0] * sheet.width / 100, b.box[1] * sheet.height / 100,
                                     b.box[2] * sheet.width / 100, b.box[3] * sheet.height / 100};
    // Dividing gives sheet units: at 25.4 mm per unit, 50.8 mm becomes 2.
    const std::optional<double> mm = millimetresPer(sheet.units);
    if (!mm) {
        whyNot = "--ignore '" + b.text + "' is in millimetres, but sheet " + sheet.name + " has units '" + sheet.units +
                 "' of no physical size";
        return std::nullopt;
    }
    return std::array<double, 4>{b.box[0] / *mm, b.box[1] / *mm, b.box[2] / *mm, b.box[3] / *mm};
}

// An axis without movement is left out: dx = -3, dy = 2 gives "3 px left and 2 px down".
std::string describeShift(const analysis::Shift& s) {
    std::string out;
    if (s.dx != 0)
        out = std::to_string(std::abs(s.dx)) + " px " + (s.dx > 0 ? "right" : "left");
    if (s.dy != 0)
        out += (out.empty() ? "" : " and ") + std::to_string(std::abs(s.dy)) + " px " + (s.dy > 0 ? "down" : "up");
    return out.empty() ? "0 px" : out;
}

} // namespace comparison
