#pragma once

#include "drawhost/drawing/Raster.h"
#include "engine/BmpReader.h"

#include <string>

namespace drawhost {

// Writes the raster as a 24-bit uncompressed bottom-up BMP: the 14-byte file header,
// the 40-byte info header (engine/BmpHeaders.h, at 96 dpi), the pixels at offset 54,
// each row padded to a multiple of four bytes. The file is written through the
// engine's AtomicFile, so a failure never leaves a half-written picture under `path`;
// the old file, if any, stays until the new one is complete. Throws DrawingError:
// WriteFailed (the message as AtomicFile's), BadSize past the format's 4 GB.
void writeBmp24(const std::string& path, const Raster& raster);
// The same for a picture given row by row.
void writeBmp24(const std::string& path, const RowSource& rows);

// The picture as the engine holds the file writeBmp24 writes of it once SetBitmap2 has
// read it (B, G, R bytes, the bottom row first, no row padding, the file's info
// header), made without the file: each row is packed straight into its scan line, in
// bands on several threads. Throws DrawingError (OutOfMemory, BadSize).
engine::LoadedBmp bottomUpPicture(const RowSource& rows);
engine::LoadedBmp bottomUpPicture(const Raster& raster);

// BGRX pixels (0xXXRRGGBB) to B, G, R bytes; writes exactly 3 x count bytes. Public for
// the tests' comparison with the plain form.
void packBgr(const uint32_t* src, int32_t count, uint8_t* dst);

} // namespace drawhost
