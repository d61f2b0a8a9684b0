#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

enum class InvokeKind : uint8_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// The InvokeKind bits as the `kinds` of a table entry.
namespace member {
inline constexpr uint8_t Call = uint8_t(InvokeKind::Method);
inline constexpr uint8_t Get = uint8_t(InvokeKind::PropertyGet);
inline constexpr uint8_t Put = uint8_t(InvokeKind::PropertyPut);
} // namespace member

// One member of a dual interface: its name, dispatch id and what can be done with it.
// The table keeps the members in slot order, the order of the interface's vtable.
struct DispatchMember {
    std::string name;
    int32_t dispid;
    uint8_t kinds;      // InvokeKind bits
    int16_t parameters; // declared parameters (for a property: its indexes)
    int16_t optionalParameters;
};

class DispatchTable {
public:
    DispatchTable(std::string interfaceName, std::initializer_list<DispatchMember> members);
    // For tables known only at run time (an object of another process).
    DispatchTable(std::string interfaceName, std::vector<DispatchMember> members);

    const std::string& interfaceName() const { return interfaceName_; }
    const std::vector<DispatchMember>& members() const { return members_; }

    // Member names compare without regard to ASCII case, as automation names do.
    const DispatchMember* findByName(std::string_view name) const;
    const DispatchMember* findById(int32_t dispid) const;
    // The member with this dispatch id when it can be used as `kind`; error 438 otherwise.
    const DispatchMember& require(int32_t dispid, InvokeKind kind) const;
    std::optional<size_t> slotOf(std::string_view name) const;

private:
    std::string interfaceName_;
    std::vector<DispatchMember> members_;
};

} // namespace automation
