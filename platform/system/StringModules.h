#pragma once

#include <cstdint>
#include <string>

namespace sys {

// A loaded string-table module; 0 is no module. Modules stand in for the resource
// libraries a program loads to read its texts: the file is read and checked whole when
// loaded, and every later read comes from memory.
using ModuleHandle = int32_t;

// Loads the string table at `path`. 0 when it does not load (missing, unreadable or
// malformed); LastModuleError() then says why.
ModuleHandle LoadLibrary(const std::string& path);

// Copies string `id` into `buffer` as the system call does: at most bufferMax - 1
// bytes, cut so that no UTF-8 sequence is split, then a terminating NUL. Returns the
// number of bytes copied without the NUL: 0 for an id the module lacks, an empty text,
// an unknown handle or a buffer of no room.
int LoadString(ModuleHandle module, uint32_t id, char* buffer, int bufferMax);

// Releases the module; false for a handle that is not loaded.
bool FreeLibrary(ModuleHandle module);

// Why the last LoadLibrary of this thread failed; empty after a success.
const std::string& LastModuleError();

// How many modules are loaded now (leak checks in tests and diagnostics).
int LoadedModuleCount();

} // namespace sys
