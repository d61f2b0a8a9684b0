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
    // Fills in `r` (counts, size, analysis, regions); the differences before the run's
    // options, or nothing (and the pair's error) when they can't be applied.
    std::optional<analysis::Outcome> compare(const Rendered& a, const Rendered& b, PairResult& r);
    // Writes the set `base`, its Compare image made of `additions` and `removals`. A set
    // that can't be put together leaves the pair's error; false (and the error) when the
    // set's files failed to take their place, which ends the pair.
    bool writeSet(Rendered& a, Rendered& b, const std::string& base,
                  const std::vector<automation::DifferenceEntry>& additions,
                  const std::vector<automation::DifferenceEntry>& removals, PairResult& r);
    static std::string writtenCompare(const std::string& target,
                                      const std::vector<automation::DifferenceEntry>& additions,
                                      const std::vector<automation::DifferenceEntry>& removals, const PairResult& r,
                                      std::string& why);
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
