#pragma once

// What the command line prints of a run: the lines for a person and the JSON object
// for a program, from the same summary.

#include "SheetRun.h"

#include <QJsonObject>

#include <string>

namespace comparison {

inline constexpr int kJsonSchema = 2;

// The lines on standard output: one per sheet pair (names, how they were paired, the
// size and the counts, "blank" where a rendering holds no ink), the sheets only in one
// drawing, the empty sheets, the totals and the files written. A run of one set prints
// its size and counts alone, as it always has.
std::string summaryText(const RunResult& run);

// The object of --json: the totals at the top (width and height of the first pair),
// `schema`, `sheets`, `unmatched` and `empty`. `message` is the text of the design's
// message the run ended with (null when none), `notWritten` why files are missing.
QJsonObject summaryJson(const RunResult& run, const std::string& message);

// The sidecar of a result set compared with options (BASE.Compare.json): the options,
// the shift, what was dropped, the counts and the regions, so that reopening the set
// shows the same. Schema 1.
QJsonObject sidecarJson(const PairResult& pair, const AnalysisOptions& options);
inline constexpr const char* kSidecarSuffix = ".Compare.json";

} // namespace comparison
