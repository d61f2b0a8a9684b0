#pragma once

// The exit status of every `tavrello` command. The numbers are part of the command
// line's interface: scripts, git's diff drivers, batch's reading of its compares, the
// documentation and the tests rely on them, so a value never changes its number. Each
// command's --help lists the ones it uses. Plain C++ without Qt, since the `tavrello`
// command itself uses it before it hands over.

namespace app {

enum class ExitCode : int {
    // Done; for a comparison, nothing differs.
    Ok = 0,
    // compare, batch, diff-bitmaps: differences found (a sheet or drawing in one input
    // only counts as one).
    Different = 1,
    // serve and host: no session bus, or the bus name is another server's; register and
    // unregister: the activation file could not be written or removed.
    Unavailable = 1,
    // Bad arguments, or an input that cannot be read, opened or rendered; the reason is
    // on standard error.
    Error = 2,
    // compare: a result file that was not written.
    NotWritten = 3,
};

// The status a process ends with.
constexpr int statusOf(ExitCode code) {
    return static_cast<int>(code);
}

// A status as the code it stands for; an event loop's result (0 unless something asked
// for another) and the status of a child compare come as plain numbers.
constexpr ExitCode exitCodeOf(int status) {
    return static_cast<ExitCode>(status);
}

} // namespace app
