#include "ResultsFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string fail(std::string* whyNot, const std::string& reason) {
    if (whyNot)
        *whyNot = reason;
    return {};
}

} // namespace

std::string resultsFolderFromEnvironment(std::string* whyNot) {
    if (std::string temp = environment("TEMP"); !temp.empty())
        return temp;
    if (std::string tmpdir = environment("TMPDIR"); !tmpdir.empty())
        return tmpdir;

    const std::string folder = "/tmp/tavrello-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(whyNot, "cannot create the results folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return fail(whyNot, "cannot inspect the results folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(whyNot, "the results folder " + folder + " is not a folder (a link or a file is in its place)");
    if (st.st_uid != getuid())
        return fail(whyNot, "the results folder " + folder + " belongs to another user");
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return fail(whyNot, "cannot make the results folder " + folder + " private: " + std::strerror(errno));
    return folder;
}

} // namespace host
