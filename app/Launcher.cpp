// `tavrello [COMMAND [ARGUMENTS]]`: hands the command to the program that runs it,
// found beside this one (never on PATH), in the same process through exec. Linked
// statically and free of Qt, so that handing over costs next to nothing.

#include "CommandTable.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The folder of the running program, from the kernel rather than argv[0].
bool programFolder(char (&folder)[PATH_MAX]) {
    const ssize_t n = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n <= 0)
        return false;
    folder[n] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (!slash)
        return false;
    slash[slash == folder ? 1 : 0] = '\0';
    return true;
}

int handOver(const char* program, char** argv) {
    char path[PATH_MAX];
    if (!programFolder(path)) {
        std::fprintf(stderr, "tavrello: cannot tell the folder of this program: %s\n", std::strerror(errno));
        return 2;
    }
    const size_t used = std::strlen(path);
    if (used + 1 + std::strlen(program) + 1 > sizeof path) {
        std::fprintf(stderr, "tavrello: the program's folder %s is too long a path\n", path);
        return 2;
    }
    std::snprintf(path + used, sizeof path - used, "%s%s", path[used - 1] == '/' ? "" : "/", program);
    argv[0] = path;
    ::execv(path, argv);
    std::fprintf(stderr, "tavrello: cannot run %s: %s\n", path, std::strerror(errno));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return handOver(app::kAppProgram, argv); // the viewer
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        app::printUsage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0) {
        std::printf("tavrello %s\n", TAVRELLO_VERSION);
        return 0;
    }
    const app::CommandInfo* command = app::findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "tavrello: unknown command '%s'\n", argv[1]);
        app::printUsage(stderr);
        return 2;
    }
    return handOver(command->program == app::Program::Draw ? app::kDrawProgram : app::kAppProgram, argv);
}
