#pragma once

#include "Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// How a drawing is read: as it was saved, or rebuilt by the program whose document it
// is (FreeCAD computes the document again); formats that hold finished pictures read
// the file again either way.
enum class OpenMode { AsSaved, Rebuilt };

// Opens a drawing file by its extension (case does not matter): .pdf, .svg and the
// raster pictures Qt's readers take (.png, .jpg, .jpeg, .bmp, .gif, .tif, .tiff)
// through their modules, and the formats built into the program that registered
// themselves (.dxf, .fcstd). Throws DrawingError with a message naming the file and the
// reason: missing, not a regular file, unreadable, unsupported, or whatever the
// format's reader found wrong.
std::unique_ptr<Drawing> openDrawing(const std::string& path, OpenMode mode = OpenMode::AsSaved);

// The file patterns of the formats above, "*.pdf *.svg ...", for an open dialog.
std::string drawingFilePatterns();

// A format built into the program opens files of one extension (lower case, without
// the dot) with `open`. Formats register from their own side, by a DrawingFormat
// object at namespace scope, so that the host needs to know none of them; such an
// object's library is linked whole (see drawhost/CMakeLists.txt).
using DrawingOpener = std::unique_ptr<Drawing> (*)(const std::string& path, OpenMode mode);

struct DrawingFormat {
    DrawingFormat(const char* extension, const char* pattern, DrawingOpener open);
};

} // namespace drawhost
