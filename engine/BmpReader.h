#pragma once

#include "BitmapRecords.h"
#include "PixelBuffer.h"

#include <string>

namespace engine {

// A 24-bit uncompressed bottom-up BMP file read into an unpadded pixel array.
struct LoadedBmp {
    BITMAPINFOHEADER header; // the first 40 bytes of the file's info header
    PixelBuffer pixels;      // 3 x width x height bytes, scan line 1 first
};

// Reads the file or throws AutomationError: 53 missing, 75 not readable, 321 not a
// 24-bit uncompressed BMP (signature, header size, offset, bit count, compression),
// 9 a width or height of 0 or less, 62 shorter than its pixels, 7 too large.
// Honours bfOffBits and the file's row padding.
LoadedBmp ReadBmpFile(const std::string& path);

} // namespace engine
