/*
 * Carries the comparison options between their stored text, the form the command line uses, and an
 * actual run of the analysis. Loading and saving share one text form for ignore areas, so what
 * IgnoreAreasText writes, ParseIgnoreAreas reads back. For a run, ToAnalysisOptions turns the
 * options into boxes with units, PlaceIgnoreBoxes turns those into pixel rectangles for one
 * picture size, and Analyse takes the rectangles and returns them with the shift and the outcome.
 */
#include "ComparisonOptions.h"

#include "ChangeNavigation.h"

#include "analysis/Alignment.h"
#include "analysis/InkMask.h"
#include "analysis/PictureView.h"
#include "analysis/SheetUnits.h"
#include "engine/clsBitmap.h"
#include "platform/system/SettingsStore.h"

#include <QString>
#include <QStringList>

namespace viewer {

ComparisonOptions LoadComparisonOptions() {
    ComparisonOptions o;
    o.align = sys::SettingsStore::get("Align", "0") == "1";
    bool ok = false;
    const int tolerance = QString::fromStdString(sys::SettingsStore::get("Tolerance", "0")).trimmed().toInt(&ok);
    // Text that is no whole number and values outside 0 to 5 both fall back to 0 rather than to
    // the nearest limit: "3" gives 3, "7" gives 0.
    o.tolerance = ok && tolerance >= 0 && tolerance <= 5 ? tolerance : 0;
    o.ignore = ParseIgnoreAreas(sys::SettingsStore::get("IgnoreAreas", ""));
    return o;
}

void SaveComparisonOptions(const ComparisonOptions& o) {
    sys::SettingsStore::save("Align", o.align ? "1" : "0");
    sys::SettingsStore::save("Tolerance", std::to_string(o.tolerance));
    sys::SettingsStore::save("IgnoreAreas", IgnoreAreasText(o.ignore));
}

std::string IgnoreAreaText(const std::array<double, 4>& p) {
    // Twelve digits keep an edge within a millionth of a pixel of where it was drawn,
    // so the area covers the same pixels at any size up to 32767.
    const auto n = [](double v) { return QString::number(v, 'g', 12); };
    // The last % has no digit after it, so arg() leaves it in place as the unit: {12.5, 80, 40,
    // 95} becomes "12.5,80,40,95%".
    return QStringLiteral("%1,%2,%3,%4%").arg(n(p[0]), n(p[1]), n(p[2]), n(p[3])).toStdString();
}

std::string IgnoreAreasText(const std::vector<std::array<double, 4>>& areas) {
    std::string out;
    for (const auto& a : areas)
        out += (out.empty() ? "" : ";") + IgnoreAreaText(a);
    return out;
}

std::vector<std::array<double, 4>> ParseIgnoreAreas(const std::string& text) {
    std::vector<std::array<double, 4>> areas;
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        std::string why;
        const auto box = comparison::parseIgnoreBox(part.trimmed().toStdString(), why);
        // The result holds bare numbers that are read as per cent, so a box in another unit has to
        // be dropped here; its unit would be lost.
        if (box && box->unit == "%")
            areas.push_back(box->box);
    }
    return areas;
}

comparison::AnalysisOptions ToAnalysisOptions(const ComparisonOptions& o) {
    comparison::AnalysisOptions a;
    a.align = o.align;
    a.tolerance = o.tolerance;
    for (const auto& area : o.ignore)
        a.ignore.push_back({area, "%", IgnoreAreaText(area)});
    return a;
}

std::optional<std::vector<analysis::Rect>> PlaceIgnoreBoxes(const std::vector<comparison::IgnoreBox>& boxes,
                                                            int32_t width, int32_t height,
                                                            const std::optional<host::SheetDescription>& sheet,
                                                            std::string& whyNot) {
    std::vector<analysis::Rect> placed;
    const bool sized = sheet && sheet->width > 0 && sheet->height > 0;
    for (const comparison::IgnoreBox& box : boxes) {
        // Without a usable sheet size only per cent boxes can be placed, with the picture standing
        // in for the sheet. The first box that can't be placed ends the call, so no partial list
        // is returned.
        if (!sized) {
            if (box.unit != "%") {
                whyNot = "the ignore area " + box.text + " needs the sheet's size, which is not known here";
                return std::nullopt;
            }
            placed.push_back(SheetPercentToBitmapBox(box.box, width, height, {double(width), double(height)}));
            continue;
        }
        const auto units = comparison::inSheetUnits(box, *sheet, whyNot);
        if (!units)
            return std::nullopt;
        placed.push_back(analysis::pixelRect(*units, sheet->width, sheet->height, width, height));
    }
    return placed;
}

ShownAnalysis Analyse(const engine::clsBitmap& drawing1, const engine::clsBitmap& drawing2,
                      const comparison::AnalysisOptions& options, std::vector<analysis::Rect> ignorePixels,
                      std::optional<analysis::Shift> fixedShift) {
    ShownAnalysis shown;
    shown.options = options;
    const analysis::InkMask ink2 = analysis::InkMask::of(analysis::viewOf(drawing2));
    // Drawing 1's mask is made at drawing 2's size, which is why ink2 has to be built first.
    const analysis::InkMask ink1 = analysis::InkMask::of(analysis::viewOf(drawing1), ink2.width(), ink2.height());
    analysis::Options o;
    o.tolerance = options.tolerance;
    // With align off the shift stays empty, even if a fixedShift was passed.
    if (options.align)
        o.shift = fixedShift ? *fixedShift : analysis::estimateShift(ink1, ink2, analysis::shiftRange(ink2.width()));
    o.ignore = ignorePixels;
    shown.shift = o.shift;
    shown.ignorePixels = std::move(ignorePixels);
    shown.outcome = analysis::differences(ink1, ink2, o);
    return shown;
}

} // namespace viewer
