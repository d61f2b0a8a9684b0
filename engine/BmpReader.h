#pragma once

#include "BitmapRecords.h"
#include "BmpHeaders.h"
#include "PixelBuffer.h"

#include <string>

namespace engine {

// A BMP file read into an unpadded pixel array, scan line 1 (the bottom row) first.
struct LoadedBmp {
    BITMAPINFOHEADER header; // the first 40 bytes of the file's info header, as the file has them
    int channels = 3;        // bytes per pixel in `pixels`
    int32_t width = 0;
    int32_t height = 0; // positive, also for a top-down file
    PixelBuffer pixels; // channels x width x height bytes
};

// Reads the file or throws AutomationError: 53 missing or not a regular file (a FIFO,
// a device: refused without waiting), 75 a folder or not readable, the errors of
// ParseBmpHeaders for its headers (321, 62, 9, 7), 62 shorter than its pixels, 7 out of
// memory. Honours bfOffBits and the file's row padding.
LoadedBmp ReadBmpFile(const std::string& path, BmpForms forms = BmpForms::Rendering);

} // namespace engine
