/*
 * Translates between the leading bytes of a BMP file and the figures needed to read or write its
 * pixels. ParseBmpHeaders checks in steps that rely on the ones before: signature, presence of the
 * header bytes, form of the info header, width and height, and last the row sizes against the
 * file's length and memory. Bmp24Headers goes the other way and fills in a zeroed array. Nothing
 * here opens a file or keeps state between calls.
 */
#include "BmpHeaders.h"

#include "PrintableText.h"
#include "platform/automation/AutomationError.h"

#include <cstring>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

[[noreturn]] void fail(int32_t number, const std::string& name, const std::string& reason) {
    throw AutomationError(number, "Cannot load bitmap '" + PrintableText(name) + "': " + reason);
}

// Copies instead of casting the pointer, because header fields may be unaligned: the pixel offset
// is four bytes wide but lies at byte 10. The caller makes sure that the bytes are there.
template <typename T> T readAt(std::span<const uint8_t> bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The type of v decides how many bytes are written, so callers cast to the field's exact width; a
// 32-bit value at BitCount would run into Compression.
template <typename T> void putAt(std::span<uint8_t> bytes, size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The checks of the info header's fields against the accepted forms.
void checkForm(const BITMAPINFOHEADER& h, uint32_t pixelOffset, BmpForms forms, const std::string& name) {
    const bool anyRgb = forms == BmpForms::AnyRgb;
    if (uint32_t(h.biSize) < kBmpInfoHeaderBytes)
        fail(err::InvalidFileFormat, name,
             "info header of " + std::to_string(uint32_t(h.biSize)) + " bytes (at least 40 expected)");
    // Added in 64 bits, as a biSize near 2^32 would wrap and pass. A 40-byte header needs a pixel
    // offset of at least 54, a 124-byte one at least 138.
    if (uint64_t(kBmpFileHeaderBytes) + uint32_t(h.biSize) > pixelOffset)
        fail(err::InvalidFileFormat, name,
             "an info header of " + std::to_string(uint32_t(h.biSize)) +
                 " bytes does not fit before the pixel data at offset " + std::to_string(pixelOffset));
    if (h.biBitCount != 24 && !(anyRgb && h.biBitCount == 32))
        fail(err::InvalidFileFormat, name,
             std::to_string(h.biBitCount) + " bits per pixel (only " + (anyRgb ? "24 and 32 are" : "24 is") + " read)");
    if (h.biCompression != 0)
        fail(err::InvalidFileFormat, name,
             "compression " + std::to_string(h.biCompression) + " (only uncompressed is read)");
}

} // namespace

BmpLayout ParseBmpHeaders(std::span<const uint8_t> head, uint64_t fileSize, BmpForms forms, const std::string& name) {
    // Tested before the length, so a short file of another kind is reported as not a BMP, not as a
    // truncated one.
    if (head.size() < 2 || head[BmpOffset::Signature] != 'B' || head[BmpOffset::Signature + 1] != 'M')
        fail(err::InvalidFileFormat, name, "not a BMP file (no \"BM\" signature)");
    // Past this check the fixed offsets below can be read without further bounds tests.
    if (fileSize < kBmpHeaderBytes || head.size() < kBmpHeaderBytes)
        fail(err::InputPastEnd, name, "the file ends inside its headers");

    BmpLayout out{};
    out.pixelOffset = readAt<uint32_t>(head, BmpOffset::PixelOffset);
    std::memcpy(&out.header, head.data() + BmpOffset::InfoHeader, kBmpInfoHeaderBytes);
    const BITMAPINFOHEADER& h = out.header;
    checkForm(h, out.pixelOffset, forms, name);
    const bool anyRgb = forms == BmpForms::AnyRgb;
    // INT32_MIN is left out because its negation doesn't fit an int32_t; it then fails the size
    // check below.
    out.topDown = anyRgb && h.biHeight < 0 && h.biHeight != INT32_MIN;
    if (h.biWidth <= 0 || (h.biHeight <= 0 && !out.topDown))
        fail(err::SubscriptOutOfRange, name,
             "size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
                 (anyRgb ? " (width and height must not be 0)"
                         : " (width and height must be positive; top-down files are not read)"));

    // checkForm has let through only 24 and 32 bits, so this gives 3 or 4.
    out.channels = h.biBitCount / 8;
    out.width = h.biWidth;
    out.height = out.topDown ? -h.biHeight : h.biHeight;
    const auto width = static_cast<uint64_t>(out.width);
    const auto height = static_cast<uint64_t>(out.height);
    out.rowBytes = uint64_t(out.channels) * width; // at most 4 (2^31 - 1) < 2^33
    // Rounds up to a multiple of four: 5 pixels of 3 bytes make 15, stored as 16. With two such
    // rows at offset 54 the file needs 54 + 16 + 15 = 85 bytes.
    out.fileRowBytes = (out.rowBytes + 3) & ~uint64_t(3);
    // rowBytes < 2^33 and height < 2^31: the product, and the sum below, fit into 64 bits.
    out.arrayBytes = out.rowBytes * height;
    // The last row of the file may lack its padding.
    const uint64_t neededInFile = uint64_t(out.pixelOffset) + out.fileRowBytes * (height - 1) + out.rowBytes;
    if (neededInFile > fileSize)
        fail(err::InputPastEnd, name,
             "the file holds " + std::to_string(fileSize) + " bytes but its " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels need " + std::to_string(neededInFile));
    // The product can exceed what a signed pointer difference can express, and such an array could
    // not be addressed.
    if (out.arrayBytes > static_cast<uint64_t>(PTRDIFF_MAX))
        fail(err::OutOfMemory, name, "image too large for memory");
    return out;
}

std::array<uint8_t, kBmpHeaderBytes> Bmp24Headers(int32_t width, int32_t height, int32_t pixelsPerMeter) {
    const uint64_t imageBytes = Bmp24ImageBytes(width, height);
    // Fields not set below, such as the reserved ones and the colour counts, stay 0.
    std::array<uint8_t, kBmpHeaderBytes> out{};
    out[BmpOffset::Signature] = 'B';
    out[BmpOffset::Signature + 1] = 'M';
    // For 5 x 2 pixels the rows take 2 x 16 = 32 bytes, so the file size is 86. Unlike the
    // parser's minimum, this counts the last row's padding.
    putAt(out, BmpOffset::FileSize, static_cast<uint32_t>(kBmpHeaderBytes + imageBytes));
    putAt(out, BmpOffset::PixelOffset, static_cast<uint32_t>(kBmpHeaderBytes));
    putAt(out, BmpOffset::InfoHeader, static_cast<uint32_t>(kBmpInfoHeaderBytes));
    putAt(out, BmpOffset::Width, width);
    putAt(out, BmpOffset::Height, height); // positive: bottom-up
    putAt(out, BmpOffset::Planes, uint16_t(1));
    putAt(out, BmpOffset::BitCount, uint16_t(24));
    putAt(out, BmpOffset::Compression, uint32_t(0));
    // Holds the padded rows alone, without the 54 header bytes.
    putAt(out, BmpOffset::ImageSize, static_cast<uint32_t>(imageBytes));
    putAt(out, BmpOffset::XPelsPerMeter, pixelsPerMeter);
    putAt(out, BmpOffset::YPelsPerMeter, pixelsPerMeter);
    return out;
}

} // namespace engine
