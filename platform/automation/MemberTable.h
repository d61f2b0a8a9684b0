#pragma once

#include "InterfaceInfo.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace automation {

// One row of a class's MemberTable: the member as the interface declares it and the
// functions that carry out a late-bound call of it on an `Object`.
template <class Object> struct Member {
    // A method, or the read of a property; returns the result (Empty for none).
    using Call = Variant (*)(Object&, std::vector<Variant>& args);
    // The write of a property: its indexes, then the new value.
    using Put = void (*)(Object&, std::vector<Variant>& args);

    std::string name;
    int32_t dispid;
    uint8_t kinds; // InvokeKind bits
    std::vector<Parameter> parameters;
    ValueType type;
    Call call = nullptr; // none for a member that a Variant cannot carry (a record)
    Put put = nullptr;
};

// The members of a class, one row each, in slot order: its dispatch table, its
// invoke and its description for an export are all made from the rows, so adding a
// member is adding a row.
template <class Object> class MemberTable : public InterfaceInfo {
public:
    MemberTable(std::string interfaceName, std::initializer_list<Member<Object>> rows)
        : InterfaceInfo(std::move(interfaceName), infoOf(rows)) {
        handlers_.reserve(rows.size());
        for (const auto& row : rows)
            handlers_.push_back({row.call, row.put});
    }

    // A late-bound call: the argument counts are checked against the row first
    // (438, 449, 5), then the row's function runs with `args` in declared order.
    Variant invoke(Object& object, int32_t dispid, InvokeKind kind, std::vector<Variant>& args) const {
        const size_t slot = checkedSlot(dispid, kind, args);
        const Handlers& h = handlers_[slot];
        if (kind == InvokeKind::PropertyPut) {
            if (!h.put)
                notSupported(slot);
            h.put(object, args);
            return {};
        }
        if (!h.call)
            notSupported(slot);
        return h.call(object, args);
    }

private:
    struct Handlers {
        typename Member<Object>::Call call;
        typename Member<Object>::Put put;
    };

    static std::vector<MemberInfo> infoOf(std::initializer_list<Member<Object>> rows) {
        std::vector<MemberInfo> out;
        out.reserve(rows.size());
        for (const auto& row : rows)
            out.push_back({row.name, row.dispid, row.kinds, row.parameters, row.type});
        return out;
    }

    std::vector<Handlers> handlers_;
};

} // namespace automation
