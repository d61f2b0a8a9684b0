/*
 * Builds a dispatch table from member descriptions and checks late-bound calls against it.
 * checkedSlot finds the member by id and kind, checks the arguments and returns the slot, with
 * which MemberTable picks the function from its own vector of the same order.
 */
#include "InterfaceInfo.h"

#include "AutomationError.h"
#include "DispatchObject.h"

#include <algorithm>

namespace automation {

namespace {

std::vector<DispatchMember> dispatchMembersOf(const std::vector<MemberInfo>& members) {
    std::vector<DispatchMember> out;
    out.reserve(members.size());
    for (const auto& m : members) {
        const auto optional = std::count_if(m.parameters.begin(), m.parameters.end(),
                                            [](const Parameter& p) { return (p.flags & param::Optional) != 0; });
        out.push_back(
            {m.name, m.dispid, m.kinds, static_cast<int16_t>(m.parameters.size()), static_cast<int16_t>(optional)});
    }
    return out;
}

} // namespace

// members_ is declared before table_ and so is already filled when dispatchMembersOf reads it; the
// order of the two declarations must stay.
InterfaceInfo::InterfaceInfo(std::string interfaceName, std::vector<MemberInfo> members)
    : members_(std::move(members)), table_(std::move(interfaceName), dispatchMembersOf(members_)) {}

size_t InterfaceInfo::checkedSlot(int32_t dispid, InvokeKind kind, const std::vector<Variant>& args) const {
    const DispatchMember& m = table_.require(dispid, kind);
    if (kind == InvokeKind::PropertyPut)
        checkPutArguments(m, args);
    else
        checkArgumentCount(m, args);
    // require returns a reference to the table's own element, not a copy, so the address
    // difference is the slot.
    return static_cast<size_t>(&m - table_.members().data());
}

void InterfaceInfo::notSupported(size_t slot) const {
    throw AutomationError(err::ObjectDoesNotSupport, "Object doesn't support this property or method: " +
                                                         interfaceName() + "." + members_[slot].name);
}

} // namespace automation
