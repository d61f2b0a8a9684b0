#pragma once

#include "Raster.h"

#include <string>

namespace drawhost {

// Writes the raster as a 24-bit uncompressed bottom-up BMP: the 14-byte file header,
// the 40-byte info header, the pixels at offset 54, each row padded to a multiple of
// four bytes. The file is written to a mkstemp file in the target's folder and renamed
// into place, so a failure never leaves a half-written picture under `path`; the old
// file, if any, stays until the new one is complete. Throws DrawingError (WriteFailed).
void writeBmp24(const std::string& path, const Raster& raster);

} // namespace drawhost
