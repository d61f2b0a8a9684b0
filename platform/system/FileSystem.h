#pragma once

#include <string>

namespace sys {

// True when `path` names an existing regular file (links followed).
bool FileExists(const std::string& path);

// True when `path` names an existing folder (links followed).
bool FolderExists(const std::string& path);

// The folder of the running executable, without a trailing "/"; links resolved, as
// the system reports the executable's path. "" if it can't be read.
std::string ProgramFolder();

} // namespace sys
