/*
 * Calls on the application, its documents, sheets and frames meet in ScriptedHost::record, which
 * appends their text to one list and may throw a scripted failure. Methods record before they act,
 * so a call that fails by script is still listed but changes nothing and sets no output argument.
 * A test first fills the script with addOpenDocument, addFile and failAt, then lets the code under
 * test run and compares `calls`. OpenDoc6 turns a scripted file into a new open document, and
 * CloseDoc and ExitApp take documents away again. Documents, sheets and frames keep a plain
 * reference to the host, so it must outlive them.
 */
#pragma once

// A drawing host for tests that answers from a script and records every call with its
// arguments, in order, as text: application calls as "OpenDoc6(/d/a.pdf,3,3,)",
// document calls prefixed by the document's title ("a.pdf.SaveBMP(/t/x.bmp,1000,750)").
// Register it under "Corvane.Application" with registerScriptedHost, or put it into
// host::HostApp as a connected host.

#include "host/HostApplication.h"
#include "host/HostObject.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The script of one document, held by value. Each document works on its own copy, so sheet changes
// in an open document never reach the entry that addFile stored.
struct ScriptedDrawing {
    std::string path;  // what GetPathName reports and what OpenDoc6 opens it by
    std::string title; // empty: the file name of `path`
    std::string sheet = "Sheet1";
    std::vector<uint8_t> bmp;             // what SaveBMP writes; empty: it writes nothing
    // Lets a test tell whether the picture was taken before or after the rebuild: with both
    // pictures set, SaveBMP writes `bmp` until ForceRebuild has succeeded and this one from then
    // on.
    std::vector<uint8_t> bmpAfterRebuild; // written after ForceRebuild when not empty
    std::vector<std::string> sheetList;   // what GetSheetList lists; empty: the host lists none
};

// A drawing with the default title and sheet.
inline ScriptedDrawing drawingAt(std::string path, std::vector<uint8_t> bmp, std::vector<uint8_t> afterRebuild = {}) {
    ScriptedDrawing d;
    d.path = std::move(path);
    d.bmp = std::move(bmp);
    d.bmpAfterRebuild = std::move(afterRebuild);
    return d;
}

// Declared ahead because the classes below refer to the host while the host's own inline methods
// create them. Their methods that call record are therefore defined after the host's body, where
// the type is complete.
class ScriptedHost;

// Holds the sheet name as it was when GetCurrentSheet made the object; a later ActivateSheet
// doesn't change a sheet already handed out.
class ScriptedSheet final : public host::HostSheet {
public:
    ScriptedSheet(ScriptedHost& host, std::string prefix, std::string name)
        : host_(host), prefix_(std::move(prefix)), name_(std::move(name)) {}
    std::string GetName() override;

private:
    ScriptedHost& host_;
    // Goes in front of the recorded text, trailing dot included: for a document titled "a.pdf" it
    // is "a.pdf.sheet.", which gives "a.pdf.sheet.GetName()".
    std::string prefix_;
    std::string name_;
};

class ScriptedDocument final : public host::HostDocument {
public:
    ScriptedDocument(ScriptedHost& host, ScriptedDrawing d) : host_(host), d_(std::move(d)) {
        // "/d/a.pdf" has its last slash at index 2, so the title starts at 3: "a.pdf". Without a
        // slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the title.
        if (d_.title.empty())
            d_.title = d_.path.substr(d_.path.rfind('/') + 1);
    }
    // Lets the host compare titles without going through GetTitle, which would add an entry to
    // `calls`.
    const ScriptedDrawing& drawing() const { return d_; }

    std::string GetPathName() override;
    bool ForceRebuild() override;
    std::string GetTitle() override;
    std::shared_ptr<host::HostSheet> GetCurrentSheet() override;
    bool ActivateSheet(const std::string& name) override;
    bool SelectByID(const std::string& name, const std::string& type, double x, double y, double z) override;
    void ViewZoomToSelection() override;
    void GraphicsRedraw2() override;
    bool SaveBMP(const std::string& path, int32_t width, int32_t height) override;
    int32_t GetBlockingState() override;
    int32_t GetType() override;
    std::shared_ptr<automation::DispatchObject> GetActiveSketch2() override;
    std::vector<host::SheetDescription> GetSheetList() override;

private:
    // Records `what` behind the document's title and throws when a scripted failure is due, so it
    // has to come before any change of state in the calling method.
    std::string call(const std::string& what);
    ScriptedHost& host_;
    ScriptedDrawing d_;
    // Belongs to this document object alone: a file opened again through OpenDoc6 starts as not
    // rebuilt.
    bool rebuilt_ = false;
};

