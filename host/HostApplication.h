#pragma once

// What Tavrello asks of the drawing host (the CAD application "Corvane.Application"):
// one abstract interface, so that the built-in drawing host, an external host process
// reached over the bus and the tests' scripted host can all answer. Every call that
// fails throws; callers decide what a failure means. "None" is an empty pointer.

#include "HostDocument.h"
#include "HostFrame.h"
#include "HostSheet.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace automation {
class DispatchObject;
}

namespace host {

class HostApplication {
public:
    virtual ~HostApplication() = default;

    // --- the early-bound application interface
    virtual std::string RevisionNumber() = 0;
    // Registers the add-in's callbacks: this program's module instance handle, the
    // add-in object whose methods the menu items call by name, and the cookie.
    virtual bool SetAddinCallbackInfo(int32_t moduleInstance, std::shared_ptr<automation::DispatchObject> addin,
                                      int32_t cookie) = 0;
    // `docType` 0 to 3; `callback` is called when the item is chosen, `enableMethod`
    // to ask whether it is enabled (1) or not (0).
    virtual bool AddMenuItem(int32_t docType, int32_t cookie, const std::string& item, int32_t position,
                             const std::string& callback, const std::string& enableMethod, const std::string& hint) = 0;
    virtual bool RemoveMenuItem(int32_t docType, const std::string& item, const std::string& callback) = 0;
    // Preference 5009 tells whether the add-in should watch the host's process; the
    // caller compares the value with 1.
    virtual automation::Variant GetUserPreference(int32_t preference, const automation::Variant& value) = 0;
    virtual int32_t GetProcessID() = 0;
    virtual std::shared_ptr<HostDocument> ActiveDoc() = 0;
    virtual std::shared_ptr<HostFrame> Frame() = 0;
    virtual void setVisible(bool visible) = 0;

    // --- called by name
    // A language name, used as a folder name ("english", "german", ...).
    virtual std::string GetCurrentLanguage() = 0;
    // The open document whose file name (no folder) is `fileName`, or none.
    virtual std::shared_ptr<HostDocument> ActivateDoc2(const std::string& fileName, int32_t option,
                                                       int32_t& errors) = 0;
    // Opens `path`; none with a non-zero `errors` when it can't.
    virtual std::shared_ptr<HostDocument> OpenDoc6(const std::string& path, int32_t type, int32_t options,
                                                   const std::string& configuration, int32_t& errors,
                                                   int32_t& warnings) = 0;
    virtual bool CloseDoc(const std::string& title) = 0;
    virtual void ExitApp() = 0;
    // The chosen full path, empty when cancelled; `displayName` gets a name to show.
    virtual std::string GetOpenFileName(const std::string& title, const std::string& initialFile,
                                        const std::string& filter, int32_t& options, std::string& configuration,
                                        std::string& displayName) = 0;

    // --- our own: why the last OpenDoc6 failed, for messages and the command line;
    // empty when it did not fail.
    virtual std::string LastErrorText() = 0;
};

} // namespace host
