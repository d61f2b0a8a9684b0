#pragma once

// What the command line asks of the analysis beyond the exact comparison: align the
// sheets, tolerate ink within a few pixels, ignore rectangles; and, always, the change
// regions. The exact lists and the design's result files are untouched when nothing is
// asked for.

#include "analysis/Alignment.h"
#include "analysis/Rect.h"
#include "analysis/Regions.h"
#include "host/HostDocument.h"
#include "platform/automation/DifferenceList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace comparison {

// `--ignore x0,y0,x1,y1[unit]`: a box with the origin at the sheet's top-left, y down;
// no unit is the sheet's own units, "mm" millimetres, "%" per cent of the sheet's width
// (x) and height (y).
struct IgnoreBox {
    std::array<double, 4> box{};
    std::string unit; // "", "mm" or "%"
    std::string text; // as given
};
std::optional<IgnoreBox> parseIgnoreBox(const std::string& text, std::string& whyNot);
// The box in the units of `sheet`; nothing (and `whyNot`) for millimetres on a sheet
// without a physical size.
std::optional<std::array<double, 4>> inSheetUnits(const IgnoreBox& box, const host::SheetDescription& sheet,
                                                  std::string& whyNot);

struct AnalysisOptions {
    bool align = false;
    int32_t tolerance = 0; // 0..5
    std::vector<IgnoreBox> ignore;
    bool any() const { return align || tolerance > 0 || !ignore.empty(); }
};

// A region as it is reported: its box in bitmap pixels and in the sheet's units.
struct ReportedRegion {
    analysis::Region pixels;
    std::array<double, 4> unitBox{};
};

// What the analysis of one pair found.
struct PairAnalysis {
    bool filtered = false; // options applied: the lists below are what remains
    std::vector<automation::DifferenceEntry> additions, removals;
    int64_t toleratedAdditions = 0, toleratedRemovals = 0, ignoredAdditions = 0, ignoredRemovals = 0;
    std::vector<analysis::Rect> ignorePixels;      // the ignore boxes as placed on the picture
    std::optional<analysis::Shift> shift;          // with align
    std::optional<analysis::Shift> suggestedShift; // without align, when drawing 2 looks shifted
    double unitsPerPixel = 0;                      // of drawing 1's sheet in its picture
    std::string units;
    std::vector<ReportedRegion> regions;
};

// The most regions the text summary lists one by one.
inline constexpr size_t kRegionsListed = 20;

// "1 px right and 1 px down", "3 px left", ...
std::string describeShift(const analysis::Shift& s);

} // namespace comparison
