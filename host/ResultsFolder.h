#pragma once

#include <string>

namespace host {

// The folder a compare run renders into: "TEMP" when it is set and not empty, else
// "TMPDIR", else a private folder /tmp/tavrello-UID. The private folder is created
// with mode 0700 and must be a real folder (not a link) owned by this user, so that
// nobody else can plant a Compare.base.bmp or a link there; a group- or
// world-accessible one of ours is closed to 0700. Returns "" with `whyNot` set when no
// such folder can be had.
std::string resultsFolderFromEnvironment(std::string* whyNot = nullptr);

} // namespace host