// Keeps no state of its own. The enabled flag lives in the host, so it outlasts the frame object
// through which it was set.
class ScriptedFrame final : public host::HostFrame {
public:
    explicit ScriptedFrame(ScriptedHost& host) : host_(host) {}
    int32_t GetHWnd() override;
    void EnableWindow(bool enable) override;

private:
    ScriptedHost& host_;
};

class ScriptedHost final : public host::HostApplication, public std::enable_shared_from_this<ScriptedHost> {
public:
    // --- the script
    // A document that is open before the run (ActivateDoc2 finds it by its title).
    void addOpenDocument(ScriptedDrawing d) {
        // The new document goes to the end of the list, which makes it the one ActiveDoc returns
        // until another is added or opened.
        open_.push_back(std::make_shared<ScriptedDocument>(*this, std::move(d)));
    }
    // A file that OpenDoc6 opens (by the exact path).
    void addFile(ScriptedDrawing d) { files_[d.path] = std::move(d); }
    // The `occurrence`-th call whose text starts with `callPrefix` (e.g. "OpenDoc6",
    // "b.pdf.SaveBMP") raises AutomationError E_FAIL "scripted failure at ...".
    void failAt(std::string callPrefix, int occurrence = 1) {
        // Counting starts here: matching calls made before failAt don't count towards
        // `occurrence`.
        failures_.push_back({std::move(callPrefix), occurrence});
    }
    // The reason OpenDoc6 gives for files it has no script for.
    std::string openFailureText = "scripted: no such drawing";
    // Put into `errors` by OpenDoc6 for an unknown path, while openFailureText becomes what
    // LastErrorText returns.
    int32_t openFailureCode = 2;
    std::string revision = "30.1";
    automation::Variant preference5009 = automation::Variant::fromInt32(0);
    int32_t processId = 4242;

    // --- what happened
    std::vector<std::string> calls;
    bool visible = false;
    bool exited = false;
    bool frameEnabled = true;
    const std::vector<std::shared_ptr<ScriptedDocument>>& openDocuments() const { return open_; }

    // Records `text` and throws when the script says so.
    std::string record(std::string text) {
        // Listed before the failure check, so a test also finds the call that threw.
        calls.push_back(text);
        // Each matching entry counts down and fires once, at zero. With failAt("OpenDoc6", 2) the
        // first call takes 2 to 1, the second reaches 0 and throws, and the third goes to -1 and
        // passes. A throw ends the loop, so entries further down don't count that call.
        for (auto& f : failures_)
            if (text.rfind(f.prefix, 0) == 0 && --f.remaining == 0)
                throw automation::AutomationError(automation::err::E_FAIL, "scripted failure at " + text);
        return text;
    }

