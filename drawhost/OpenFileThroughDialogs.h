#pragma once

// Header only, for the programs with windows (and their tests): it brings in the dialog
// service, which the built-in host itself does without.

#include "drawhost/BuiltInHost.h"
#include "platform/ui/DialogService.h"

namespace drawhost {

// The built-in host's open dialog becomes the dialog service's: scriptable, headless
// when told so, and a real Qt dialog otherwise.
inline void useDialogServiceForOpenFile() {
    setOpenFileDialog([](const std::string& title, const std::string& initialFile, const std::string& filter) {
        ui::DialogRequest request;
        request.kind = ui::DialogKind::OpenFile;
        request.title = QString::fromStdString(title);
        request.initialPath = QString::fromStdString(initialFile);
        request.filter = QString::fromStdString(filter);
        return ui::DialogService::instance().getOpenFileName(request).toStdString();
    });
}

} // namespace drawhost
