#pragma once

// What the viewer window makes of file names, without any toolkit: the title that
// names what is shown, the list of recent result sets, and what a drop of files means.
// Paths use "/"; a name is what follows the last "/".

#include <cstddef>
#include <string>
#include <vector>

namespace viewer {

// The difference file of a result set is the one the user sees and picks.
inline constexpr const char* kCompareSuffix = ".Compare.BMP";
inline constexpr size_t kRecentMax = 8;

// True when the path ends in ".Compare.BMP", in any capitals.
bool IsCompareFile(const std::string& path);
// What follows the last "/" (the whole path when there is none).
std::string FileNameOf(const std::string& path);
// The set's name as the title shows it: the difference file's name without
// ".Compare.BMP" ("gantry_rev" for /r/gantry_rev.Compare.BMP); any other file keeps
// its whole name.
std::string ResultSetName(const std::string& comparePath);
// The two drawings of a comparison by their file names, drawing 1 first:
// "bracket_A.pdf → bracket_B.pdf".
std::string ComparisonName(const std::string& drawing1Path, const std::string& drawing2Path);
// "NAME — Tavrello", or "Tavrello" alone when nothing is named.
std::string WindowTitle(const std::string& shown);

// The recent list with `path` put first: an earlier entry of the same path moves up
// rather than appearing twice, and the list keeps at most `max` entries.
std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path, size_t max = kRecentMax);

// What a drop of files onto the window does: one difference file opens its set; one
// or two other files become drawing 1 (and drawing 2); anything else is refused.
struct DropPlan {
    enum class Kind { Refuse, OpenResultSet, Drawings };
    Kind kind = Kind::Refuse;
    std::vector<std::string> paths;
};
DropPlan PlanDrop(const std::vector<std::string>& paths);

} // namespace viewer
