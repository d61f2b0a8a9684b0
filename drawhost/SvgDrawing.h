#pragma once

#include "drawhost/interface/Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// An SVG file through librsvg, drawn with cairo: one sheet "Sheet1" whose size is the
// document's width and height in their own units (px when they are relative or only a
// viewBox gives the size). Throws DrawingError for a file librsvg can't load or one
// without a size.
std::unique_ptr<Drawing> openSvgDrawing(const std::string& path);

} // namespace drawhost
