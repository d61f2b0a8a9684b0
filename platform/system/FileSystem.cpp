/*
 * Asks the system what a path names and where the running executable lies; a failed query gives
 * false or an empty text, without its reason.
 */
#include "FileSystem.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() cuts a long target without an error, so a completely filled buffer may hold a
    // truncated path and is refused.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer))
        return {};
    std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

} // namespace sys
