#pragma once

// `--sheet SPEC`: which sheet pair to compare. "current" is each drawing's current sheet;
// a sheet name or a 1-based index names the same sheet in both drawings (an exact name
// wins over an index); "NAME1:NAME2" or "I:J" names one sheet in each.

#include <optional>
#include <string>
#include <vector>

namespace comparison {

struct SheetChoice {
    bool current = false; // each drawing's current sheet
    std::string drawing1; // the term naming drawing 1's sheet
    std::string drawing2; // the term naming drawing 2's sheet
};

// Splits `spec` against drawing 1's sheet names: the whole text when it is one of them
// (names may hold ':'), else at the first ':' whose left part names a sheet of drawing
// 1 by name or index, else the whole text for both.
SheetChoice parseSheetSpec(const std::string& spec, const std::vector<std::string>& names1);

// The 0-based index of the sheet a term names: an exact name first, then a 1-based
// index; nothing when neither fits.
std::optional<size_t> findSheet(const std::string& term, const std::vector<std::string>& names);

} // namespace comparison
