/*
 * Turns an automation object into a HostApplication. A NativeHostObject is unwrapped to the C++
 * host it carries, and any other object is put behind a LateBoundHost; startHost feeds a newly
 * created object through the same choice.
 */
#include "HostObject.h"

#include "LateBoundHost.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

namespace host {

using automation::AutomationError;
namespace err = automation::err;

// The table is empty and shared by every instance, so a lookup by member name finds nothing here.
const automation::DispatchTable& NativeHostObject::dispatchTable() const {
    static const automation::DispatchTable table("NativeHost", {});
    return table;
}

automation::Variant NativeHostObject::invoke(int32_t dispid, automation::InvokeKind /*kind*/,
                                             std::vector<automation::Variant>& /*args*/) {
    throw AutomationError(err::ObjectDoesNotSupport, "Object doesn't support this property or method: dispatch id " +
                                                         std::to_string(dispid) +
                                                         " of a host that is called early-bound only");
}

std::shared_ptr<HostApplication> asHostApplication(std::shared_ptr<automation::DispatchObject> object) {
    if (!object)
        throw AutomationError(err::ObjectNotSet, "Object variable not set: the host");
    // Must come before the adapter: a native object answers every invoke with an error, so calls
    // by name could not reach its host.
    if (auto* native = dynamic_cast<NativeHostObject*>(object.get()))
        return native->application();
    return std::make_shared<LateBoundHost>(std::move(object));
}

std::shared_ptr<HostApplication> startHost() {
    return asHostApplication(automation::ClassRegistry::instance().create(kHostProgId));
}

} // namespace host
