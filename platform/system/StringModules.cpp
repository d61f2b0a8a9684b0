/*
 * Hands out integer handles for string tables kept in memory. A load parses the file before it
 * takes the lock, so slow reading holds up no other thread, and then registers the table in a
 * process-wide map guarded by a mutex. Reads and releases go through the same map. The text of the
 * last load error is kept per thread.
 */
#include "StringModules.h"

#include "StringTable.h"
#include "Utf8.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace sys {

namespace {

struct ModuleTable {
    std::mutex mutex;
    ModuleHandle nextHandle = 1;
    std::map<ModuleHandle, std::shared_ptr<const StringTable>> modules;
};

ModuleTable& modules() {
    static ModuleTable t;
    return t;
}

thread_local std::string t_lastError;

// The shared pointer returned keeps the table alive after the lock is gone, even when another
// thread frees the module while its text is being copied.
std::shared_ptr<const StringTable> findModule(ModuleHandle module) {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    auto it = t.modules.find(module);
    return it == t.modules.end() ? nullptr : it->second;
}

} // namespace

ModuleHandle LoadLibrary(const std::string& path) {
    std::shared_ptr<const StringTable> table;
    try {
        table = std::make_shared<const StringTable>(StringTable::load(path));
    } catch (const StringTableError& e) {
        t_lastError = e.what();
        return 0;
    } catch (const std::bad_alloc&) {
        t_lastError = path + ": out of memory";
        return 0;
    }
    t_lastError.clear();
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    const ModuleHandle handle = t.nextHandle++;
    if (t.nextHandle <= 0)
        t.nextHandle = 1;
    t.modules.emplace(handle, std::move(table));
    return handle;
}

int LoadString(ModuleHandle module, uint32_t id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0)
        return 0;
    // Set before the lookups, so that a failed one leaves an empty text in the buffer.
    buffer[0] = '\0';
    std::shared_ptr<const StringTable> table = findModule(module);
    if (!table)
        return 0;
    const std::string* text = table->find(id);
    if (!text)
        return 0;
    // One byte is held back for the NUL: with bufferMax 3, a text of "a" and a two-byte letter is
    // cut to "a".
    const size_t length = utf8PrefixLength(*text, static_cast<size_t>(bufferMax) - 1);
    std::memcpy(buffer, text->data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool FreeLibrary(ModuleHandle module) {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    return t.modules.erase(module) == 1;
}

// The reference is to this thread's own text, which its next LoadLibrary() changes; copy it to
// keep it.
const std::string& LastModuleError() {
    return t_lastError;
}

int LoadedModuleCount() {
    ModuleTable& t = modules();
    std::lock_guard lock(t.mutex);
    return static_cast<int>(t.modules.size());
}

} // namespace sys
