#include "modBrowseFolder.h"

#include "host/HostObject.h"
#include "host/HostState.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/LocalFileName.h"
#include "platform/ui/DialogService.h"

#include <QString>

#include <memory>

namespace viewer::modBrowseFolder {

namespace {

std::string runFileDialog(ui::DialogKind kind, const std::string& filter) {
    std::string chosen; // a dialog that fails chose nothing
    sys::guarded([&] {
        ui::DialogRequest request;
        request.filter = QString::fromStdString(filter);
        request.existingOnly = false;
        ui::DialogService& dialogs = ui::DialogService::instance();
        const QString path =
            kind == ui::DialogKind::SaveFile ? dialogs.getSaveFileName(request) : dialogs.getOpenFileName(request);
        chosen = sys::FileNameFromQString(path); // a name that is no UTF-8 stays the file's
    });
    return chosen;
}

} // namespace

std::string OpenFileDialog(const std::string& Filter, const std::string& /*DefaultExt*/,
                           const std::string& /*InitialDir*/, int32_t /*Flags*/, int32_t /*OwnerWindow*/) {
    return runFileDialog(ui::DialogKind::OpenFile, Filter);
}

std::string SaveFileDialog(const std::string& Filter, const std::string& /*DefaultExt*/,
                           const std::string& /*InitialDir*/, int32_t /*Flags*/, int32_t /*OwnerWindow*/) {
    return runFileDialog(ui::DialogKind::SaveFile, Filter);
}

int16_t BrowseDrawing(std::string& file, std::string& display, const std::string& title) {
    std::shared_ptr<host::HostApplication> app = host::HostApp;
    bool startedHere = false;
    try {
        if (!app) {
            app = host::startHost();
            startedHere = true;
            app->setVisible(true);
        }
        int32_t options = 0;
        std::string configuration;
        std::string displayName;
        const std::string path = app->GetOpenFileName(title, file, kDrawingFilter, options, configuration, displayName);
        if (startedHere) {
            startedHere = false;
            app->ExitApp();
        }
        if (path.empty() || displayName.empty())
            return 0;
        display = displayName;
        file = path;
        return 1;
    } catch (...) {
        // A question that fails was not answered, as a cancelled one; a host started
        // for it is not left running after an error either.
        sys::logCaught();
        if (startedHere && app)
            sys::guarded([&] { app->ExitApp(); });
        return 0;
    }
}

} // namespace viewer::modBrowseFolder
