#pragma once

#include "ComparisonOutcome.h"
#include "CorvaneAddin.h"

#include "host/HostApplication.h"
#include "platform/automation/DispatchObject.h"
#include "platform/automation/EventSource.h"
#include "platform/automation/Variant.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace viewer {
class frmPixViewer;
}

namespace host::addin {

// The program id under which the class is created.
inline constexpr const char* kApplicationProgId = "Tavrello.Application";
// The text of the host menu item, before string 39.
inline constexpr const char* kMenuItemPrefix = "Tavrello...@";

// The program's front door: the host creates it as its add-in and connects it, and
// automation clients create it to open the viewer or to run a whole comparison
// without a user. Its interface _Application keeps the members, dispatch ids and slot
// order of the type library; its source interface __Application raises evtTaskDone
// when the object's viewer window has closed.
class Application final : public automation::DispatchObject, public automation::EventSource, public CorvaneAddin {
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- _Application
    // Opens the viewer window, or shows and focuses the one already open.
    void StartCompare();
    // Opens a new viewer window; `obj` is kept until this object ends.
    void StartCompare2(automation::Variant& obj);
    void makeEvent();
    // 1 when the host's menu item is enabled, 0 when not.
    int32_t UpdateStartCompare();
    // Compares two drawings in a window of its own and writes the result set under
    // `Results`; `Options` bit 0 = detached. The result is described at
    // ComparisonOutcome::status.
    int32_t CompareDrawings(std::string& Filename1, std::string& Filename2, std::string& Results, int32_t& Options);

    // ---- CorvaneAddin
    bool ConnectToCorvane(std::shared_ptr<automation::DispatchObject> ThisCorvane, int32_t Cookie) override;
    bool DisconnectFromCorvane() override;

    // The routine behind CompareDrawings, for callers that want to know more than its
    // status. `beforeSave`, when given, is called between the comparison and the
    // writing of the result files (the command line's progress line).
    ComparisonOutcome runComparison(const ComparisonRequest& request, const std::function<void()>& beforeSave = {});

    // The viewer window this object handles; empty when none is open.
    const std::shared_ptr<viewer::frmPixViewer>& frmMyPixViewer() const { return frmMyPixViewer_; }

    // ---- automation
    static const automation::DispatchTable& Table();
    static const automation::DispatchTable& EventTable();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    const automation::DispatchTable& eventTable() const override { return EventTable(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    // Makes `window` the one this object handles; the window held before keeps running
    // but its unloading no longer reaches this object.
    void adoptWindow(std::shared_ptr<viewer::frmPixViewer> window);
    void forgetWindow();
    void unloadmyform();

    std::shared_ptr<viewer::frmPixViewer> frmMyPixViewer_;
    QMetaObject::Connection unloadConnection_;
    // Set at connect, emptied at disconnect. No host event is handled.
    std::shared_ptr<HostApplication> host_;
};

// The caller's object of the last StartCompare2, held until an Application object ends.
extern automation::Variant CallerObject;

// Puts "Tavrello.Application" into the class registry.
void registerApplicationClass();

} // namespace host::addin
