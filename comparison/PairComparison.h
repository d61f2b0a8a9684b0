#pragma once

// One sheet pair of a run: both renderings compared with the engine, the analysis the
// run asks for, the change regions, and the result set written whole.

#include "RenderedSheet.h"
#include "SheetRun.h"

#include "analysis/Differences.h"
#include "analysis/InkMask.h"
#include "engine/ResultSetCommit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace comparison {

class PairComparison {
public:
    // `filesWritten` gets every file the pair writes, as it takes its place.
    PairComparison(const RunRequest& request, bool singleSet, std::vector<std::string>& filesWritten);

    // Compares `a` (drawing 1) with `b` (drawing 2) and writes the set `base` (none when
    // the run writes no sets); `r` gets the counts, the analysis, the files and any
    // error. Never throws.
    void run(Rendered& a, Rendered& b, const std::string& base, PairResult& r);

private:
    void say(const std::string& line) const;
    // Drawing 1's rendering for the pictures a person reads: the one kept from the
    // rendering, else read again.
    static std::shared_ptr<engine::clsBitmap> loaded(Rendered& r);
    // The differences that remain after the run's options; nothing (and the pair's
    // error) when an ignore box can't be placed on drawing 1's sheet.
    std::optional<analysis::Outcome> filtered(const analysis::InkMask& ink1, const analysis::InkMask& ink2,
                                              int32_t range, const host::SheetDescription& sheet, PairResult& r);
    static void findRegions(const std::vector<automation::DifferenceEntry>& additions,
                            const std::vector<automation::DifferenceEntry>& removals,
                            const host::SheetDescription& sheet, PairResult& r);
    void writeSidecar(const std::string& staged, const PairResult& r) const;
    static std::string stagedInto(engine::ResultSetCommit& set, Rendered& rendered, const std::string& target);
    void commit(engine::ResultSetCommit& set, PairResult& r);

    const RunRequest& request_;
    bool singleSet_;
    std::vector<std::string>& filesWritten_;
};

} // namespace comparison
