#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::addin {

// One automated comparison as the command line asks for it.
struct ComparisonRequest {
    std::string Filename1; // drawing 1, the baseline: a full path
    std::string Filename2; // drawing 2, the revised drawing; not read by a detached compare
    std::string Results;   // base name of the result set, a full path without suffix
    int32_t Options = 0;   // bit 0: detached compare
    // A resolution step 1..8 for this run instead of the stored "Resolution" setting,
    // which is then neither read nor written.
    std::optional<int32_t> resolution;
    // No screen shows the window (see frmPixViewer::Headless): no pane is drawn and the
    // files are written straight from the arrays, with the same result. Unset: when the
    // platform has no screen (controls::HasScreen).
    std::optional<bool> headless;
};

// What an automated comparison did.
struct ComparisonOutcome {
    // CompareDrawings' result: 0 when the comparison ran and all three result files
    // were written; else the id of the message shown (34 to 38), or 34 when the
    // comparison ran but a result file could not be written.
    int32_t status = 0;
    int32_t messageId = 0; // the message the compare command showed, 0 none
    bool compared = false; // the comparison ran
    int32_t width = 0;     // bitmap pixels of the renderings, 0 when none
    int32_t height = 0;
    int64_t additions = 0; // entries of the two difference lists
    int64_t removals = 0;
    std::vector<std::string> filesWritten; // in the order written
    std::string failureReason;             // why the drawings were not compared: the host's reason, or the paths
    std::string saveFailureReason;         // the first error writing the result files (its cause), "" none
};

// The status CompareDrawings returns for an outcome (see ComparisonOutcome::status).
int32_t comparisonStatus(bool compared, int32_t messageId, size_t filesWritten);

} // namespace host::addin
