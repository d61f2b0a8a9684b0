#pragma once

#include <string>

namespace host {

// The folder a compare run renders into: "TEMP" when it is set and not empty, else
// "TMPDIR", else a private folder /tmp/tavrello-UID (see privateRenderingsFolder).
// Returns "" with `whyNot` set when no such folder can be had.
std::string resultsFolderFromEnvironment(std::string* whyNot = nullptr);

// The private folder `base`/tavrello-UID, created with mode 0700. It must be a real
// folder (not a link) owned by this user, so that nobody else can plant a
// Compare.base.bmp or a link there; a group- or world-accessible one of ours is closed
// to 0700. When another user has put something of theirs at that name, which would
// stop every compare of this user, a fresh private folder `base`/tavrello-UID-XXXXXX
// (mkdtemp) is used instead, or one of those made earlier, and standard error is told
// once per process. Returns "" with `whyNot` set when neither can be had.
std::string privateRenderingsFolder(const std::string& base, std::string* whyNot = nullptr);

} // namespace host
