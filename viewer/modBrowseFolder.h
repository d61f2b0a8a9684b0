#pragma once

// The system file dialogs of the result files, and picking a drawing through the
// host's own open dialog.

#include <cstdint>
#include <string>

namespace viewer::modBrowseFolder {

// Filters are "description|pattern" pairs, further pairs after another "|". Only the
// filter is used: every caller passes "" and 0 for the rest. The open dialog also
// accepts a name that does not exist; the save dialog replaces a file without asking.
// Both start with a blank name and append no suffix. The chosen path, or "" when the
// user cancels (headless runs always cancel) or the dialog fails.
std::string OpenFileDialog(const std::string& Filter, const std::string& DefaultExt = "",
                           const std::string& InitialDir = "", int32_t Flags = 0, int32_t OwnerWindow = 0);
std::string SaveFileDialog(const std::string& Filter, const std::string& DefaultExt = "",
                           const std::string& InitialDir = "", int32_t Flags = 0, int32_t OwnerWindow = 0);

// The host's open dialog for drawings, titled `title` and opened on `file`. A host is
// started for the question when none is connected, and ended again on every path.
// 1 when a drawing was picked: `file` gets its full path, `display` the name to show;
// 0 otherwise (cancelled, or any host error), both left as they were.
int16_t BrowseDrawing(std::string& file, std::string& display, const std::string& title);

// The filter the drawing dialog is asked with; the built-in host answers it with the
// drawing formats it reads.
inline constexpr const char* kDrawingFilter = "Drawing Files (*.corvanedrw)|*.corvanedrw||";

} // namespace viewer::modBrowseFolder
