#pragma once

// The options of the viewer's own comparisons beyond the design's exact rule: align
// drawing 2 with drawing 1, tolerate ink within a few pixels, and ignore areas of the
// sheet. They are stored as settings of their own, apply to the comparisons the user
// starts in a window (never to CompareDrawings) and to reopened sets with a sidecar.

#include "comparison/ChangeAnalysis.h"
#include "host/HostDocument.h"

#include "analysis/Differences.h"
#include "analysis/Rect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class clsBitmap;
}

namespace viewer {

struct ComparisonOptions {
    bool align = false;
    int32_t tolerance = 0; // 0..5
    // Areas as per cent of the sheet, {x0, y0, x1, y1} from its top-left, y down: the
    // form `--ignore x0,y0,x1,y1%` takes, whatever size the sheet is rendered at.
    std::vector<std::array<double, 4>> ignore;
    bool any() const { return align || tolerance > 0 || !ignore.empty(); }
    bool operator==(const ComparisonOptions&) const = default;
};

// The stored options: "Align" ("1" on, else off), "Tolerance" (a whole number 0..5,
// anything else 0) and "IgnoreAreas" (the areas' texts joined by ";"; one that does
// not parse is left out).
ComparisonOptions LoadComparisonOptions();
// Throws what the settings store throws.
void SaveComparisonOptions(const ComparisonOptions& options);

// "12.5,80,40,95%": precise enough that the area gives back its pixels.
std::string IgnoreAreaText(const std::array<double, 4>& percent);
std::string IgnoreAreasText(const std::vector<std::array<double, 4>>& areas);
std::vector<std::array<double, 4>> ParseIgnoreAreas(const std::string& text);

// The options as the command line and the sidecar name them.
comparison::AnalysisOptions ToAnalysisOptions(const ComparisonOptions& options);

// What the options left of one comparison, in drawing 1's coordinates, and what they
// dropped; the options, the shift and the ignore boxes as applied.
struct ShownAnalysis {
    comparison::AnalysisOptions options;
    std::optional<analysis::Shift> shift;
    std::vector<analysis::Rect> ignorePixels;
    analysis::Outcome outcome;
};

// The ignore boxes of `options` on a picture of width x height: boxes in per cent of a
// sheet whose size is not known are taken on the picture itself; boxes in the sheet's
// units or in millimetres need the sheet. Nothing and `whyNot` when one can't be placed.
std::optional<std::vector<analysis::Rect>> PlaceIgnoreBoxes(const std::vector<comparison::IgnoreBox>& boxes,
                                                            int32_t width, int32_t height,
                                                            const std::optional<host::SheetDescription>& sheet,
                                                            std::string& whyNot);

// Compares drawing 1 with drawing 2 under `options`: the shift is `fixedShift` when
// given (a reopened set keeps the shift it was saved with), else estimated when the
// options align. Throws AnalysisError / AutomationError as analysis::differences.
ShownAnalysis Analyse(const engine::clsBitmap& drawing1, const engine::clsBitmap& drawing2,
                      const comparison::AnalysisOptions& options, std::vector<analysis::Rect> ignorePixels,
                      std::optional<analysis::Shift> fixedShift = std::nullopt);

} // namespace viewer