    // --- HostApplication
    std::string RevisionNumber() override {
        record("RevisionNumber()");
        return revision;
    }
    bool SetAddinCallbackInfo(int32_t module, std::shared_ptr<automation::DispatchObject>, int32_t cookie) override {
        record("SetAddinCallbackInfo(" + std::to_string(module) + ",addin," + std::to_string(cookie) + ")");
        return true;
    }
    bool AddMenuItem(int32_t docType, int32_t cookie, const std::string& item, int32_t position,
                     const std::string& callback, const std::string& enableMethod, const std::string& hint) override {
        record("AddMenuItem(" + std::to_string(docType) + "," + std::to_string(cookie) + "," + item + "," +
               std::to_string(position) + "," + callback + "," + enableMethod + "," + hint + ")");
        return true;
    }
    bool RemoveMenuItem(int32_t docType, const std::string& item, const std::string& callback) override {
        record("RemoveMenuItem(" + std::to_string(docType) + "," + item + "," + callback + ")");
        return true;
    }
    automation::Variant GetUserPreference(int32_t preference, const automation::Variant&) override {
        record("GetUserPreference(" + std::to_string(preference) + ")");
        // Only preference 5009 can be scripted; other numbers get an integer 0. The second
        // argument is neither used nor recorded.
        return preference == 5009 ? preference5009 : automation::Variant::fromInt32(0);
    }
    int32_t GetProcessID() override {
        record("GetProcessID()");
        return processId;
    }
    std::shared_ptr<host::HostDocument> ActiveDoc() override {
        record("ActiveDoc()");
        // The most recently added or opened document that is still open. ActivateDoc2 doesn't
        // reorder the list and so has no influence on this answer.
        return open_.empty() ? nullptr : open_.back();
    }
    std::shared_ptr<host::HostFrame> Frame() override {
        record("Frame()");
        return std::make_shared<ScriptedFrame>(*this);
    }
    void setVisible(bool v) override {
        record(std::string("Visible=") + (v ? "True" : "False"));
        visible = v;
    }
    std::string GetCurrentLanguage() override {
        record("GetCurrentLanguage()");
        return "english";
    }
    std::shared_ptr<host::HostDocument> ActivateDoc2(const std::string& fileName, int32_t option,
                                                     int32_t& errors) override {
        record("ActivateDoc2(" + fileName + "," + std::to_string(option) + ")");
        // Titles must match exactly; among documents with the same title the one opened first
        // wins. The text for LastErrorText stays as it was, whether or not a document is found.
        for (const auto& d : open_)
            if (d->drawing().title == fileName) {
                errors = 0;
                return d;
            }
        errors = 2;
        return nullptr;
    }
    std::shared_ptr<host::HostDocument> OpenDoc6(const std::string& path, int32_t type, int32_t options,
                                                 const std::string& configuration, int32_t& errors,
                                                 int32_t& warnings) override {
        record("OpenDoc6(" + path + "," + std::to_string(type) + "," + std::to_string(options) + "," + configuration +
               ")");
        warnings = 0;
        auto it = files_.find(path);
        if (it == files_.end()) {
            errors = openFailureCode;
            lastError_ = openFailureText;
            return nullptr;
        }
        errors = 0;
        lastError_.clear();
        // Opening the same path twice gives two independent documents with the same title, each
        // with its own copy of the script.
        auto doc = std::make_shared<ScriptedDocument>(*this, it->second);
        open_.push_back(doc);
        return doc;
    }
    bool CloseDoc(const std::string& title) override {
        record("CloseDoc(" + title + ")");
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if ((*it)->drawing().title == title) {
                // Removes just the first document with this title. A caller that still holds its
                // shared pointer can go on using the document, and its calls are still recorded.
                open_.erase(it);
                return true;
            }
        return false;
    }
    void ExitApp() override {
        record("ExitApp()");
        exited = true;
        open_.clear();
    }
    std::string GetOpenFileName(const std::string& title, const std::string& initialFile, const std::string& filter,
                                int32_t& options, std::string& configuration, std::string& displayName) override {
        record("GetOpenFileName(" + title + "," + initialFile + "," + filter + "," + std::to_string(options) + ")");
        configuration.clear();
        // "/d/a.pdf" gives "a.pdf", and an empty answer gives an empty name. `options` is recorded
        // as it came in and left unchanged.
        displayName = openFileAnswer.substr(openFileAnswer.rfind('/') + 1);
        return openFileAnswer;
    }
    std::string openFileAnswer; // what GetOpenFileName returns
    std::string LastErrorText() override {
        record("LastErrorText()");
        return lastError_;
    }

private:
    struct Failure {
        std::string prefix;
        // Matching calls left until this entry throws; zero or below once it has fired.
        int remaining;
    };
    std::vector<std::shared_ptr<ScriptedDocument>> open_;
    std::map<std::string, ScriptedDrawing> files_;
    std::vector<Failure> failures_;
    // Set by an OpenDoc6 that finds no script for its path and cleared by the next one that
    // succeeds.
    std::string lastError_;
};

inline std::string ScriptedSheet::GetName() {
    host_.record(prefix_ + "GetName()");
    return name_;
}

