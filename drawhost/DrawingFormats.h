#pragma once

#include "Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// How a drawing is read: as it was saved, or rebuilt by the program whose document it
// is (FreeCAD computes the document again); formats that hold finished pictures read
// the file again either way.
enum class OpenMode { AsSaved, Rebuilt };

// Opens a drawing file by its extension (case does not matter): .pdf, .svg, .dxf and
// .fcstd (when the DXF reader is built in), and the raster pictures Qt's readers take
// (.png, .jpg, .jpeg, .bmp, .gif, .tif, .tiff). Throws DrawingError with a message
// naming the file and the reason: missing, not a regular file, unreadable,
// unsupported, or whatever the format's reader found wrong.
std::unique_ptr<Drawing> openDrawing(const std::string& path, OpenMode mode = OpenMode::AsSaved);

// The file patterns of the formats above, "*.pdf *.svg ...", for an open dialog.
std::string drawingFilePatterns();

} // namespace drawhost
