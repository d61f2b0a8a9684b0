#pragma once

#include "HostApplication.h"
#include "platform/automation/DispatchObject.h"

#include <memory>

namespace host {

// The host interface over an automation object, every call made by member name with
// the arguments in declared order and the by-reference ones read back from the
// argument list. This is how the built-in drawing host and an external host process
// are reached; member names are those of HostApplication, HostDocument, HostSheet and
// HostFrame, with "Visible" as a property and "Frame" / "ActiveDoc" as methods.
class LateBoundHost final : public HostApplication {
public:
    explicit LateBoundHost(std::shared_ptr<automation::DispatchObject> object);

    const std::shared_ptr<automation::DispatchObject>& object() const { return object_; }

    std::string RevisionNumber() override;
    bool SetAddinCallbackInfo(int32_t moduleInstance, std::shared_ptr<automation::DispatchObject> addin,
                              int32_t cookie) override;
    bool AddMenuItem(int32_t docType, int32_t cookie, const std::string& item, int32_t position,
                     const std::string& callback, const std::string& enableMethod, const std::string& hint) override;
    bool RemoveMenuItem(int32_t docType, const std::string& item, const std::string& callback) override;
    automation::Variant GetUserPreference(int32_t preference, const automation::Variant& value) override;
    int32_t GetProcessID() override;
    std::shared_ptr<HostDocument> ActiveDoc() override;
    std::shared_ptr<HostFrame> Frame() override;
    void setVisible(bool visible) override;
    std::string GetCurrentLanguage() override;
    std::shared_ptr<HostDocument> ActivateDoc2(const std::string& fileName, int32_t option, int32_t& errors) override;
    std::shared_ptr<HostDocument> OpenDoc6(const std::string& path, int32_t type, int32_t options,
                                           const std::string& configuration, int32_t& errors,
                                           int32_t& warnings) override;
    bool CloseDoc(const std::string& title) override;
    void ExitApp() override;
    std::string GetOpenFileName(const std::string& title, const std::string& initialFile, const std::string& filter,
                                int32_t& options, std::string& configuration, std::string& displayName) override;
    std::string LastErrorText() override;

private:
    std::shared_ptr<automation::DispatchObject> object_;
};

} // namespace host
