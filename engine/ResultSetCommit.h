#pragma once

// The files of one result set (Original, Revised, Compare, and a sidecar) take their
// place together or not at all: each is written whole under a staged name beside its
// target, and only when all are written are they renamed into place. A failure before
// the renames leaves the old set as it was; a rename that fails midway removes the new
// files already in place and the old ones not yet replaced, so that no set mixes two
// runs. Nothing staged is left behind.

#include <string>
#include <vector>

namespace engine {

class ResultSetCommit {
public:
    ResultSetCommit() = default;
    ~ResultSetCommit(); // removes what is staged and not committed
    ResultSetCommit(const ResultSetCommit&) = delete;
    ResultSetCommit& operator=(const ResultSetCommit&) = delete;

    // A fresh name beside `target` (see TemporaryFiles.h) to write the file under; the
    // caller writes it whole there (it may replace the empty file made for the name).
    // Throws AutomationError as AtomicFile does.
    std::string stage(const std::string& target);

    // Takes a file written whole beforehand under a temporary name in the folder of
    // `target` (see TemporaryFiles.h) as the one staged for it; from here on it is the
    // set's, removed with the rest when the set is not committed.
    void adopt(const std::string& target, std::string staged);

    // Renames every staged file over its target, in the order staged. Throws
    // AutomationError naming the file and the cause; see above for what is left.
    void commit();

    // The targets, in the order staged.
    std::vector<std::string> targets() const;

private:
    struct Entry {
        std::string target, staged;
    };
    std::vector<Entry> entries_;
    bool committed_ = false;
};

} // namespace engine
