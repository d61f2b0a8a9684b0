/*
 * Keeps the open drawings and answers automation calls about them. A call reaches invoke as a
 * dispatch id and a list of Variants, is checked against Table and becomes a typed method call;
 * results beyond the return value are written back into the same list. documents_ shares ownership
 * of the documents while active_ merely watches the current one, so a closed document isn't kept
 * alive by being active. A DrawingError while opening turns into an error code and a text in
 * lastError_. The open dialog is one function for the whole process, guarded by a mutex.
 */
#include "BuiltInHost.h"

#include "DispatchHelpers.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/DrawingFormats.h"
#include "engine/PrintableText.h"
#include "platform/automation/ClassRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace drawhost {

using automation::Variant;
using namespace dispatch;

BuiltInHost::BuiltInHost() : frame_(std::make_shared<BuiltInFrame>()) {}

bool BuiltInHost::SetAddinCallbackInfo(int32_t /*moduleInstance*/,
                                       const std::shared_ptr<automation::DispatchObject>& addin, int32_t cookie) {
    addin_ = addin;
    cookie_ = cookie;
    return true;
}

bool BuiltInHost::AddMenuItem(MenuItem item) {
    menuItems_.push_back(std::move(item));
    return true;
}

bool BuiltInHost::RemoveMenuItem(int32_t docType, const std::string& text, const std::string& callback) {
    // All three values must match, and the first match goes. AddMenuItem doesn't look for
    // duplicates, so an item added twice takes two calls to remove.
    const auto it = std::find_if(menuItems_.begin(), menuItems_.end(), [&](const MenuItem& m) {
        return m.docType == docType && m.text == text && m.callback == callback;
    });
    if (it == menuItems_.end())
        return false;
    menuItems_.erase(it);
    return true;
}

Variant BuiltInHost::GetUserPreference(int32_t /*preference*/) const {
    // 5009, whether the add-in should watch this process, is 0: the built-in host lives
    // inside Tavrello's own process. No other preference is kept.
    return Variant::fromInt32(0);
}

int32_t BuiltInHost::GetProcessID() const {
    return static_cast<int32_t>(::getpid());
}

// Cuts the encoding or modifier first, then the country: "de_DE.UTF-8" becomes "de_DE", then "de",
// which gives "german". Without a separator, find gives npos and substr keeps the whole text.
// Chinese alone needs the country: "zh_TW" is "chinese", a bare "zh" is "chinese-simplified".
std::string languageForLocale(const std::string& locale) {
    const std::string lang = locale.substr(0, locale.find_first_of(".@"));
    const std::string code = lang.substr(0, lang.find('_'));
    if (code == "zh")
        return lang == "zh_TW" || lang == "zh_HK" || lang == "zh_MO" ? "chinese" : "chinese-simplified";
    static const std::pair<const char*, const char*> kNames[] = {
        {"de", "german"},  {"fr", "french"},     {"es", "spanish"}, {"it", "italian"}, {"ja", "japanese"},
        {"ko", "korean"},  {"pt", "portuguese"}, {"ru", "russian"}, {"pl", "polish"},  {"cs", "czech"},
        {"tr", "turkish"}, {"sv", "swedish"},    {"nl", "dutch"},
    };
    for (const auto& [c, name] : kNames)
        if (code == c)
            return name;
    return "english";
}

std::string BuiltInHost::GetCurrentLanguage() const {
    // The first variable that is set and not empty decides, in the order POSIX gives them:
    // LC_ALL=C yields "english" even when LANG is de_DE.UTF-8.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v)
            return languageForLocale(v);
    return "english";
}

std::shared_ptr<BuiltInDocument> BuiltInHost::ActivateDoc2(const std::string& fileName, int32_t& errors) {
    // Searched in opening order: when files from two folders share a name, the one opened earlier
    // is found. A miss leaves the active document as it was.
    for (const auto& d : documents_)
        if (d->GetTitle() == fileName) {
            errors = 0;
            active_ = d;
            return d;
        }
    errors = errc::FileNotFound;
    return nullptr;
}

