#pragma once

#include "platform/automation/DifferenceList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class AtomicFile;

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
// The same into `file`, which the caller then commits or keeps.
void WriteBmpFile(AtomicFile& file, const BottomUpPixels& image);

// The file WriteBmpFile writes of the picture that Compare and the two overlays leave
// in a 24-bit receiver of width x height pixels, made without that picture: white, the
// pixels of `added` in `addColor`, then those of `removed` in `removeColor` (COLORREF,
// 0x00BBGGRR; the high byte plays no part). Entries count x and y from 1, y from the
// top, as Compare lists them. Errors as WriteBmpFile's, and 9, before anything is
// written, for an entry outside the picture.
void WriteDifferenceBmpFile(const std::string& path, int32_t width, int32_t height,
                            const std::vector<automation::DifferenceEntry>& added, int32_t addColor,
                            const std::vector<automation::DifferenceEntry>& removed, int32_t removeColor);
void WriteDifferenceBmpFile(AtomicFile& file, int32_t width, int32_t height,
                            const std::vector<automation::DifferenceEntry>& added, int32_t addColor,
                            const std::vector<automation::DifferenceEntry>& removed, int32_t removeColor);

} // namespace engine
