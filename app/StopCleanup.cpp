/*
 * Turns a stop signal into a byte on a pipe, so that deleting files happens on an ordinary thread,
 * where taking a lock and allocating are allowed. install() sets up that path; own() and watch()
 * fill the two lists the thread walks once the byte arrives. removeLeftoversOfGoneRuns() stands
 * apart from it and judges other runs' folders by the process id in their names.
 */
#include "StopCleanup.h"

#include "engine/TemporaryFiles.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

// The pipe's write end, and the mark that install() has run: -1 until then. It is set before the
// handlers are, so onStop() always finds a pipe to write to.
int wakeFd = -1;
std::mutex named;
std::vector<std::string> ownedFolders, watchedFolders;

void onStop(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    // The only thing done here: tell the waiting thread which signal came.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &byte, 1);
}

void removeOwned(const std::string& folder) {
    if (folder.empty())
        return;
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test and
    // its target is kept, as is a folder of another user.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// "tavrello-compare-<pid>-XXXXXX" gives pid; anything else 0.
int32_t ownerOfFolder(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size())
        return 0;
    for (size_t i = prefix.size(); i < dash; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    // For "tavrello-compare-4711-Ab12Cd" the prefix is 17 characters and the dash is at 21; strtol
    // stops there and gives 4711.
    return static_cast<int32_t>(std::strtol(name.c_str() + prefix.size(), nullptr, 10));
}

} // namespace

void StopCleanup::install() {
    int fds[2];
    if (wakeFd >= 0 || ::pipe(fds) != 0)
        return; // without it a stopped run leaves what it leaves; the next run removes it
    wakeFd = fds[1];
    std::thread([readFd = fds[0]] {
        unsigned char signal = 0;
        while (::read(readFd, &signal, 1) != 1) {
        }
        {
            const std::lock_guard<std::mutex> lock(named);
            for (const std::string& folder : ownedFolders)
                removeOwned(folder);
            for (const std::string& folder : watchedFolders)
                engine::removeOwnTemporaries(folder);
        }
        // With the default action back, the signal sent again ends the process instead of waking
        // the handler.
        std::signal(signal, SIG_DFL);
        ::kill(::getpid(), signal);
    }).detach();
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void StopCleanup::own(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(named);
    ownedFolders.push_back(folder);
}

void StopCleanup::watch(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(named);
    watchedFolders.push_back(folder);
}

void removeLeftoversOfGoneRuns(const std::string& parent, const std::string& prefix,
                               const std::vector<std::string>& folders) {
    if (DIR* dir = parent.empty() ? nullptr : ::opendir(parent.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const int32_t owner = ownerOfFolder(entry->d_name, prefix);
            if (owner != 0 && !engine::processRunning(owner))
                removeOwned(parent + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string& folder : folders)
        engine::removeLeftoverTemporaries(folder);
}

} // namespace app
