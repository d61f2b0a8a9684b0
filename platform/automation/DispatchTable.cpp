/*
 * Looks up the members of one automation interface by name or dispatch id, scanning a vector that
 * stays in slot order. A late-bound call goes through require, which also checks the kind of use
 * and turns a miss into an error; the other lookups report a miss as a null pointer or an empty
 * optional.
 */
#include "DispatchTable.h"

#include "AutomationError.h"

#include <algorithm>
#include <cctype>

namespace automation {

namespace {
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts keep tolower defined: a char above 127 may be negative, which tolower
               // does not accept.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

DispatchTable::DispatchTable(std::string interfaceName, std::initializer_list<DispatchMember> members)
    : interfaceName_(std::move(interfaceName)), members_(members) {}

DispatchTable::DispatchTable(std::string interfaceName, std::vector<DispatchMember> members)
    : interfaceName_(std::move(interfaceName)), members_(std::move(members)) {}

const DispatchMember* DispatchTable::findByName(std::string_view name) const {
    for (const auto& m : members_)
        if (equalsIgnoringCase(m.name, name))
            return &m;
    return nullptr;
}

const DispatchMember* DispatchTable::findById(int32_t dispid) const {
    for (const auto& m : members_)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

const DispatchMember& DispatchTable::require(int32_t dispid, InvokeKind kind) const {
    const DispatchMember* m = findById(dispid);
    // kinds is a bit set: a member with kinds 6 (Get and Put) passes for PropertyGet (2) and
    // PropertyPut (4) but not for Method (1).
    if (!m || !(m->kinds & uint8_t(kind)))
        throw AutomationError(err::ObjectDoesNotSupport, "Object doesn't support this property or method: " +
                                                             interfaceName_ + " member " + std::to_string(dispid));
    return *m;
}

std::optional<size_t> DispatchTable::slotOf(std::string_view name) const {
    const DispatchMember* m = findByName(name);
    if (!m)
        return std::nullopt;
    // findByName returns a pointer into members_, so its distance from the first element is the
    // slot.
    return static_cast<size_t>(m - members_.data());
}

} // namespace automation
