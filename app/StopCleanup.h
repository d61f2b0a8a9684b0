#pragma once

// What a run stopped by SIGTERM, SIGINT or SIGHUP leaves: nothing. A thread of its own
// waits for the signal (the handler only wakes it, since little else is safe in a
// handler), removes the run's private folder and its own temporary files in the
// folders it writes to, and ends the process with the signal's usual status.

#include <string>
#include <vector>

namespace app {

class StopCleanup {
public:
    // Starts listening; from then on a stop cleans up what is named below. Call once,
    // before the run makes anything.
    static void install();
    // The run's private folder, removed whole.
    static void own(const std::string& folder);
    // Folders the run writes into, which lose this process's temporary files.
    static void watch(const std::string& folder);
};

// Removes the private folders that earlier runs of `prefix` ("tavrello-compare-") left in
// `parent` (none when empty) when their process is gone, and the temporary files of gone
// processes in `folders`. Never touches another live run's files.
void removeLeftoversOfGoneRuns(const std::string& parent, const std::string& prefix,
                               const std::vector<std::string>& folders);

} // namespace app
