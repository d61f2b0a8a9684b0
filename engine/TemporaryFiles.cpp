/*
 * Builds temporary names that carry the process id of their maker, and reads that id back to
 * decide which files in a folder may go. The builder and the parser must agree on the pattern, so
 * a change to one needs the other. Both removals share one folder scan and differ only in the
 * owners they keep.
 */
#include "TemporaryFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr const char* kMarker = ".tavrello-";
constexpr size_t kRandomPart = 6; // the XXXXXX of mkstemp

template <typename Keep> int removeTemporaries(const std::string& folder, Keep keep) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const int32_t owner = ownerOfTemporary(entry->d_name);
        // Owner 0 means the name does not follow the pattern, which also passes over "." and "..".
        if (owner == 0 || keep(owner))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        // Only plain files of this user: a link or someone else's file is not ours to remove.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

// For "/a/b.png" in process 123 this gives "/a/.b.png.tavrello-123-XXXXXX", in the target's own
// folder, so that a later rename stays within it.
std::string temporaryTemplate(const std::string& targetPath) {
    const size_t slash = targetPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    return folder + "." + name + kMarker + std::to_string(::getpid()) + "-XXXXXX";
}

int32_t ownerOfTemporary(const std::string& fileName) {
    if (fileName.size() < 2 || fileName[0] != '.')
        return 0;
    // Searched from the end, as the target's own name may contain the marker.
    const size_t marker = fileName.rfind(kMarker);
    if (marker == std::string::npos || marker == 0)
        return 0;
    const size_t digits = marker + std::strlen(kMarker);
    const size_t dash = fileName.find('-', digits);
    // At most 9 digits are accepted, so the id fits int32_t, and exactly 6 characters must follow
    // the dash.
    if (dash == std::string::npos || dash == digits || dash > digits + 9 || fileName.size() != dash + 1 + kRandomPart)
        return 0;
    for (size_t i = digits; i < dash; ++i)
        if (fileName[i] < '0' || fileName[i] > '9')
            return 0;
    return static_cast<int32_t>(std::strtol(fileName.c_str() + digits, nullptr, 10));
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does, under
// another user. Ids of 0 and below would address process groups.
bool processRunning(int32_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

int removeLeftoverTemporaries(const std::string& folder) {
    return removeTemporaries(folder, [](int32_t owner) { return processRunning(owner); });
}

// Files this process has staged but not yet renamed match as well, so call it only when none are
// in progress.
int removeOwnTemporaries(const std::string& folder) {
    const int32_t self = ::getpid();
    return removeTemporaries(folder, [self](int32_t owner) { return owner != self; });
}

} // namespace engine
