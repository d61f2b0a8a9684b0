#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Writes a GIF89a of a 24-bit bottom-up image (B, G, R bytes, unpadded rows) through
// giflib. An image of at most 256 colours keeps every colour exactly; one with more
// is reduced to 256 by median cut. Written through AtomicFile (its errors); 6 for a
// side above the format's 65535.
void WriteGifFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);

} // namespace engine
