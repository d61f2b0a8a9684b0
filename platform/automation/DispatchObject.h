#pragma once

#include "DispatchTable.h"
#include "Variant.h"

#include <memory>
#include <string_view>
#include <vector>

namespace automation {

// An object reachable through automation: late-bound calls by dispatch id or name
// over its dispatch table. Arguments come in declared order; by-reference arguments
// are updated in place in `args`. Errors leave as AutomationError.
class DispatchObject : public std::enable_shared_from_this<DispatchObject> {
public:
    virtual ~DispatchObject() = default;

    virtual const DispatchTable& dispatchTable() const = 0;
    virtual Variant invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) = 0;

    // Resolves the name through the table; error 438 when the object has no such member.
    Variant invokeByName(std::string_view name, InvokeKind kind, std::vector<Variant>& args);
};

// Fails with 449 (argument not optional) or 5 when `args` does not fit the member.
void checkArgumentCount(const DispatchMember& member, const std::vector<Variant>& args);
// A property put takes the property's indexes and then the new value; 449 otherwise.
void checkPutArguments(const DispatchMember& member, const std::vector<Variant>& args);

} // namespace automation
