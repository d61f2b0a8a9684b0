#pragma once

// DXF drawings for the built-in drawing host: model space and every paper-space layout
// as sheets, drawn with cairo.

#include "drawhost/interface/Drawing.h"

#include <memory>
#include <string>
#include <string_view>

namespace drawhost::dxf {

// Opens and reads the whole file; throws DrawingError (see DxfError.h) when it is not a
// DXF drawing this reader can draw.
std::unique_ptr<drawhost::Drawing> openDxfDrawing(const std::string& path);

// The same for DXF text in memory; `name` stands for the file in messages. Pictures of
// IMAGE entities are looked for next to `path` (Picture.h), or not at all without it.
std::unique_ptr<drawhost::Drawing> openDxfText(std::string_view text, const std::string& name);
std::unique_ptr<drawhost::Drawing> openDxfText(std::string_view text, const std::string& name, const std::string& path);

} // namespace drawhost::dxf
