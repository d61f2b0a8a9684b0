/*
 * Defines the shared host globals with their starting values, which resetHostState repeats: a
 * global added here needs its line there too.
 */
#include "HostState.h"

namespace host {

std::shared_ptr<HostApplication> HostApp;
bool WatchHost = false;
int32_t HostProcessId = 0;
int32_t OwnProcessId = 0;

std::string Drawing1Path;
std::string Drawing2Path;
std::string ResultsFolder;

void resetHostState() {
    HostApp.reset();
    WatchHost = false;
    HostProcessId = 0;
    OwnProcessId = 0;
    Drawing1Path.clear();
    Drawing2Path.clear();
    ResultsFolder.clear();
}

} // namespace host
