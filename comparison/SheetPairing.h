#pragma once

// Which sheet of drawing 1 is compared with which sheet of drawing 2, decided the way a
// person would: sheets with meaningful names by name, the rest by what is drawn on them.
// Pure: the caller measures how alike two sheets are.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace comparison {

// One sheet as pairing sees it.
struct PairingSheet {
    std::string name;
    bool nameMadeUp = false; // "Sheet3": pairs by content only
    bool empty = false;      // never paired, never unmatched
    bool failed = false;     // could not be rendered: pairs by name only
};

enum class PairedBy { Name, Order, Content, Given };
const char* pairedByText(PairedBy by); // "name", "order", "content", "given"

// Indices are 0-based into the two lists; a side without a sheet is empty.
struct SheetPair {
    std::optional<size_t> sheet1;
    std::optional<size_t> sheet2;
    PairedBy pairedBy = PairedBy::Order;
};

// How alike sheet i of drawing 1 and sheet j of drawing 2 are, from 0 (nothing in
// common) to 1 (the same drawing).
using Likeness = std::function<double(size_t i, size_t j)>;

// Two sheets that are less alike than this are never paired by content: each is then
// only in its own drawing. Sheets of one drawing that share a frame and a title block
// but show other things measure 0.2 to 0.45; a sheet and its revision 0.75 and more.
inline constexpr double kMinContentLikeness = 0.55;

// Pairs every comparable sheet:
//  - when each drawing has exactly one sheet that is not empty, those two, by order;
//  - otherwise sheets whose names are not made up pair with the sheet of the same name;
//    the sheets left over pair by content: the pairing with the greatest total likeness
//    in which a sheet may move, be inserted or be removed, ties keeping page order.
// Failed sheets pair by name only. The result lists the pairs in drawing 1's page
// order, then sheets only in drawing 2 in their order; empty sheets are left out.
std::vector<SheetPair> pairSheets(const std::vector<PairingSheet>& drawing1, const std::vector<PairingSheet>& drawing2,
                                  const Likeness& likeness);

// Every sheet with the sheet of the same index, for a drawing compared with its own
// rebuild; empty sheets left out.
std::vector<SheetPair> pairInOrder(const std::vector<PairingSheet>& drawing1,
                                   const std::vector<PairingSheet>& drawing2);

// The assignment of rows to columns with the greatest total gain, where `gain[i][j]`
// below zero forbids a pair and any row or column may stay unassigned. Returns the
// column of each row, or nothing. Hungarian method, O(n^3) in rows + columns.
std::vector<std::optional<size_t>> bestAssignment(const std::vector<std::vector<double>>& gain, size_t columns);

} // namespace comparison
