// The BMP headers as bytes, apart from any file: what the readers accept and refuse,
// with the number and the reason, and what the writers put down.

#include "engine/BmpHeaders.h"
#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using engine::BmpForms;
using engine::BmpLayout;
using engine::BmpOffset;

namespace {

// The headers of a 4 x 2 24-bit bottom-up file as a writer lays them out; its 24 bytes
// of pixels follow, in a file of 78 bytes.
// clang-format off
constexpr uint8_t kHeaders4x2[54] = {
    'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,    // "BM", file size, reserved, pixel offset
    40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // info size, width, height, planes, bits
    0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // compression, image size, resolution
    0, 0, 0, 0, 0, 0, 0, 0};                            // colours used and important
// clang-format on
constexpr uint64_t kFileSize4x2 = 78;

// Takes int64_t so that signed and unsigned fields go through one function; the cast to uint32_t
// wraps modulo 2^32. A height of -2 becomes FE FF FF FF, and -16 becomes F0 FF FF FF, which an
// unsigned reader sees as 4294967280.
std::vector<uint8_t> le32(int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
std::vector<uint8_t> le16(int v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}

// Bytes to lay over the headers from offset `at`. They are copied straight in, so `at` plus their
// number must stay within the 54 bytes of kHeaders4x2.
struct Patch {
    size_t at;
    std::vector<uint8_t> bytes;
};

// kHeaders4x2 with the patches, cut to `headBytes`.
std::vector<uint8_t> headersWith(const std::vector<Patch>& patches, size_t headBytes = 54) {
    std::vector<uint8_t> out(std::begin(kHeaders4x2), std::end(kHeaders4x2));
    // Patches go in list order, so the later one wins where two overlap. The cut comes after them,
    // which keeps a patch beyond `headBytes` inside the buffer.
    for (const Patch& p : patches)
        std::memcpy(out.data() + p.at, p.bytes.data(), p.bytes.size());
    out.resize(headBytes);
    return out;
}

// What a parse is given: the first bytes of a file, its size, the forms accepted.
struct Input {
    std::vector<uint8_t> head;
    // The size is told apart from the bytes because `head` stops at the headers: the pixels are
    // never supplied, and a test can claim any file length.
    uint64_t fileSize = kFileSize4x2;
    BmpForms forms = BmpForms::Rendering;
};

Input patched(const std::vector<Patch>& patches) {
    return {headersWith(patches)};
}
// A file that ends after `size` bytes, inside the headers or after them.
Input inFileOf(uint64_t size, const std::vector<Patch>& patches = {}) {
    // A size of 30 gives 30 bytes of head, and a size of 77 gives the full 54 with a file one byte
    // short of its pixels. The explicit uint64_t keeps a huge size from being narrowed before the
    // minimum is taken.
    return {headersWith(patches, static_cast<size_t>(std::min<uint64_t>(size, 54))), size};
}
Input anyRgb(Input input) {
    input.forms = BmpForms::AnyRgb;
    return input;
}

// Number 0 stands for a parse that threw nothing, so headers accepted by mistake fail the
// comparison with the expected number.
struct Fault {
    int number = 0;
    std::string message;
};

Fault faultOf(const Input& input) {
    try {
        engine::ParseBmpHeaders(input.head, input.fileSize, input.forms, "h.bmp");
    } catch (const automation::AutomationError& e) {
        return {e.number(), e.what()};
    }
    return {};
}

TEST(BmpHeaders, RefusedHeadersGiveTheirNumberAndReason) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // A row of 2147483647 pixels pads to 6442450944 bytes, and that many rows need about 1.38e19
    // bytes, still below the uint64_t maximum of about 1.84e19. So a file of the maximum size
    // passes the length check and is refused for memory, while one of 78 bytes is refused for its
    // length.
    const std::vector<Patch> largest = {{BmpOffset::Width, le32(kMax)}, {BmpOffset::Height, le32(kMax)}};
    const struct {
        const char* what;
        Input input;
        int number;
        // Looked for as a part of the message, so a row quotes just the words that tell its
        // refusal from the others.
        const char* reason;
    } cases[] = {
        {"no BM signature", patched({{BmpOffset::Signature, {'B', 'A'}}}), 321, "not a BMP file (no \"BM\" signature)"},
        {"a file of one byte", inFileOf(1), 321, "no \"BM\" signature"},
        {"headers cut short", inFileOf(30), 62, "the file ends inside its headers"},
        {"8 bits per pixel", patched({{BmpOffset::BitCount, le16(8)}}), 321, "8 bits per pixel (only 24 is read)"},
        {"32 bits in the rendering form", patched({{BmpOffset::BitCount, le16(32)}}), 321, "(only 24 is read)"},
        {"16 bits in any form", anyRgb(patched({{BmpOffset::BitCount, le16(16)}})), 321, "(only 24 and 32 are read)"},
        {"compressed", patched({{BmpOffset::Compression, le32(1)}}), 321, "compression 1 (only uncompressed is read)"},
        {"a core header of 12 bytes", patched({{BmpOffset::InfoHeader, le32(12)}}), 321, "info header of 12 bytes"},
        {"a header size read unsigned", patched({{BmpOffset::InfoHeader, le32(-16)}}), 321,
         "info header of 4294967280 bytes"},
        {"the pixels inside the headers", patched({{BmpOffset::PixelOffset, le32(40)}}), 321,
         "an info header of 40 bytes does not fit before the pixel data at offset 40"},
        {"an info header longer than the offset allows", patched({{BmpOffset::InfoHeader, le32(56)}}), 321,
         "does not fit before the pixel data at offset 54"},
        {"top-down in the rendering form", patched({{BmpOffset::Height, le32(-2)}}), 9, "top-down files are not read"},
        {"zero width", patched({{BmpOffset::Width, le32(0)}}), 9, "size 0 x 2"},
        {"zero height", anyRgb(patched({{BmpOffset::Height, le32(0)}})), 9, "size 4 x 0 (width and height must not"},
        {"the most negative height", anyRgb(patched({{BmpOffset::Height, le32(INT32_MIN)}})), 9, "must not be 0"},
        {"pixels cut short", inFileOf(77), 62, "the file holds 77 bytes but its 4 x 2 pixels need 78"},
        // Both checked before anything is allocated.
        {"a size larger than the file", patched(largest), 62, "pixels need"},
        {"more pixels than memory holds", inFileOf(std::numeric_limits<uint64_t>::max(), largest), 7,
         "image too large for memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Fault fault = faultOf(c.input);
        EXPECT_EQ(fault.number, c.number);
        EXPECT_NE(fault.message.find("Cannot load bitmap 'h.bmp': "), std::string::npos) << fault.message;
        EXPECT_NE(fault.message.find(c.reason), std::string::npos) << fault.message;
    }
}

TEST(BmpHeaders, AcceptedHeadersGiveTheLayoutOfThePixels) {
    // What the parser works out from the headers. The height is a magnitude with its sign moved to
    // topDown, so -2 gives 2 and true. rowBytes counts pixel bytes alone; fileRowBytes is rounded
    // up to a multiple of 4, so five 24-bit pixels give 15 and 16.
    struct Layout {
        int channels;
        int32_t width, height;
        bool topDown;
        uint64_t rowBytes, fileRowBytes;
    };
    // The unpadded case has 54 + 16 + 15 = 85 bytes, one fewer than two full rows would need. In
    // the last case 14 + 124 = 138 puts the pixels right after the longer info header, yet the
    // head given is still 54 bytes, so the parser must manage with the first 40 bytes of that
    // header.
    const struct {
        const char* what;
        Input input;
        Layout expected;
    } cases[] = {
        {"24-bit bottom-up", patched({}), {3, 4, 2, false, 12, 12}},
        // Some writers leave out the padding of the last row.
        {"a padded width, the last row unpadded",
         inFileOf(54 + 16 + 15, {{BmpOffset::Width, le32(5)}}),
         {3, 5, 2, false, 15, 16}},
        {"32-bit top-down",
         anyRgb(patched({{BmpOffset::Width, le32(3)}, {BmpOffset::Height, le32(-2)}, {BmpOffset::BitCount, le16(32)}})),
         {4, 3, 2, true, 12, 12}},
        {"a longer info header and a later offset",
         inFileOf(138 + 24, {{BmpOffset::InfoHeader, le32(124)}, {BmpOffset::PixelOffset, le32(138)}}),
         {3, 4, 2, false, 12, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BmpLayout layout = engine::ParseBmpHeaders(c.input.head, c.input.fileSize, c.input.forms, "h.bmp");
        EXPECT_EQ(layout.channels, c.expected.channels);
        EXPECT_EQ(layout.width, c.expected.width);
        EXPECT_EQ(layout.height, c.expected.height);
        EXPECT_EQ(layout.topDown, c.expected.topDown);
        EXPECT_EQ(layout.rowBytes, c.expected.rowBytes);
        EXPECT_EQ(layout.fileRowBytes, c.expected.fileRowBytes);
        // The array leaves out the row padding: the 5 x 2 case needs 30 bytes, though its full
        // rows in a file would take 32.
        EXPECT_EQ(layout.arrayBytes, c.expected.rowBytes * uint64_t(c.expected.height));
        // The field starts at byte 10, which is not a multiple of 4, so it is copied out instead
        // of being read through a uint32_t pointer.
        uint32_t offset;
        std::memcpy(&offset, c.input.head.data() + BmpOffset::PixelOffset, 4);
        EXPECT_EQ(layout.pixelOffset, offset);
        // The kept header holds the raw fields, so a top-down file still shows its negative height
        // there while layout.height is positive.
        EXPECT_EQ(0, std::memcmp(&layout.header, c.input.head.data() + BmpOffset::InfoHeader, 40))
            << "the info header as the file has it";
    }
}

TEST(BmpHeaders, WrittenHeadersAreTheFormatsAndReadBack) {
    // Without a third argument both resolution fields are 0, as in kHeaders4x2.
    const auto written = engine::Bmp24Headers(4, 2);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
              std::vector<uint8_t>(std::begin(kHeaders4x2), std::end(kHeaders4x2)));

    // A padded width at the drawing host's 96 dpi.
    const auto rendering = engine::Bmp24Headers(5, 3, 3780);
    // Five pixels take 15 bytes, padded to 16, so three rows make an image size of 48 and a file
    // size of 102. Fields not patched here must equal those of the 4 x 2 file.
    const std::vector<uint8_t> expected = headersWith({{BmpOffset::FileSize, le32(54 + 16 * 3)},
                                                       {BmpOffset::Width, le32(5)},
                                                       {BmpOffset::Height, le32(3)},
                                                       {BmpOffset::ImageSize, le32(16 * 3)},
                                                       {BmpOffset::XPelsPerMeter, le32(3780)},
                                                       {BmpOffset::YPelsPerMeter, le32(3780)}});
    EXPECT_EQ(std::vector<uint8_t>(rendering.begin(), rendering.end()), expected);
    // The file size passed is the exact end of the pixels, so the writer's image size and the
    // reader's length check have to agree.
    const BmpLayout layout =
        engine::ParseBmpHeaders(rendering, 54 + engine::Bmp24ImageBytes(5, 3), BmpForms::Rendering, "h.bmp");
    EXPECT_EQ(layout.width, 5);
    EXPECT_EQ(layout.height, 3);
    EXPECT_EQ(layout.fileRowBytes, engine::Bmp24RowBytes(5));
}

} // namespace
