#pragma once

// Reading BASE.Compare.json back (the sidecar that sidecarJson writes beside a set
// compared with options), so that a reopened set shows the differences, regions and
// options it was saved with.

#include "ChangeAnalysis.h"

#include "analysis/Rect.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace comparison {

struct Sidecar {
    AnalysisOptions options;
    std::optional<analysis::Shift> shift; // shift_px, with align
    // The ignore boxes as placed on drawing 1's picture (bitmap pixels, from the
    // top-left, half-open), where the writer gave them ("ignore_px", the viewer's);
    // without them the boxes are placed from their texts.
    std::optional<std::vector<analysis::Rect>> ignorePixels;
    int32_t width = 0, height = 0;
    int64_t additions = 0, removals = 0;
    int64_t toleratedAdditions = 0, toleratedRemovals = 0, ignoredAdditions = 0, ignoredRemovals = 0;
    std::vector<analysis::Region> regions;
};

// The sidecar of the set whose difference image is `compareFile` (BASE.Compare.BMP in
// any capitals, else the name with its last 12 characters cut, as the viewer names the
// siblings): BASE.Compare.json.
std::string sidecarPathOf(const std::string& compareFile);

// Nothing, and `whyNot` empty, when there is no file; nothing and `whyNot` naming the
// file and the fault when it is not a sidecar of schema 1 (bad JSON, a tolerance
// outside 0..5, an ignore box that does not parse, ...).
std::optional<Sidecar> readSidecar(const std::string& path, std::string& whyNot);

// The sidecar's fields from an object (as readSidecar, without the file).
std::optional<Sidecar> sidecarFromJson(const QJsonObject& o, std::string& whyNot);

// "ignore_px": the boxes as placed, for a writer that knows them.
void addIgnorePixels(QJsonObject& sidecar, const std::vector<analysis::Rect>& boxes);

} // namespace comparison