std::shared_ptr<BuiltInDocument> BuiltInHost::OpenDoc6(const std::string& path, int32_t& errors, int32_t& warnings) {
    warnings = 0;
    lastError_.clear();
    // Paths are compared as text, so "a.pdf" and "./a.pdf" open as two documents. A document found
    // here isn't read again; its ForceRebuild does that.
    for (const auto& d : documents_)
        if (d->GetPathName() == path) {
            errors = 0;
            active_ = d;
            return d;
        }
    try {
        // openDrawing throws before the list is touched, so a failed open leaves documents_ and
        // active_ unchanged.
        auto doc = std::make_shared<BuiltInDocument>(path, openDrawing(path));
        documents_.push_back(doc);
        active_ = doc;
        errors = 0;
        return doc;
    } catch (const DrawingError& e) {
        errors = e.code();
        lastError_ = engine::PrintableText(e.what());
    } catch (const std::bad_alloc&) {
        errors = errc::OutOfMemory;
        lastError_ = "not enough memory to open " + engine::PrintableText(path);
    }
    return nullptr;
}

bool BuiltInHost::CloseDoc(const std::string& title) {
    const auto it =
        std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d->GetTitle() == title; });
    if (it == documents_.end())
        return false;
    // Drops the host's share alone: whoever still holds the document can go on using it. If it was
    // active, no other open document takes its place.
    documents_.erase(it);
    return true;
}

// Lets go of documents and menu items without ending the process, which is Tavrello's own;
// exited() tells a host window that it was asked to.
void BuiltInHost::ExitApp() {
    documents_.clear();
    menuItems_.clear();
    visible_ = false;
    exited_ = true;
}

namespace {

std::mutex fileDialogMutex;
OpenFileDialog fileDialog;

// Returns a copy so that the dialog runs after the lock is released. Under the lock, an open
// dialog would block setOpenFileDialog on other threads until the user answered.
OpenFileDialog currentFileDialog() {
    std::lock_guard<std::mutex> lock(fileDialogMutex);
    return fileDialog;
}

} // namespace

void setOpenFileDialog(OpenFileDialog dialog) {
    std::lock_guard<std::mutex> lock(fileDialogMutex);
    fileDialog = std::move(dialog);
}

std::string BuiltInHost::GetOpenFileName(const std::string& title, const std::string& initialFile,
                                         const std::string& filter, std::string& displayName) {
    // The caller asks for the CAD application's own drawing files; this host's own
    // drawings are the formats it reads.
    std::string offered = filter;
    if (filter.find("*.corvanedrw") != std::string::npos) {
        std::string patterns = drawingFilePatterns();
        std::string pipePatterns = patterns;
        std::replace(pipePatterns.begin(), pipePatterns.end(), ' ', ';');
        // With the patterns "*.pdf *.svg" this gives "Drawings (*.pdf *.svg)|*.pdf;*.svg|All files
        // (*)|*". A filter without the CAD pattern is passed on as it came.
        offered = "Drawings (" + patterns + ")|" + pipePatterns + "|All files (*)|*";
    }
    const OpenFileDialog dialog = currentFileDialog();
    std::string path = dialog ? dialog(title, initialFile, offered) : std::string();
    const size_t slash = path.rfind('/');
    // The name after the last slash: "/d/a.pdf" gives "a.pdf", a path without a slash is its own
    // name, and a cancelled dialog gives empty text.
    displayName = path.empty() ? std::string() : slash == std::string::npos ? path : path.substr(slash + 1);
    return path;
}

namespace {
// A new member needs an id here, a row in Table and a case in invoke; with the case left out, a
// call would pass the checks and return an empty Variant.
enum : int32_t {
    idRevisionNumber = 1,
    idSetAddinCallbackInfo,
    idAddMenuItem,
    idRemoveMenuItem,
    idGetUserPreference,
    idGetProcessID,
    idActiveDoc,
    idFrame,
    idVisible,
    idGetCurrentLanguage,
    idActivateDoc2,
    idOpenDoc6,
    idCloseDoc,
    idExitApp,
    idGetOpenFileName,
    idLastErrorText,
};

std::shared_ptr<automation::DispatchObject> objectArgument(const std::vector<Variant>& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].object() : nullptr;
}
} // namespace

