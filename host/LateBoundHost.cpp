/*
 * Translates the host interfaces into calls by member name on automation objects. LateBoundHost
 * holds the application object; the documents, sheets and frame it hands out are wrapped in small
 * adapters, each holding a share of its own object. Arguments are packed into Variants in declared
 * order, and results are converted back to C++ types. By-reference arguments travel in a vector
 * that the calling method keeps and reads after the call. Members that a host may lack are looked
 * up in the dispatch table first, so that their absence gives an empty answer.
 */
#include "LateBoundHost.h"

#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace host {

using automation::DispatchObject;
using automation::InvokeKind;
using automation::Variant;

namespace {

// Takes the caller's own vector, so that what the host writes into by-reference slots is still
// there after the call. Methods that read values back need this overload and a named vector.
Variant call(DispatchObject& o, const char* name, std::vector<Variant>& args) {
    return o.invokeByName(name, InvokeKind::Method, args);
}

// For calls whose arguments are inputs only. Braced lists and the empty default bind here, and the
// vector is gone when the statement ends, with anything the host wrote into it.
Variant call(DispatchObject& o, const char* name, std::vector<Variant>&& args = {}) {
    return o.invokeByName(name, InvokeKind::Method, args);
}

Variant str(const std::string& s) {
    return Variant::fromString(s);
}
Variant i32(int32_t v) {
    return Variant::fromInt32(v);
}

// A result that is an object or none (empty, or an object variant holding nothing).
std::shared_ptr<DispatchObject> objectOrNone(const Variant& v) {
    // Both forms of none end as a null pointer, so callers need a single test before they wrap the
    // result in an adapter.
    if (v.isEmpty())
        return nullptr;
    return v.object();
}

// Built only around a non-null object, so GetName dereferences it without a test. The share it
// holds keeps the sheet object alive after the document adapter that returned it is gone.
class LateBoundSheet final : public HostSheet {
public:
    explicit LateBoundSheet(std::shared_ptr<DispatchObject> o) : o_(std::move(o)) {}
    std::string GetName() override { return call(*o_, "GetName").toString(); }

private:
    std::shared_ptr<DispatchObject> o_;
};

class LateBoundFrame final : public HostFrame {
public:
    explicit LateBoundFrame(std::shared_ptr<DispatchObject> o) : o_(std::move(o)) {}
    int32_t GetHWnd() override { return call(*o_, "GetHWnd").toInt32(); }
    void EnableWindow(bool enable) override { call(*o_, "EnableWindow", {Variant::fromBool(enable)}); }

private:
    std::shared_ptr<DispatchObject> o_;
};

// Made by documentOrNone, which never passes a null object. Nothing is caught here, so an error
// raised by a call passes to the caller.
class LateBoundDocument final : public HostDocument {
public:
    explicit LateBoundDocument(std::shared_ptr<DispatchObject> o) : o_(std::move(o)) {}

