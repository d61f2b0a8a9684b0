#pragma once

#include "platform/automation/DispatchObject.h"

namespace drawhost {

// The built-in host's main frame. It has no window of its own (handle 0); whether
// input is enabled is kept, for a host window to follow and for tests to see.
class BuiltInFrame final : public automation::DispatchObject {
public:
    int32_t GetHWnd() const { return 0; }
    void EnableWindow(bool enable) { enabled_ = enable; }
    bool enabled() const { return enabled_; }

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    bool enabled_ = true;
};

} // namespace drawhost