const automation::DispatchTable& BuiltInHost::Table() {
    static const automation::DispatchTable table("Application",
                                                 {
                                                     {"RevisionNumber", idRevisionNumber, Call, 0, 0},
                                                     {"SetAddinCallbackInfo", idSetAddinCallbackInfo, Call, 3, 0},
                                                     {"AddMenuItem", idAddMenuItem, Call, 7, 1},
                                                     {"RemoveMenuItem", idRemoveMenuItem, Call, 3, 0},
                                                     {"GetUserPreference", idGetUserPreference, Call, 2, 1},
                                                     {"GetProcessID", idGetProcessID, Call, 0, 0},
                                                     {"ActiveDoc", idActiveDoc, Call | Get, 0, 0},
                                                     {"Frame", idFrame, Call | Get, 0, 0},
                                                     {"Visible", idVisible, Get | Put, 0, 0},
                                                     {"GetCurrentLanguage", idGetCurrentLanguage, Call, 0, 0},
                                                     {"ActivateDoc2", idActivateDoc2, Call, 3, 0},
                                                     {"OpenDoc6", idOpenDoc6, Call, 6, 0},
                                                     {"CloseDoc", idCloseDoc, Call, 1, 0},
                                                     {"ExitApp", idExitApp, Call, 0, 0},
                                                     {"GetOpenFileName", idGetOpenFileName, Call, 6, 0},
                                                     {"LastErrorText", idLastErrorText, Call | Get, 0, 0},
                                                 });
    return table;
}

Variant BuiltInHost::invoke(int32_t dispid, automation::InvokeKind kind, std::vector<Variant>& args) {
    // Handled before member(), because Table lists Visible with no arguments and the value being
    // put would not fit that count.
    if (dispid == idVisible && kind == automation::InvokeKind::PropertyPut) {
        if (args.size() != 1)
            throw automation::AutomationError(automation::err::ArgumentNotOptional, "Visible takes one value");
        setVisible(args[0].toBool());
        return {};
    }
    // Throws on an unknown id or a wrong argument count, so the fixed positions written below,
    // such as args[5], are there.
    member(Table(), dispid, args);
    switch (dispid) {
    case idRevisionNumber:
        return Variant::fromString(RevisionNumber());
    case idSetAddinCallbackInfo:
        return boolean(SetAddinCallbackInfo(long_(args, 0), objectArgument(args, 1), long_(args, 2)));
    case idAddMenuItem:
        // The braces fill MenuItem in field order, so the arguments and the struct's fields must
        // keep the same order.
        return boolean(AddMenuItem({long_(args, 0), long_(args, 1), text(args, 2), long_(args, 3), text(args, 4),
                                    text(args, 5), text(args, 6)}));
    case idRemoveMenuItem:
        return boolean(RemoveMenuItem(long_(args, 0), text(args, 1), text(args, 2)));
    case idGetUserPreference:
        return GetUserPreference(long_(args, 0));
    case idGetProcessID:
        return Variant::fromInt32(GetProcessID());
    case idActiveDoc:
        return Variant::fromObject(ActiveDoc());
    case idFrame:
        return Variant::fromObject(Frame());
    case idVisible:
        return boolean(Visible());
    case idGetCurrentLanguage:
        return Variant::fromString(GetCurrentLanguage());
    case idActivateDoc2: {
        int32_t errors = 0;
        auto doc = ActivateDoc2(text(args, 0), errors);
        args[2] = Variant::fromInt32(errors);
        return Variant::fromObject(doc);
    }
    case idOpenDoc6: {
        int32_t errors = 0, warnings = 0;
        auto doc = OpenDoc6(text(args, 0), errors, warnings);
        // args is the caller's own list, so writing to it hands the two codes back. Positions 1 to
        // 3 are accepted but not read.
        args[4] = Variant::fromInt32(errors);
        args[5] = Variant::fromInt32(warnings);
        return Variant::fromObject(doc);
    }
    case idCloseDoc:
        return boolean(CloseDoc(text(args, 0)));
    case idExitApp:
        ExitApp();
        return {};
    case idGetOpenFileName: {
        std::string display;
        std::string path = GetOpenFileName(text(args, 0), text(args, 1), text(args, 2), display);
        args[4] = Variant::fromString("");
        args[5] = Variant::fromString(display);
        return Variant::fromString(path);
    }
    case idLastErrorText:
        return Variant::fromString(LastErrorText());
    }
    return {};
}

void registerBuiltInHost() {
    // Each run of this factory makes a separate host, with documents and menu items of its own.
    automation::ClassRegistry::instance().registerClass("Corvane.Application",
                                                        [] { return std::make_shared<BuiltInHost>(); });
}

} // namespace drawhost