    std::string GetPathName() override { return call(*o_, "GetPathName").toString(); }
    bool ForceRebuild() override { return call(*o_, "ForceRebuild").toBool(); }
    std::string GetTitle() override { return call(*o_, "GetTitle").toString(); }
    std::shared_ptr<HostSheet> GetCurrentSheet() override {
        auto sheet = objectOrNone(call(*o_, "GetCurrentSheet"));
        return sheet ? std::make_shared<LateBoundSheet>(std::move(sheet)) : nullptr;
    }
    bool ActivateSheet(const std::string& name) override { return call(*o_, "ActivateSheet", {str(name)}).toBool(); }
    bool SelectByID(const std::string& name, const std::string& type, double x, double y, double z) override {
        return call(*o_, "SelectByID",
                    {str(name), str(type), Variant::fromDouble(x), Variant::fromDouble(y), Variant::fromDouble(z)})
            .toBool();
    }
    void ViewZoomToSelection() override { call(*o_, "ViewZoomToSelection"); }
    void GraphicsRedraw2() override { call(*o_, "GraphicsRedraw2"); }
    bool SaveBMP(const std::string& path, int32_t width, int32_t height) override {
        return call(*o_, "SaveBMP", {str(path), i32(width), i32(height)}).toBool();
    }
    int32_t GetBlockingState() override { return call(*o_, "GetBlockingState").toInt32(); }
    int32_t GetType() override { return call(*o_, "GetType").toInt32(); }
    std::shared_ptr<DispatchObject> GetActiveSketch2() override { return objectOrNone(call(*o_, "GetActiveSketch2")); }
    std::vector<SheetDescription> GetSheetList() override;
    std::shared_ptr<engine::clsBitmap> RenderBitmap(int32_t width, int32_t height) override;

private:
    std::shared_ptr<DispatchObject> o_;
};

// "3DSOLID 4, IMAGE 1" as counts by entity type.
std::map<std::string, int64_t> skippedFromText(const std::string& text) {
    // For "3DSOLID 4, IMAGE 1" the first separator is at 9, giving the part "3DSOLID 4" and the
    // count 4; the scan goes on at 11, takes "IMAGE 1" up to the end at 18, and stops with `at` at
    // 20. Empty text gives an empty map.
    std::map<std::string, int64_t> out;
    size_t at = 0;
    while (at < text.size()) {
        // No separator follows the last part: find then returns npos, which min cuts down to the
        // text's length.
        const size_t end = std::min(text.find(", ", at), text.size());
        const std::string part = text.substr(at, end - at);
        // Splitting at the last space keeps a type name that contains spaces whole. A part without
        // a space is passed over, and a type listed twice keeps its later count.
        const size_t space = part.rfind(' ');
        if (space != std::string::npos)
            out[part.substr(0, space)] = std::atoll(part.c_str() + space + 1);
        at = end + 2;
    }
    return out;
}

// GetSheetList answers with one row a sheet: name, width, height, units, whether the
// name is made up, whether the sheet is empty. A host of another make may not have
// this member of ours; then no list is known.
std::vector<SheetDescription> LateBoundDocument::GetSheetList() {
    if (!o_->dispatchTable().findByName("GetSheetList"))
        return {};
    const Variant v = call(*o_, "GetSheetList");
    // An answer that is not an array counts as no list, which leaves the caller with the current
    // sheet only.
    if (v.type() != automation::VarType::Array)
        return {};
    const auto& a = *v.array();
    std::vector<SheetDescription> out;
    // Rows and columns are counted from the array's own lower bounds, so arrays starting at 0 and
    // at 1 both work. An upper bound below the lower one gives an empty list.
    for (int32_t i = a.lowerBound(1); i <= a.upperBound(1); ++i) {
        const int32_t j = a.lowerBound(2);
        SheetDescription d;
        d.name = a.element(i, j).toString();
        d.width = a.element(i, j + 1).toDouble();
        d.height = a.element(i, j + 2).toDouble();
        d.units = a.element(i, j + 3).toString();
        d.nameMadeUp = a.element(i, j + 4).toBool();
        d.empty = a.element(i, j + 5).toBool();
        // The seventh column, the skipped entities, is optional: with a lower bound of 0 it is
        // read when the upper bound is at least 6. Without it `skipped` stays empty.
        if (a.upperBound(2) >= j + 6)
            d.skipped = skippedFromText(a.element(i, j + 6).toString());
        out.push_back(std::move(d));
    }
    return out;
}

// Only a host in this process can hand over a bitmap object of its own; a proxy of one
// elsewhere is not one.
std::shared_ptr<engine::clsBitmap> LateBoundDocument::RenderBitmap(int32_t width, int32_t height) {
    if (!o_->dispatchTable().findByName("RenderBitmap"))
        return nullptr;
    // The cast gives null both for no object and for an object of another class, so the caller has
    // one case in which to fall back to SaveBMP.
    return std::dynamic_pointer_cast<engine::clsBitmap>(
        objectOrNone(call(*o_, "RenderBitmap", {i32(width), i32(height)})));
}

// Each call makes a new adapter, even for a document that was returned before. Comparing the
// pointers therefore does not tell whether two results are the same document.
std::shared_ptr<HostDocument> documentOrNone(const Variant& v) {
    auto o = objectOrNone(v);
    return o ? std::make_shared<LateBoundDocument>(std::move(o)) : nullptr;
}

// A by-reference Long handed back in the argument list; a host that leaves it empty
// reported nothing, which is 0.
int32_t outLong(const Variant& v) {
    return v.isEmpty() ? 0 : v.toInt32();
}

} // namespace

LateBoundHost::LateBoundHost(std::shared_ptr<DispatchObject> object) : object_(std::move(object)) {
    // Tests the member, since the parameter has been moved from. The other methods rely on this
    // check and dereference object_ without one.
    if (!object_)
        throw automation::AutomationError(automation::err::ObjectNotSet, "Object variable not set: the host");
}

std::string LateBoundHost::RevisionNumber() {
    return call(*object_, "RevisionNumber").toString();
}

