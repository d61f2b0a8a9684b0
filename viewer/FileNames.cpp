/*
 * Works on path strings alone, without touching the disk: the suffix test decides what counts as a
 * result set, and both the titles and the drop rules build on it.
 */
#include "FileNames.h"

#include <algorithm>
#include <cctype>

namespace viewer {

namespace {

bool endsWithIgnoringCase(const std::string& s, const std::string& suffix) {
    // A shorter string must be turned away first, or the subtraction below would step before its
    // beginning.
    if (s.size() < suffix.size())
        return false;
    return std::equal(
        suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
            // tolower is undefined for negative values, which a plain char can hold in UTF-8 text.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

} // namespace

bool IsCompareFile(const std::string& path) {
    return endsWithIgnoringCase(path, kCompareSuffix);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResultSetName(const std::string& comparePath) {
    std::string name = FileNameOf(comparePath);
    // A file called just ".Compare.BMP" keeps its name, so the title is not left empty.
    if (IsCompareFile(name) && name.size() > std::char_traits<char>::length(kCompareSuffix))
        name.resize(name.size() - std::char_traits<char>::length(kCompareSuffix));
    return name;
}

std::string ComparisonName(const std::string& drawing1Path, const std::string& drawing2Path) {
    return FileNameOf(drawing1Path) + " \u2192 " + FileNameOf(drawing2Path);
}

std::string WindowTitle(const std::string& shown) {
    return shown.empty() ? std::string("Tavrello") : shown + " \u2014 Tavrello";
}

std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path, size_t max) {
    if (path.empty())
        return list;
    // Erasing before inserting keeps the path single: with max 3, a, b, c plus c gives c, a, b,
    // and plus d gives d, a, b.
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > max)
        list.resize(max);
    return list;
}

DropPlan PlanDrop(const std::vector<std::string>& paths) {
    DropPlan plan;
    if (paths.size() == 1 && IsCompareFile(paths[0])) {
        plan.kind = DropPlan::Kind::OpenResultSet;
        plan.paths = paths;
        return plan;
    }
    const bool anySet = std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return IsCompareFile(p); });
    // The plan is still Refuse with no paths here, so a result set dropped together with another
    // file is refused whole.
    if (paths.empty() || paths.size() > 2 || anySet)
        return plan;
    plan.kind = DropPlan::Kind::Drawings;
    plan.paths = paths;
    return plan;
}

} // namespace viewer
