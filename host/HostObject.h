#pragma once

#include "HostApplication.h"
#include "platform/automation/DispatchObject.h"

#include <memory>

namespace host {

// The program id under which the host is created when none is connected.
inline constexpr const char* kHostProgId = "Corvane.Application";

// An automation object that carries a host written in C++ against HostApplication
// (the tests' scripted host), so that it can be registered and created by program id
// like any other host and is then called early-bound, without a dispatch table.
class NativeHostObject final : public automation::DispatchObject {
public:
    explicit NativeHostObject(std::shared_ptr<HostApplication> app) : app_(std::move(app)) {}

    const std::shared_ptr<HostApplication>& application() const { return app_; }

    const automation::DispatchTable& dispatchTable() const override;
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    std::shared_ptr<HostApplication> app_;
};

// The host application interface of an automation object: the C++ host inside a
// NativeHostObject, else a late-bound adapter that calls the object's members by
// name (the built-in drawing host, or an external host's proxy). Error 91 for none.
std::shared_ptr<HostApplication> asHostApplication(std::shared_ptr<automation::DispatchObject> object);

// Creates "Corvane.Application" through the class registry and returns its host
// interface. Throws AutomationError (429 when nothing is registered).
std::shared_ptr<HostApplication> startHost();

} // namespace host
