#pragma once

// Files written under a temporary name beside their target and renamed into place are
// named ".<target's name>.tavrello-<process id>-XXXXXX", so that what a killed run
// left behind can be told from what a running one is writing.

#include <cstdint>
#include <string>

namespace engine {

// The mkstemp template for a temporary file beside `targetPath`.
std::string temporaryTemplate(const std::string& targetPath);

// The process id in a file name of that form; 0 for any other name.
int32_t ownerOfTemporary(const std::string& fileName);

// Removes the temporary files in `folder` whose process is no longer running (and only
// those: another live run's files stay). The number removed.
int removeLeftoverTemporaries(const std::string& folder);

// Removes this process's own temporary files in `folder`, for a run that is stopped.
int removeOwnTemporaries(const std::string& folder);

// Whether process `pid` is running (or exists under another user).
bool processRunning(int32_t pid);

} // namespace engine
