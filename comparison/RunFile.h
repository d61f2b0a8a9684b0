#pragma once

// BASE.run.json: the result sets of one run that compared several sheet pairs, in
// order, so that a viewer on one set can offer the others.

#include <optional>
#include <string>
#include <vector>

namespace comparison {

struct RunFileSet {
    std::string sheet1, sheet2;
    std::string compareFile; // the set's BASE.<sheet1>-<sheet2>.Compare.BMP, absolute
};

struct RunFile {
    std::string drawing1, drawing2;
    std::vector<RunFileSet> sets;
};

// Written whole or not at all; throws AutomationError (as AtomicFile) when it can't be.
void writeRunFile(const std::string& path, const RunFile& run);
// Nothing when the file is missing or not a run file.
std::optional<RunFile> readRunFile(const std::string& path);

// The run file in the folder of `compareFile` that lists it, and its place in the list.
struct RunFileMatch {
    std::string path;
    RunFile run;
    size_t position = 0;
};
std::optional<RunFileMatch> findRunOf(const std::string& compareFile);

} // namespace comparison
