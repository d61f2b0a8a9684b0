/*
 * Wraps the built-in drawing host in forwarding layers that write progress lines to a stream. The
 * registered factory builds the chain from BuiltInHost through LateBoundHost and ProgressHost to
 * the NativeHostObject it returns. ProgressHost passes calls on and wraps the documents that
 * ActiveDoc, ActivateDoc2 and OpenDoc6 return, so that rendering through them reaches
 * ProgressDocument. There SaveBMP picks its words from the ending of the path and from whether
 * ForceRebuild was called earlier on the same wrapper. The stream is borrowed from the caller of
 * registerProgressHost and has to stay open as long as a host made here can render.
 */
#include "ProgressHost.h"

#include "drawhost/BuiltInHost.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/LateBoundHost.h"
#include "platform/automation/ClassRegistry.h"

#include <memory>
#include <string>

namespace app {

namespace {

// The size test has to come first: the sizes are unsigned, so with 3 characters against a suffix
// of 5 the subtraction would wrap and compare would throw std::out_of_range. An empty suffix
// matches every string.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A document that passes every call on and reports its rendering: the comparison
// renders drawing 1 into Compare.base.bmp and drawing 2 into Compare.current.bmp.
class ProgressDocument final : public host::HostDocument {
public:
    // `inner` must not be null, since the forwarding calls use it without a test;
    // ProgressHost::wrap sees to that.
    ProgressDocument(std::shared_ptr<host::HostDocument> inner, FILE* out) : inner_(std::move(inner)), out_(out) {}

    std::string GetPathName() override { return inner_->GetPathName(); }
    bool ForceRebuild() override {
        // Set before the call and whatever its result, so a failed rebuild also changes the
        // wording of a later SaveBMP.
        rebuilt_ = true;
        return inner_->ForceRebuild();
    }
    std::string GetTitle() override { return inner_->GetTitle(); }
    std::shared_ptr<host::HostSheet> GetCurrentSheet() override { return inner_->GetCurrentSheet(); }
    bool ActivateSheet(const std::string& name) override { return inner_->ActivateSheet(name); }
    bool SelectByID(const std::string& name, const std::string& type, double x, double y, double z) override {
        return inner_->SelectByID(name, type, x, y, z);
    }
    void ViewZoomToSelection() override { inner_->ViewZoomToSelection(); }
    void GraphicsRedraw2() override { inner_->GraphicsRedraw2(); }
    bool SaveBMP(const std::string& path, int32_t width, int32_t height) override {
        const bool second = endsWith(path, host::kCurrentFileName);
        // The file name is tested before the flag, so the first picture is "drawing 1" even after
        // a rebuild. A path ending in Compare.current.bmp gives "drawing 2" on a fresh wrapper and
        // "drawing 1 again after a rebuild" once ForceRebuild has been called on it.
        const char* what = !second ? "drawing 1" : rebuilt_ ? "drawing 1 again after a rebuild" : "drawing 2";
        std::fprintf(out_, "rendering %s (%s) at %d x %d ...\n", what, inner_->GetTitle().c_str(), width, height);
        const bool ok = inner_->SaveBMP(path, width, height);
        // The comparison needs both pictures, so the line waits for the second one and is left out
        // when saving it failed.
        if (ok && second)
            std::fprintf(out_, "comparing ...\n");
        std::fflush(out_);
        return ok;
    }
    int32_t GetBlockingState() override { return inner_->GetBlockingState(); }
    int32_t GetType() override { return inner_->GetType(); }
    std::shared_ptr<automation::DispatchObject> GetActiveSketch2() override { return inner_->GetActiveSketch2(); }

private:
    std::shared_ptr<host::HostDocument> inner_;
    FILE* out_;
    // Goes from false to true once and is not reset; it belongs to this wrapper, not to the
    // document behind it.
    bool rebuilt_ = false;
};

class ProgressHost final : public host::HostApplication {
public:
    ProgressHost(std::shared_ptr<host::HostApplication> inner, FILE* out) : inner_(std::move(inner)), out_(out) {}

    std::string RevisionNumber() override { return inner_->RevisionNumber(); }
    bool SetAddinCallbackInfo(int32_t moduleInstance, std::shared_ptr<automation::DispatchObject> addin,
                              int32_t cookie) override {
        return inner_->SetAddinCallbackInfo(moduleInstance, std::move(addin), cookie);
    }
    bool AddMenuItem(int32_t docType, int32_t cookie, const std::string& item, int32_t position,
                     const std::string& callback, const std::string& enableMethod, const std::string& hint) override {
        return inner_->AddMenuItem(docType, cookie, item, position, callback, enableMethod, hint);
    }
    bool RemoveMenuItem(int32_t docType, const std::string& item, const std::string& callback) override {
        return inner_->RemoveMenuItem(docType, item, callback);
    }
    automation::Variant GetUserPreference(int32_t preference, const automation::Variant& value) override {
        return inner_->GetUserPreference(preference, value);
    }
    int32_t GetProcessID() override { return inner_->GetProcessID(); }
    std::shared_ptr<host::HostDocument> ActiveDoc() override { return wrap(inner_->ActiveDoc()); }
    std::shared_ptr<host::HostFrame> Frame() override { return inner_->Frame(); }
    void setVisible(bool visible) override { inner_->setVisible(visible); }
    std::string GetCurrentLanguage() override { return inner_->GetCurrentLanguage(); }
    std::shared_ptr<host::HostDocument> ActivateDoc2(const std::string& fileName, int32_t option,
                                                     int32_t& errors) override {
        return wrap(inner_->ActivateDoc2(fileName, option, errors));
    }
    std::shared_ptr<host::HostDocument> OpenDoc6(const std::string& path, int32_t type, int32_t options,
                                                 const std::string& configuration, int32_t& errors,
                                                 int32_t& warnings) override {
        return wrap(inner_->OpenDoc6(path, type, options, configuration, errors, warnings));
    }
    // Documents come back to the host by title or file name, not as objects, so no method here has
    // to unwrap a ProgressDocument.
    bool CloseDoc(const std::string& title) override { return inner_->CloseDoc(title); }
    void ExitApp() override { inner_->ExitApp(); }
    std::string GetOpenFileName(const std::string& title, const std::string& initialFile, const std::string& filter,
                                int32_t& options, std::string& configuration, std::string& displayName) override {
        return inner_->GetOpenFileName(title, initialFile, filter, options, configuration, displayName);
    }
    std::string LastErrorText() override { return inner_->LastErrorText(); }

private:
    // Null stays null, so callers can still test for a document that did not open. Each call makes
    // a new wrapper: two requests for one document give two pointers that differ and two separate
    // rebuilt_ flags, so wrappers must not be compared to tell documents apart.
    std::shared_ptr<host::HostDocument> wrap(std::shared_ptr<host::HostDocument> doc) {
        if (!doc)
            return nullptr;
        return std::make_shared<ProgressDocument>(std::move(doc), out_);
    }

    std::shared_ptr<host::HostApplication> inner_;
    // Not owned: written to and flushed, but not closed here.
    FILE* out_;
};

} // namespace

void registerProgressHost(FILE* out) {
    // The factory keeps a copy of the pointer `out` and builds a fresh chain of hosts each time it
    // runs.
    automation::ClassRegistry::instance().registerClass(host::kHostProgId, [out] {
        auto builtIn = std::make_shared<host::LateBoundHost>(std::make_shared<drawhost::BuiltInHost>());
        return std::make_shared<host::NativeHostObject>(std::make_shared<ProgressHost>(builtIn, out));
    });
}

} // namespace app
