#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// CBF, the converter's compressed bitmap (docs/cbf.md): a 24-byte header ("TCBF",
// version 1, 24 bits per pixel, width, height, compressed length, CRC-32 of the
// pixels) and one zlib stream of the pixels, bottom-up scan lines of width x 3 bytes
// B, G, R without padding, the layout of the engine's 24-bit array.
struct CbfImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // width x height x 3 bytes, scan line 1 first
};

// `pixels` in the layout above. Written through AtomicFile (its errors).
void WriteCbfFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);

// Throws AutomationError: 53 missing or not a regular file, 75 a folder or not
// readable, 321 not a CBF file (magic, version, depth, sizes, a damaged stream or a
// wrong checksum), 62 shorter than its header says, 7 too large for memory.
CbfImage ReadCbfFile(const std::string& path);

} // namespace engine
