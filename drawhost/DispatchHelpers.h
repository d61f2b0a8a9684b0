/*
 * Lets an invoke method check a call once and then read its arguments by position. member() comes
 * first and throws on a bad id or count; the readers after it turn a left-out or empty argument
 * into a default instead of failing.
 */
#pragma once

// Small helpers shared by the built-in host's dispatch tables.

#include "platform/automation/AutomationError.h"
#include "platform/automation/DispatchObject.h"

#include <string>
#include <vector>

namespace drawhost::dispatch {

// Tables join these with |, as in Call | Get for a member reachable both as a method and as a
// property.
inline constexpr uint8_t Call = uint8_t(automation::InvokeKind::Method);
inline constexpr uint8_t Get = uint8_t(automation::InvokeKind::PropertyGet);
inline constexpr uint8_t Put = uint8_t(automation::InvokeKind::PropertyPut);

// Checks the argument count against the member of `dispid`; 438 for an unknown id.
inline const automation::DispatchMember& member(const automation::DispatchTable& table, int32_t dispid,
                                                const std::vector<automation::Variant>& args) {
    const automation::DispatchMember* m = table.findById(dispid);
    if (!m)
        throw automation::AutomationError(automation::err::ObjectDoesNotSupport,
                                          "Object doesn't support this property or method: " + table.interfaceName() +
                                              " dispatch id " + std::to_string(dispid));
    automation::checkArgumentCount(*m, args);
    return *m;
}

// Left out and empty both read as "", so a caller of this can't tell them from a text that really
// is empty.
inline std::string text(const std::vector<automation::Variant>& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toString() : std::string();
}

// The same rule with 0 as the default; the underscore is there because long is a keyword.
inline int32_t long_(const std::vector<automation::Variant>& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toInt32() : 0;
}

inline double number(const std::vector<automation::Variant>& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toDouble() : 0.0;
}

inline automation::Variant boolean(bool b) {
    return automation::Variant::fromBool(b);
}

} // namespace drawhost::dispatch
