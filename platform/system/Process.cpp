#include "Process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace sys {

namespace {

// The state letter of /proc/PID/stat ('R', 'S', 'Z', ...), or 0 when unreadable. The
// command name in parentheses may hold spaces and parentheses itself, so the state is
// the first field after the last ')'.
char processState(int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line))
        return 0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return 0;
    return line[close + 2];
}

} // namespace

int32_t GetCurrentProcessId() {
    return static_cast<int32_t>(::getpid());
}

bool ProcessIsAlive(int32_t pid) {
    // kill() with 0 or a negative id would address process groups.
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    const char state = processState(pid);
    return state != 0 && state != 'Z' && state != 'X' && state != 'x';
}

void ExitProcess(int exitCode) {
    ::_exit(exitCode);
}

bool TerminateProcess(int32_t pid, int exitCode) {
    if (pid <= 0)
        return false;
    if (pid == GetCurrentProcessId())
        ExitProcess(exitCode);
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace sys
