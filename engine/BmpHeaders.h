#pragma once

// The headers of an uncompressed BMP file, read from and written to bytes apart from
// any file: the 14-byte file header and, from byte 14, the 40-byte info header
// (BITMAPINFOHEADER, or the first 40 bytes of a longer one). Both readers of BMP files
// and both writers (the engine's result files, the drawing host's renderings) go
// through here.

#include "BitmapRecords.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace engine {

// Every field is little-endian and is copied as it lies.
static_assert(std::endian::native == std::endian::little, "BMP header fields are read and written as they lie");

// Where each field lies, in bytes from the start of the file.
struct BmpOffset {
    static constexpr size_t Signature = 0;    // "BM"
    static constexpr size_t FileSize = 2;     // bfSize
    static constexpr size_t PixelOffset = 10; // bfOffBits: where the first file row starts
    static constexpr size_t InfoHeader = 14;  // biSize, the first field of the info header
    static constexpr size_t Width = 18;
    static constexpr size_t Height = 22; // negative: top-down rows
    static constexpr size_t Planes = 26;
    static constexpr size_t BitCount = 28;
    static constexpr size_t Compression = 30;
    static constexpr size_t ImageSize = 34;
    static constexpr size_t XPelsPerMeter = 38;
    static constexpr size_t YPelsPerMeter = 42;
};

inline constexpr size_t kBmpFileHeaderBytes = 14;
inline constexpr size_t kBmpInfoHeaderBytes = 40;
inline constexpr size_t kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
static_assert(sizeof(BITMAPFILEHEADER) == kBmpFileHeaderBytes && sizeof(BITMAPINFOHEADER) == kBmpInfoHeaderBytes);

enum class BmpForms {
    Rendering, // 24-bit bottom-up only: what the host writes and the engine loads
    AnyRgb,    // 24- or 32-bit, bottom-up or top-down (a top-down file is turned over)
};

// What a BMP file's headers say about its pixels, checked against the file's size.
struct BmpLayout {
    BITMAPINFOHEADER header; // the first 40 bytes of the info header, as the file has them
    uint32_t pixelOffset;    // bfOffBits
    int channels;            // bytes per pixel: 3, or 4 (AnyRgb only)
    int32_t width;
    int32_t height; // positive, also for a top-down file
    bool topDown;
    uint64_t rowBytes;     // a row without padding: channels x width
    uint64_t fileRowBytes; // a row in the file, padded to a multiple of four bytes
    uint64_t arrayBytes;   // all rows without padding
};

// Reads the headers from `head`, the first bytes of a file of `fileSize` bytes (all 54
// when the file has them, else as many as it has), or throws AutomationError, `name`
// naming the file in the message: 321 not a BMP of the accepted forms (signature,
// header size, offset, bit count, compression), 62 the headers or pixels cut short,
// 9 a width or height of 0 or less (a top-down file in the rendering form), 7 pixels
// too large for memory. Reads nothing but `head`.
BmpLayout ParseBmpHeaders(std::span<const uint8_t> head, uint64_t fileSize, BmpForms forms, const std::string& name);

// The bytes of a row of a 24-bit file, padded to four; and of all its rows.
constexpr uint64_t Bmp24RowBytes(int32_t width) {
    return (uint64_t(uint32_t(width)) * 3 + 3) & ~uint64_t(3);
}
constexpr uint64_t Bmp24ImageBytes(int32_t width, int32_t height) {
    return Bmp24RowBytes(width) * uint64_t(uint32_t(height));
}

// The 54 header bytes of a 24-bit uncompressed bottom-up BMP of `width` x `height`
// (both positive) pixels, the rows at offset 54, with `pixelsPerMeter` as its
// resolution (0: none given). The caller checks that the file's size fits its 32 bits.
std::array<uint8_t, kBmpHeaderBytes> Bmp24Headers(int32_t width, int32_t height, int32_t pixelsPerMeter = 0);

} // namespace engine
