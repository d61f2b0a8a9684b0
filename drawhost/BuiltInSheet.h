#pragma once

#include "platform/automation/DispatchObject.h"

#include <string>

namespace drawhost {

// A sheet as the host hands it out: a name, through "GetName".
class BuiltInSheet final : public automation::DispatchObject {
public:
    explicit BuiltInSheet(std::string name) : name_(std::move(name)) {}

    std::string GetName() const { return name_; }

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    std::string name_;
};

} // namespace drawhost
