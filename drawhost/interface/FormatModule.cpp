#include "FormatModule.h"

#include "DrawingErrors.h"
#include "platform/system/FileSystem.h"
#include "platform/system/InstallLayout.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace drawhost {

namespace {

struct LoadedModule {
    OpenDrawingFunction open = nullptr;
    std::string error; // why `open` is missing
};

LoadedModule load(const std::string& file) {
    // Local: the modules carry their own copies of the helpers they share with the
    // program, and must not lend them to each other.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return {nullptr, why ? why : "cannot load " + file};
    }
    auto* open = reinterpret_cast<OpenDrawingFunction>(::dlsym(handle, kOpenDrawingSymbol));
    if (!open)
        return {nullptr, file + " is not a drawing format module (it has no " + kOpenDrawingSymbol + ")"};
    // Never unloaded: drawings it made keep their code in it.
    return {open, {}};
}

} // namespace

std::string moduleFolder() {
    const std::string program = sys::ProgramFolder();
    return (program.empty() ? std::string(".") : program) + "/" + sys::kModulesFromPrograms;
}

std::unique_ptr<Drawing> openThroughModule(const std::string& module, const std::string& formatName,
                                           const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, LoadedModule> loaded;
    OpenDrawingFunction open = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = loaded.find(module);
        if (it == loaded.end())
            it = loaded.emplace(module, load(moduleFolder() + "/libtavrello_" + module + ".so")).first;
        if (!it->second.open)
            throw DrawingError(errc::UnsupportedFormat,
                               path + ": " + formatName +
                                   " drawings need a module that can't be loaded: " + it->second.error);
        open = it->second.open;
    }
    return std::unique_ptr<Drawing>(open(path));
}

} // namespace drawhost
