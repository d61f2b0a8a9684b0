// `tavrello [COMMAND [ARGUMENTS]]`: hands the command to the program that runs it,
// found beside this one (never on PATH), in the same process through exec. Linked
// statically and free of Qt, so that handing over costs next to nothing.

#include "CommandTable.h"

#include "platform/system/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int handOver(const char* program, char** argv) {
    std::string path = sys::ProgramFolder();
    if (path.empty()) {
        std::fprintf(stderr, "tavrello: cannot tell the folder of this program: %s\n", std::strerror(errno));
        return app::statusOf(app::ExitCode::Error);
    }
    path += (path.back() == '/' ? "" : "/") + std::string(program);
    argv[0] = path.data();
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "tavrello: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return app::statusOf(app::ExitCode::Error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return handOver(app::programFile(app::findCommand(app::kDefaultCommand)->program), argv); // the viewer
    if (app::answeredHelpOrVersion(argv[1]))
        return app::statusOf(app::ExitCode::Ok);
    const app::CommandInfo* command = app::findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "tavrello: unknown command '%s'\n", argv[1]);
        app::printUsage(stderr);
        return app::statusOf(app::ExitCode::Error);
    }
    return handOver(app::programFile(command->program), argv);
}
