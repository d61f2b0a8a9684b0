/*
 * Turns late-bound calls by name into calls by dispatch id and checks argument counts.
 * invokeByName looks the name up in the object's own table and hands the same `args` vector to
 * invoke, so by-reference updates reach the caller.
 */
#include "DispatchObject.h"

#include "AutomationError.h"

#include <string>

namespace automation {

Variant DispatchObject::invokeByName(std::string_view name, InvokeKind kind, std::vector<Variant>& args) {
    const DispatchMember* m = dispatchTable().findByName(name);
    if (!m)
        throw AutomationError(err::ObjectDoesNotSupport, "Object doesn't support this property or method: " +
                                                             dispatchTable().interfaceName() + "." + std::string(name));
    return invoke(m->dispid, kind, args);
}

void checkArgumentCount(const DispatchMember& member, const std::vector<Variant>& args) {
    auto n = static_cast<int>(args.size());
    // With 3 parameters of which 1 is optional, 2 or 3 arguments pass, 1 gives error 449 and 4
    // gives error 5.
    if (n < member.parameters - member.optionalParameters)
        throw AutomationError(err::ArgumentNotOptional, "Argument not optional: " + member.name + " takes " +
                                                            std::to_string(member.parameters) + " arguments, got " +
                                                            std::to_string(n));
    if (n > member.parameters)
        throw AutomationError(err::InvalidCall, "Invalid procedure call: " + member.name + " takes at most " +
                                                    std::to_string(member.parameters) + " arguments, got " +
                                                    std::to_string(n));
}

void checkPutArguments(const DispatchMember& member, const std::vector<Variant>& args) {
    // The count must match exactly: a property with one index needs two arguments, the index and
    // the value. Optional parameters do not relax this, and too many arguments also give 449.
    if (args.size() != static_cast<size_t>(member.parameters) + 1)
        throw AutomationError(err::ArgumentNotOptional,
                              "Argument not optional: " + member.name + " needs " +
                                  (member.parameters ? std::to_string(member.parameters) + " indexes and " : "") +
                                  "a value");
}

} // namespace automation
