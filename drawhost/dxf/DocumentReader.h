#pragma once

#include "drawhost/dxf/Document.h"

#include <string>
#include <string_view>

namespace drawhost::dxf {

// Reads ASCII DXF text into a Document. `fileName` only names the file in errors.
// Throws DrawingError with the line number of the fault.
Document readDocument(std::string_view text, const std::string& fileName);

} // namespace drawhost::dxf
