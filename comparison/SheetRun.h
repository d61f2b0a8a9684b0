#pragma once

// A comparison of whole drawings: every sheet of both drawings rendered once through the
// host, the sheets paired, each pair compared with the engine and written as a result
// set of its own. The command line's compare runs this; the design's own path (the
// viewer's compare command) stays the one that compares the current sheet.

#include "ChangeAnalysis.h"
#include "SheetPairing.h"

#include "engine/BmpWriter.h"
#include "host/HostApplication.h"
#include "platform/automation/DifferenceList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace comparison {

struct PairResult;

// What a compared pair leaves in memory for pictures made beside the result set:
// drawing 1 as rendered and the two lists (x from 1 at the left, y from 1 at the top).
struct PairPixels {
    engine::BottomUpPixels drawing1;
    const std::vector<automation::DifferenceEntry>* additions = nullptr;
    const std::vector<automation::DifferenceEntry>* removals = nullptr;
    bool singleSet = false; // the run compares this pair only
};

struct RunRequest {
    std::string drawing1;         // absolute paths
    std::string drawing2;         // the same as drawing1 when detached
    bool detached = false;        // drawing 2 is drawing 1 after a rebuild
    std::string resultsBase;      // BASE of BASE.Original.BMP, ...; empty: no result sets written
    std::string renderingsFolder; // where the renderings go (an existing folder)
    // The caller keeps the renderings: each is rendered into its file there, as the
    // host writes it. Otherwise renderings are made in memory where the host can.
    bool renderingsKept = false;
    int32_t width = 0, height = 0; // the pixel size every sheet renders at
    // Instead: each sheet of drawing 1 at this many dots per inch of its own size, and
    // the sheet of drawing 2 it pairs with at the same pixel size.
    std::optional<double> dpi;
    std::optional<std::string> sheet; // --sheet SPEC; none: every sheet
    AnalysisOptions analysis;         // off unless asked for
    // Called with a line of progress ("rendering drawing 1 (a.pdf) at ..."); may be empty.
    std::function<void(const std::string&)> progress;
    // Called for every compared pair while its pictures are in memory; may be empty.
    // It must not throw: what fails in it is the caller's to report.
    std::function<void(const PairResult&, const PairPixels&)> onCompared;
};

// One sheet of one drawing as the run saw it.
struct SheetSeen {
    std::string name;
    size_t index = 0; // 0-based
    bool empty = false;
    bool blank = false;                     // rendered, and every pixel is white
    std::map<std::string, int64_t> skipped; // entities the reader could not draw, by type
    std::string error;                      // why it could not be rendered; empty when it was
};

struct PairResult {
    std::optional<SheetSeen> sheet1, sheet2;
    PairedBy pairedBy = PairedBy::Order;
    int32_t width = 0, height = 0;
    int64_t additions = 0, removals = 0;
    bool compared = false;
    // The counts above are what remains after the analysis options; the regions, the
    // shift and what was dropped are here.
    PairAnalysis analysis;
    std::vector<std::string> files; // the pair's Original, Revised and Compare BMP, as written
    std::string error;              // a rendering, comparison or write failure
    bool writeFailed = false;
    bool bothBlank() const { return sheet1 && sheet2 && sheet1->blank && sheet2->blank; }
    bool matched() const { return sheet1 && sheet2; }
};

struct RunResult {
    // Pairs in drawing 1's order, then the sheets only in drawing 2; a pair with one
    // side is an unmatched sheet (it gets no result set).
    std::vector<PairResult> pairs;
    std::vector<SheetSeen> empty1, empty2; // empty sheets, left out of pairing
    bool singleSet = false;                // the one set is named BASE.Original.BMP, ...
    std::vector<std::string> filesWritten;
    std::string runFile; // BASE.run.json, when written
    // A failure before any sheet was compared: the design's message id and text, and
    // the reason (the host's LastErrorText or the error's message).
    int32_t messageId = 0;
    std::string reason;

    // 0 every sheet paired and no pair differs; 1 differences, an unmatched sheet or a
    // pair blank on both sides; 2 a drawing or sheet that could not be opened or
    // rendered; 3 a result file that was not written.
    int exitCode() const;
    int64_t additions() const;
    int64_t removals() const;
};

// The message ids of the design's compare command used here.
inline constexpr int32_t kMsgCompareFailed = 34;

// Runs the comparison through `host` (documents are opened, rendered and closed again;
// the host itself is left running). Never throws.
RunResult runSheets(host::HostApplication& host, const RunRequest& request);

} // namespace comparison
