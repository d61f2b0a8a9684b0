#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Writes a 24-bit bottom-up image (B, G, R bytes, unpadded rows) as an 8-bit RGB PNG
// without interlace, filtered (Up) and compressed with zlib row by row, so that no
// second copy of the picture is made. Written through AtomicFile (its errors); 6 for a side of 0 or
// above 2^31 - 1, E_FAIL when zlib fails.
void WritePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);

} // namespace engine
