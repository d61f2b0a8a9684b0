/*
 * Keeps one process-wide map from program id to factory and runs the factory anew on each create.
 * Ids are compared exactly, including case.
 */
#include "ClassRegistry.h"

#include "AutomationError.h"

namespace automation {

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const std::string& progId, Factory factory) {
    factories_[progId] = std::move(factory);
}

void ClassRegistry::unregisterClass(const std::string& progId) {
    factories_.erase(progId);
}

bool ClassRegistry::isRegistered(const std::string& progId) const {
    return factories_.contains(progId);
}

std::shared_ptr<DispatchObject> ClassRegistry::create(const std::string& progId) const {
    auto it = factories_.find(progId);
    std::shared_ptr<DispatchObject> object;
    if (it != factories_.end())
        object = it->second();
    // An unknown id and a factory's null result both arrive here as null; an exception from the
    // factory passes through unchanged.
    if (!object)
        throw AutomationError(err::CannotCreateObject, "ActiveX component can't create object: " + progId);
    return object;
}

} // namespace automation
