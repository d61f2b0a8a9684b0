#pragma once

#include "drawhost/interface/Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// A PDF file through Poppler's C++ interface: one sheet per page, named by the page
// labels when the file has labels of its own, else "Sheet1", "Sheet2", ...; sizes in
// points, with the page's rotation applied. Throws DrawingError for a missing,
// unreadable, corrupt or encrypted file and for one without pages.
std::unique_ptr<Drawing> openPdfDrawing(const std::string& path);

} // namespace drawhost