inline std::string ScriptedDocument::call(const std::string& what) {
    return host_.record(d_.title + "." + what);
}
inline std::string ScriptedDocument::GetPathName() {
    call("GetPathName()");
    return d_.path;
}
inline bool ScriptedDocument::ForceRebuild() {
    call("ForceRebuild()");
    // Reached only when the recorded call didn't throw, so a rebuild that fails by script leaves
    // SaveBMP writing the first picture.
    rebuilt_ = true;
    return true;
}
inline std::string ScriptedDocument::GetTitle() {
    call("GetTitle()");
    return d_.title;
}
inline std::shared_ptr<host::HostSheet> ScriptedDocument::GetCurrentSheet() {
    call("GetCurrentSheet()");
    return std::make_shared<ScriptedSheet>(host_, d_.title + ".sheet.", d_.sheet);
}
inline bool ScriptedDocument::ActivateSheet(const std::string& name) {
    call("ActivateSheet(" + name + ")");
    // The current sheet changes only to a name in the scripted list. For other names it stays, and
    // the call still reports success.
    for (const std::string& listed : d_.sheetList)
        if (listed == name)
            d_.sheet = name;
    return true;
}
inline std::vector<host::SheetDescription> ScriptedDocument::GetSheetList() {
    // Returns before recording: a drawing without a scripted list leaves no entry in `calls`, and
    // a failAt on its GetSheetList never fires.
    if (d_.sheetList.empty())
        return {};
    call("GetSheetList()");
    std::vector<host::SheetDescription> out;
    for (const std::string& name : d_.sheetList)
        out.push_back({name, 100, 75, "mm"});
    return out;
}
inline bool ScriptedDocument::SelectByID(const std::string& name, const std::string& type, double x, double y,
                                         double z) {
    // Coordinates are cut to whole numbers in the record, towards zero: 0.75 appears as 0 and -1.5
    // as -1.
    call("SelectByID(" + name + "," + type + "," + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
         std::to_string(int(z)) + ")");
    return true;
}
inline void ScriptedDocument::ViewZoomToSelection() {
    call("ViewZoomToSelection()");
}
inline void ScriptedDocument::GraphicsRedraw2() {
    call("GraphicsRedraw2()");
}
inline bool ScriptedDocument::SaveBMP(const std::string& path, int32_t width, int32_t height) {
    call("SaveBMP(" + path + "," + std::to_string(width) + "," + std::to_string(height) + ")");
    // An empty bmpAfterRebuild falls back to `bmp`, so a drawing with one picture writes the same
    // bytes before and after a rebuild.
    const std::vector<uint8_t>& bytes = rebuilt_ && !d_.bmpAfterRebuild.empty() ? d_.bmpAfterRebuild : d_.bmp;
    if (!bytes.empty()) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            throw automation::AutomationError(automation::err::PathFileAccess, "cannot write " + path);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return true; // also when nothing was written: a host that claims success
}
inline int32_t ScriptedDocument::GetBlockingState() {
    call("GetBlockingState()");
    return 0;
}
inline int32_t ScriptedDocument::GetType() {
    call("GetType()");
    return 3;
}
inline std::shared_ptr<automation::DispatchObject> ScriptedDocument::GetActiveSketch2() {
    call("GetActiveSketch2()");
    return nullptr;
}

inline int32_t ScriptedFrame::GetHWnd() {
    host_.record("Frame.GetHWnd()");
    return 0x1234;
}
inline void ScriptedFrame::EnableWindow(bool enable) {
    host_.record(std::string("Frame.EnableWindow(") + (enable ? "True" : "False") + ")");
    host_.frameEnabled = enable;
}

// Registers `host` under "Corvane.Application"; every creation records "<created>".
inline void registerScriptedHost(const std::shared_ptr<ScriptedHost>& host) {
    // The factory holds a shared pointer, so the host lives at least as long as its registration.
    // Each creation wraps this same host in a new object, so all of them share one script and one
    // record. "<created>" is pushed directly, past record, so failAt can't make a creation fail.
    automation::ClassRegistry::instance().registerClass(host::kHostProgId, [host] {
        host->calls.push_back("<created>");
        return std::make_shared<host::NativeHostObject>(host);
    });
}

} // namespace testsupport
