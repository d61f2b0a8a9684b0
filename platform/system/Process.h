#pragma once

#include <cstdint>

namespace sys {

// This process's id.
int32_t GetCurrentProcessId();

// True while process `pid` runs and this process may query it. A process that is gone,
// a zombie (it has ended and waits for its parent), one we may not signal, and ids
// that name no single process (0, negative) all count as not alive.
bool ProcessIsAlive(int32_t pid);

// Ends this process at once with `exitCode`: no window closed, no setting saved, no
// handler of exit run.
[[noreturn]] void ExitProcess(int exitCode);

// Ends process `pid` at once (SIGKILL); this process ends with `exitCode` instead.
// False when `pid` names no single process or the kill fails.
bool TerminateProcess(int32_t pid, int exitCode);

} // namespace sys
