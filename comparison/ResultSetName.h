#pragma once

// The base names of the result sets of a run that compares several sheet pairs.

#include <string>
#include <vector>

namespace comparison {

// A sheet name as part of a file name: letters, digits (any script), '-', '_', '+'
// and '.' stay; every other character, a '/' or a space among them, becomes '_'; a
// leading '.' becomes '_' too, so that no set is hidden; an empty name is "sheet".
std::string safeSheetName(const std::string& name);

// One entry per pair: its sheets' names and 1-based indices.
struct SetNaming {
    std::string sheet1, sheet2;
    size_t index1 = 0, index2 = 0;
};

// BASE.<sheet1>-<sheet2> for every pair, with "_<index1>-<index2>" appended to every
// base that two pairs would share.
std::vector<std::string> setBases(const std::string& base, const std::vector<SetNaming>& pairs);

} // namespace comparison
