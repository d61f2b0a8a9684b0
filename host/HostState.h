#pragma once

// Program-wide state of the host integration, one value per process. The add-in's
// connect writes the first four; the compare command writes the three run texts at
// the start of every run, and the rendering reads them.

#include "HostApplication.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// The connected host; empty when Tavrello serves an automation client without one.
extern std::shared_ptr<HostApplication> HostApp;
// True when the host's preference asks for the watchdog and a disabled host window
// while a message box is open.
extern bool WatchHost;
extern int32_t HostProcessId;
extern int32_t OwnProcessId;

// The texts of the current compare run.
extern std::string Drawing1Path;
extern std::string Drawing2Path;
extern std::string ResultsFolder;

// Empties all of the above, as at process start (for tests).
void resetHostState();

} // namespace host