bool LateBoundHost::SetAddinCallbackInfo(int32_t moduleInstance, std::shared_ptr<DispatchObject> addin,
                                         int32_t cookie) {
    return call(*object_, "SetAddinCallbackInfo",
                {i32(moduleInstance), Variant::fromObject(std::move(addin)), i32(cookie)})
        .toBool();
}

bool LateBoundHost::AddMenuItem(int32_t docType, int32_t cookie, const std::string& item, int32_t position,
                                const std::string& callback, const std::string& enableMethod, const std::string& hint) {
    return call(*object_, "AddMenuItem",
                {i32(docType), i32(cookie), str(item), i32(position), str(callback), str(enableMethod), str(hint)})
        .toBool();
}

bool LateBoundHost::RemoveMenuItem(int32_t docType, const std::string& item, const std::string& callback) {
    return call(*object_, "RemoveMenuItem", {i32(docType), str(item), str(callback)}).toBool();
}

Variant LateBoundHost::GetUserPreference(int32_t preference, const Variant& value) {
    return call(*object_, "GetUserPreference", {i32(preference), value});
}

int32_t LateBoundHost::GetProcessID() {
    return call(*object_, "GetProcessID").toInt32();
}

std::shared_ptr<HostDocument> LateBoundHost::ActiveDoc() {
    return documentOrNone(call(*object_, "ActiveDoc"));
}

std::shared_ptr<HostFrame> LateBoundHost::Frame() {
    auto o = objectOrNone(call(*object_, "Frame"));
    return o ? std::make_shared<LateBoundFrame>(std::move(o)) : nullptr;
}

void LateBoundHost::setVisible(bool visible) {
    // Visible is a property, so it is set with PropertyPut and the new value as the only argument,
    // not through the method helper `call`.
    std::vector<Variant> args{Variant::fromBool(visible)};
    object_->invokeByName("Visible", InvokeKind::PropertyPut, args);
}

std::string LateBoundHost::GetCurrentLanguage() {
    return call(*object_, "GetCurrentLanguage").toString();
}

std::shared_ptr<HostDocument> LateBoundHost::ActivateDoc2(const std::string& fileName, int32_t option,
                                                          int32_t& errors) {
    // The incoming `errors` is sent along in slot 2, and the same slot is read back below. If the
    // call throws, the caller's variable keeps its old value.
    std::vector<Variant> args{str(fileName), i32(option), i32(errors)};
    Variant doc = call(*object_, "ActivateDoc2", args);
    errors = outLong(args[2]);
    return documentOrNone(doc);
}

std::shared_ptr<HostDocument> LateBoundHost::OpenDoc6(const std::string& path, int32_t type, int32_t options,
                                                      const std::string& configuration, int32_t& errors,
                                                      int32_t& warnings) {
    // The order fixes the slots read back afterwards: errors is 4 and warnings is 5. An argument
    // inserted before them would shift both.
    std::vector<Variant> args{str(path), i32(type), i32(options), str(configuration), i32(errors), i32(warnings)};
    Variant doc = call(*object_, "OpenDoc6", args);
    errors = outLong(args[4]);
    warnings = outLong(args[5]);
    // A failed opening that the host reports without throwing arrives here as an empty document,
    // with the cause in `errors`.
    return documentOrNone(doc);
}

bool LateBoundHost::CloseDoc(const std::string& title) {
    return call(*object_, "CloseDoc", {str(title)}).toBool();
}

void LateBoundHost::ExitApp() {
    call(*object_, "ExitApp");
}

std::string LateBoundHost::GetOpenFileName(const std::string& title, const std::string& initialFile,
                                           const std::string& filter, int32_t& options, std::string& configuration,
                                           std::string& displayName) {
    // Slots 3 to 5 are both input and output: options, configuration and display name go in with
    // the caller's values and are overwritten from the same slots after the call.
    std::vector<Variant> args{str(title),   str(initialFile),   str(filter),
                              i32(options), str(configuration), str(displayName)};
    Variant path = call(*object_, "GetOpenFileName", args);
    options = outLong(args[3]);
    // A slot the host left empty becomes an empty string, so the text passed in does not survive
    // as if it were an answer.
    configuration = args[4].isEmpty() ? std::string() : args[4].toString();
    displayName = args[5].isEmpty() ? std::string() : args[5].toString();
    // An empty result is turned into the empty path that stands for a cancelled choice.
    return path.isEmpty() ? std::string() : path.toString();
}

std::string LateBoundHost::LastErrorText() {
    // A host of another make may not have this member of ours; then there is no reason.
    if (!object_->dispatchTable().findByName("LastErrorText"))
        return {};
    return call(*object_, "LastErrorText").toString();
}

} // namespace host
