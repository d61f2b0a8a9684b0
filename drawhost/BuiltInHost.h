#pragma once

#include "BuiltInDocument.h"
#include "BuiltInFrame.h"
#include "platform/automation/DispatchObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drawhost {

// A menu item an add-in asked for, as it asked.
struct MenuItem {
    int32_t docType = 0;
    int32_t cookie = 0;
    std::string text;
    int32_t position = 0;
    std::string callback;
    std::string enableMethod;
    std::string hint;
};

// The drawing host Tavrello starts when no CAD application is connected, registered
// as "Corvane.Application". Documents are opened drawing files (PDF, SVG, DXF, raster
// pictures); it answers the rest of the application interface as a host that needs no
// watchdog: revision "30.1", preference 5009 = 0, its own process id, the user's
// language, no window of its own. Reached late-bound, by member name.
class BuiltInHost final : public automation::DispatchObject {
public:
    static constexpr const char* kRevision = "30.1";

    BuiltInHost();

    std::string RevisionNumber() const { return kRevision; }
    bool SetAddinCallbackInfo(int32_t moduleInstance, const std::shared_ptr<automation::DispatchObject>& addin,
                              int32_t cookie);
    bool AddMenuItem(MenuItem item);
    bool RemoveMenuItem(int32_t docType, const std::string& text, const std::string& callback);
    automation::Variant GetUserPreference(int32_t preference) const;
    int32_t GetProcessID() const;
    std::shared_ptr<BuiltInDocument> ActiveDoc() const { return active_.lock(); }
    const std::shared_ptr<BuiltInFrame>& Frame() const { return frame_; }
    bool Visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    std::string GetCurrentLanguage() const;
    // The open document whose title (file name) is exactly `fileName`, or none.
    std::shared_ptr<BuiltInDocument> ActivateDoc2(const std::string& fileName, int32_t& errors);
    // Opens `path` (a document already open under that exact path is returned as it
    // is); none with `errors` set and LastErrorText telling why when it can't.
    std::shared_ptr<BuiltInDocument> OpenDoc6(const std::string& path, int32_t& errors, int32_t& warnings);
    bool CloseDoc(const std::string& title);
    void ExitApp();
    std::string GetOpenFileName(const std::string& title, const std::string& initialFile, const std::string& filter,
                                std::string& displayName);
    const std::string& LastErrorText() const { return lastError_; }

    // For tests and a host window.
    const std::vector<MenuItem>& menuItems() const { return menuItems_; }
    const std::vector<std::shared_ptr<BuiltInDocument>>& documents() const { return documents_; }
    bool exited() const { return exited_; }

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    std::vector<std::shared_ptr<BuiltInDocument>> documents_;
    std::weak_ptr<BuiltInDocument> active_;
    std::shared_ptr<BuiltInFrame> frame_;
    std::vector<MenuItem> menuItems_;
    std::weak_ptr<automation::DispatchObject> addin_; // the add-in holds the host, not back
    int32_t cookie_ = 0;
    bool visible_ = false;
    bool exited_ = false;
    std::string lastError_;
};

// The language name for a locale text such as "de_DE.UTF-8": "german", "japanese",
// "chinese" (Taiwan, Hong Kong), "chinese-simplified", "korean", ...; "english" when
// the language is not one of those.
std::string languageForLocale(const std::string& locale);

// How GetOpenFileName asks the user for a file: the title, a file to start from and the
// filter ("description|pattern|..."); the chosen path, or "" when cancelled.
using OpenFileDialog =
    std::function<std::string(const std::string& title, const std::string& initialFile, const std::string& filter)>;

// The programs with windows set this to their dialog service (OpenFileThroughDialogs.h);
// without one the dialog counts as cancelled, as a headless one is, so that the
// commands without windows need no widget toolkit.
void setOpenFileDialog(OpenFileDialog dialog);

// Puts the built-in host under "Corvane.Application" into the class registry.
void registerBuiltInHost();

} // namespace drawhost
