#pragma once

// The formats whose readers bring large libraries (Poppler for PDF, librsvg for SVG,
// Qt's image readers for raster pictures) live in modules that are loaded when the
// first such file opens: a command binds only the reader of the file it draws, and
// binding those libraries is most of a short command's start-up.

#include "Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// The one function a format module exports, under kOpenDrawingSymbol: opens `path` as
// the module's format and hands the drawing to the caller. Throws DrawingError as the
// readers do.
using OpenDrawingFunction = Drawing* (*)(const std::string& path);
inline constexpr const char* kOpenDrawingSymbol = "tavrello_open_drawing";

// The folder the modules are loaded from: the installation's lib/tavrello (whatever its
// libdir), by the path fixed at configure time from the running program's folder and
// nothing else, so that no setting of the user's environment decides which code a
// drawing file runs.
std::string moduleFolder();

// Opens `path` through libtavrello_<module>.so, loaded at the first call and kept.
// Throws DrawingError (unsupported format, naming `formatName`) when the module is
// missing or can't be loaded, and whatever the reader throws.
std::unique_ptr<Drawing> openThroughModule(const std::string& module, const std::string& formatName,
                                           const std::string& path);

} // namespace drawhost

// Defines the entry of a format module from its `std::unique_ptr<Drawing> open(path)`.
#define TAVRELLO_FORMAT_MODULE(open)                                                                                   \
    extern "C" __attribute__((visibility("default"))) drawhost::Drawing* tavrello_open_drawing(                        \
        const std::string& path) {                                                                                     \
        return open(path).release();                                                                                   \
    }
