#pragma once

#include "DispatchObject.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace automation {

// Creates automation objects by program id ("Tavrello.clsBitmap", "Corvane.Application",
// ...). A later registration under the same id replaces the earlier one, which is how
// tests put their own host in place of the built-in one.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<DispatchObject>()>;

    static ClassRegistry& instance();

    void registerClass(const std::string& progId, Factory factory);
    void unregisterClass(const std::string& progId);
    bool isRegistered(const std::string& progId) const;

    // Error 429 when nothing is registered under the id or the factory gives nothing.
    std::shared_ptr<DispatchObject> create(const std::string& progId) const;

private:
    std::map<std::string, Factory> factories_;
};

} // namespace automation
