#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Pixels in the engine's layout: bottom-up scan lines, unpadded, `channels` bytes a
// pixel (3: B, G, R; 4: B, G, R, unused).
struct BottomUpPixels {
    const uint8_t* bits;
    int32_t width;
    int32_t height;
    int channels;
};

// Writes a 24-bit uncompressed bottom-up BMP: 14-byte file header, 40-byte info
// header, pixels at offset 54, rows padded to 4 bytes. Every pixel keeps its 24-bit
// colour exactly; a fourth byte is dropped. Written through AtomicFile, so a failure
// leaves no partial file; errors as AtomicFile's, and 6 for an image too large for
// the format's 32-bit sizes.
void WriteBmpFile(const std::string& path, const BottomUpPixels& image);

} // namespace engine
