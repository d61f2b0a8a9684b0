/*
 * Chooses the folder the renderings go to. TEMP and then TMPDIR are taken as they stand when not
 * empty; otherwise a folder named after the user id is made under /tmp. If that name is blocked, a
 * private folder left by an earlier run is reused, or a new one with a random ending is made.
 * Failure gives an empty string, with the reason in `whyNot` when the caller passed one.
 */
#include "ResultsFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Always returns an empty string, so that a caller can store the reason and return failure in one
// statement.
std::string fail(std::string* whyNot, const std::string& reason) {
    if (whyNot)
        *whyNot = reason;
    return {};
}

// A real folder of this user that nobody else may enter; "" when it is, else why not.
std::string whyNotOurs(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a link, so a link to a folder is refused by the type test below
    // instead of being judged by its target.
    if (lstat(folder.c_str(), &st) != 0)
        return "cannot inspect the renderings folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "the renderings folder " + folder + " is not a folder (a link or a file is in its place)";
    if (st.st_uid != getuid())
        return "the renderings folder " + folder + " belongs to another user";
    // Mode 0755 leaves 055 under the mask and is tightened to 0700; 0700 leaves 0 and is not
    // touched. The owner test has to come first.
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return "cannot make the renderings folder " + folder + " private: " + std::strerror(errno);
    return {};
}

// A private folder made earlier instead of `preferred`, so that runs do not each
// leave one of their own: the first of `base`/NAME-XXXXXX that is ours.
std::string earlierFallback(const std::string& base, const std::string& name) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(base.c_str())) {
        const std::string prefix = name + "-";
        while (const dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            // The 6 matches the XXXXXX that mkdtemp fills in: for user 1000 the prefix has 14
            // characters, so only names of 20 qualify.
            if (entryName.size() == prefix.size() + 6 && entryName.compare(0, prefix.size(), prefix) == 0)
                found.push_back(entryName);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting makes runs settle on the same folder while it remains.
    std::sort(found.begin(), found.end());
    for (const std::string& entryName : found) {
        std::string folder = base + "/" + entryName;
        struct stat st {};
        // Ours and closed already: nothing is changed in a folder that is not.
        if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0)
            return folder;
    }
    return {};
}

} // namespace

std::string resultsFolderFromEnvironment(std::string* whyNot) {
    if (std::string temp = environment("TEMP"); !temp.empty())
        return temp;
    if (std::string tmpdir = environment("TMPDIR"); !tmpdir.empty())
        return tmpdir;
    return privateRenderingsFolder("/tmp", whyNot);
}

std::string privateRenderingsFolder(const std::string& base, std::string* whyNot) {
    const std::string name = "tavrello-" + std::to_string(getuid());
    std::string folder = base + "/" + name;
    // An existing entry is no error here, as it is usual from the second run on; whyNotOurs then
    // decides whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(whyNot, "cannot create the renderings folder " + folder + ": " + std::strerror(errno));
    const std::string blocked = whyNotOurs(folder);
    if (blocked.empty())
        return folder;

    std::string fallback = earlierFallback(base, name);
    if (fallback.empty()) {
        std::string pattern = folder + "-XXXXXX";
        // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real path
        // afterwards.
        if (!mkdtemp(pattern.data()))
            return fail(whyNot, blocked + ", and no private folder can be made beside it: " + std::strerror(errno));
        fallback = pattern;
    }
    // The notice appears once per process, however often the folder is asked for.
    static std::once_flag told;
    std::call_once(told, [&] {
        std::fprintf(stderr, "tavrello: %s; the renderings go to %s instead\n", blocked.c_str(), fallback.c_str());
    });
    return fallback;
}

} // namespace host
