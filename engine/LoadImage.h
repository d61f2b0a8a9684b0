#pragma once

#include "platform/gdi/GdiTypes.h"

#include <string>

namespace engine {

// Loads a BMP file (24 or 32 bits, bottom-up or top-down, uncompressed) as a new GDI
// bitmap that the caller owns, as the platform's image loader does for a file; 0 for
// a file it can't read. The bitmap can be handed to clsBitmap::SetBitmap.
gdi::HBITMAP LoadImageA(const std::string& path);

} // namespace engine
