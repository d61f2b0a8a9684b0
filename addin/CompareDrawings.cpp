// The automated comparison: a viewer window of its own runs the compare command on the
// caller's two drawings, saves the result set under the caller's base name and is
// unloaded again.

#include "Application.h"

#include "ViewerWindows.h"

#include "host/modResources.h"
#include "platform/automation/DifferenceList.h"
#include "platform/controls/HasScreen.h"
#include "platform/system/ErrorGuard.h"
#include "viewer/frmPixViewer.h"

#include <QString>

namespace host::addin {

namespace {

int64_t entriesOf(const automation::Variant& list) {
    if (list.type() != automation::VarType::Array || !list.array())
        return 0;
    if (const auto* entries = dynamic_cast<const automation::DifferenceList*>(list.array().get()))
        return static_cast<int64_t>(entries->size());
    return 0;
}

// What the window did, read before its unload releases the bitmaps.
ComparisonOutcome outcomeOf(const viewer::frmPixViewer& window) {
    ComparisonOutcome out;
    out.messageId = window.outcome.messageId;
    out.compared = window.outcome.compared;
    out.failureReason = window.outcome.failureReason;
    out.saveFailureReason = window.outcome.saveFailureReason;
    out.filesWritten = window.outcome.filesWritten;
    if (out.compared && window.bmpCompare) {
        out.width = window.bmpCompare->Width();
        out.height = window.bmpCompare->Height();
        out.additions = entriesOf(window.CompareArrayNew);
        out.removals = entriesOf(window.CompareArrayBL);
    }
    out.status = comparisonStatus(out.compared, out.messageId, out.filesWritten.size());
    return out;
}

// The window is unloaded on every way out, an error included, so that no window of a
// finished call is left behind.
class UnloadAtEnd {
public:
    explicit UnloadAtEnd(std::shared_ptr<viewer::frmPixViewer> window) : window_(std::move(window)) {}
    ~UnloadAtEnd() {
        try {
            window_->Unload();
        } catch (...) {
            // A destructor throws nothing, and a failed unload must not hide the call's
            // own outcome: it is logged.
            sys::logCaught();
        }
    }
    UnloadAtEnd(const UnloadAtEnd&) = delete;
    UnloadAtEnd& operator=(const UnloadAtEnd&) = delete;
    UnloadAtEnd(UnloadAtEnd&&) = delete;
    UnloadAtEnd& operator=(UnloadAtEnd&&) = delete;

private:
    std::shared_ptr<viewer::frmPixViewer> window_;
};

} // namespace

ComparisonOutcome Application::runComparison(const ComparisonRequest& request,
                                             const std::function<void()>& beforeSave) {
    // Held here for the whole call: the unload's handler lets go of frmMyPixViewer_.
    const std::shared_ptr<viewer::frmPixViewer> window = ViewerWindows::open();
    adoptWindow(window);
    ComparisonOutcome out;
    {
        UnloadAtEnd unload(window);
        LoadStrings(); // a failure shows whatever texts are in memory
        window->InitStrings();
        // The hidden boxes: a path given here wins over the visible ones, which stay empty.
        window->txtDraw1Text->SetText(QString::fromStdString(request.Filename1));
        window->txtDraw2Text->SetText(QString::fromStdString(request.Filename2));
        window->ResolutionOverride = request.resolution;
        window->Headless = request.headless.value_or(!controls::HasScreen());
        window->Show();
        int32_t options = request.Options;
        std::string results = request.Results;
        if (beforeSave) {
            // remoteCompareDrawings' two steps, with the caller's hook between them.
            window->RunCompare(static_cast<int16_t>((options & 1) != 0 ? 1 : 0));
            beforeSave();
            window->SaveResults(results);
        } else {
            window->remoteCompareDrawings(options, results);
        }
        out = outcomeOf(*window);
    }
    forgetWindow();
    return out;
}

} // namespace host::addin
