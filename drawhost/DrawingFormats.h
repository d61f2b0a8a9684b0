#pragma once

#include "Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// Opens a drawing file by its extension (case does not matter): .pdf, .svg, .dxf
// (when the DXF reader is built in), and the raster pictures Qt's readers take (.png,
// .jpg, .jpeg, .bmp, .gif, .tif, .tiff). Throws DrawingError with a message naming the
// file and the reason: missing, not a regular file, unreadable, unsupported, or
// whatever the format's reader found wrong.
std::unique_ptr<Drawing> openDrawing(const std::string& path);

// The file patterns of the formats above, "*.pdf *.svg ...", for an open dialog.
std::string drawingFilePatterns();

} // namespace drawhost
