/*
 * Resolves sheet terms against a drawing's sheet names; parseSheetSpec relies on findSheet to
 * decide which colon separates two terms.
 */
#include "SheetSpec.h"

#include <algorithm>
#include <cctype>

namespace comparison {

std::optional<size_t> findSheet(const std::string& term, const std::vector<std::string>& names) {
    const auto named = std::find(names.begin(), names.end(), term);
    if (named != names.end())
        return static_cast<size_t>(named - names.begin());
    // At most nine digits, and nothing but digits, so std::stoul below can neither throw nor
    // overflow.
    if (term.empty() || term.size() > 9 ||
        !std::all_of(term.begin(), term.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const size_t index = std::stoul(term);
    if (index < 1 || index > names.size())
        return std::nullopt;
    return index - 1;
}

SheetChoice parseSheetSpec(const std::string& spec, const std::vector<std::string>& names1) {
    if (spec == "current")
        return {true, {}, {}};
    if (std::find(names1.begin(), names1.end(), spec) != names1.end())
        return {false, spec, spec};
    // With sheets "A:B" and "C", "A:B:C" finds no sheet "A" and splits after "A:B". The right part
    // is not checked here.
    for (size_t colon = spec.find(':'); colon != std::string::npos; colon = spec.find(':', colon + 1)) {
        const std::string left = spec.substr(0, colon);
        if (findSheet(left, names1))
            return {false, left, spec.substr(colon + 1)};
    }
    return {false, spec, spec};
}

} // namespace comparison
