#pragma once

#include "DispatchTable.h"
#include "Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// The type of a parameter, a property or a result as the interface declares it; an
// export to another process (the D-Bus server) gives each its own wire form.
enum class ValueType : uint8_t {
    None, // no result
    Bool,
    Byte,
    Int16,
    Int32,
    Double,
    String,
    Variant,        // any automation value
    Object,         // an object of this process (a clsBitmap), or Nothing
    DifferenceList, // the two-column list of DifferenceList.h
    PictureBox,     // a picture box; a caller in another process lends none, the callee takes one of its own
    Record,         // a record that a Variant cannot hold (BITMAPINFO): an export reads it itself
};

namespace param {
inline constexpr uint8_t In = 0;
inline constexpr uint8_t Optional = 1; // may be left out; optional parameters come last
inline constexpr uint8_t Returned = 2; // by reference, and the member may change it: the caller gets it back
} // namespace param

struct Parameter {
    std::string name;
    ValueType type;
    uint8_t flags = param::In;
};

// One member as the interface declares it. For a property, `parameters` are its
// indexes and `type` its value; a write takes the indexes and then the value.
struct MemberInfo {
    std::string name;
    int32_t dispid;
    uint8_t kinds; // InvokeKind bits
    std::vector<Parameter> parameters;
    ValueType type;
};

// An interface described member by member, in slot order: the dispatch table
// (names, ids, argument counts) is made from the description, so the two cannot
// disagree, and an export to another process reads the types from it.
class InterfaceInfo {
public:
    InterfaceInfo(std::string interfaceName, std::vector<MemberInfo> members);

    const std::string& interfaceName() const { return table_.interfaceName(); }
    const std::vector<MemberInfo>& members() const { return members_; }
    const DispatchTable& dispatchTable() const { return table_; }

protected:
    // The slot of the member that a call of (`dispid`, `kind`) with `args` reaches:
    // 438 when the interface has no such member or it cannot be used as `kind`, 449
    // or 5 when `args` does not fit it.
    size_t checkedSlot(int32_t dispid, InvokeKind kind, const std::vector<Variant>& args) const;
    // 438 for a member that cannot be reached late-bound (a record's reader).
    [[noreturn]] void notSupported(size_t slot) const;

private:
    std::vector<MemberInfo> members_;
    DispatchTable table_;
};

} // namespace automation
