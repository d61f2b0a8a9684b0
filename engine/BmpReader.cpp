#include "BmpReader.h"

#include "PrintableText.h"
#include "ReadableFile.h"
#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

[[noreturn]] void fail(int32_t number, const std::string& path, const std::string& reason) {
    throw AutomationError(number, "Cannot load bitmap '" + PrintableText(path) + "': " + reason);
}

// Reads exactly `size` bytes at `offset`; a short file is error 62.
void readExactly(int fd, const std::string& path, void* buffer, size_t size, off_t offset) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(err::PathFileAccess, path, std::string("read failed: ") + std::strerror(errno));
        }
        if (n == 0)
            fail(err::InputPastEnd, path, "the file ends before its pixel data");
        out += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
}

template <typename T> T readLE(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v); // the format is little-endian, as is this platform
    return v;
}

} // namespace

LoadedBmp ReadBmpFile(const std::string& path, BmpForms forms) {
    const ReadableFile file(path);
    switch (file.failure()) {
    case ReadableFile::Failure::None:
        break;
    case ReadableFile::Failure::Missing:
    case ReadableFile::Failure::NotRegular:
        // A FIFO or device is no bitmap, and is refused at once, as a missing file is.
        fail(err::FileNotFound, path, file.reason());
    case ReadableFile::Failure::Folder:
    case ReadableFile::Failure::Unreadable:
        fail(err::PathFileAccess, path, file.reason());
    }
    const uint64_t fileSize = file.size();

    uint8_t head[54] = {};
    if (fileSize < 2) {
        fail(err::InvalidFileFormat, path, "not a BMP file (no \"BM\" signature)");
    }
    readExactly(file.fd(), path, head, fileSize < 54 ? 2 : 54, 0);
    if (head[0] != 'B' || head[1] != 'M')
        fail(err::InvalidFileFormat, path, "not a BMP file (no \"BM\" signature)");
    if (fileSize < 54)
        fail(err::InputPastEnd, path, "the file ends inside its headers");

    const uint32_t offBits = readLE<uint32_t>(head + 10);
    LoadedBmp out{};
    std::memcpy(&out.header, head + 14, sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& h = out.header;
    const bool anyRgb = forms == BmpForms::AnyRgb;
    if (uint32_t(h.biSize) < 40)
        fail(err::InvalidFileFormat, path,
             "info header of " + std::to_string(uint32_t(h.biSize)) + " bytes (at least 40 expected)");
    if (uint64_t(14) + uint32_t(h.biSize) > offBits)
        fail(err::InvalidFileFormat, path,
             "an info header of " + std::to_string(uint32_t(h.biSize)) +
                 " bytes does not fit before the pixel data at offset " + std::to_string(offBits));
    if (h.biBitCount != 24 && !(anyRgb && h.biBitCount == 32))
        fail(err::InvalidFileFormat, path,
             std::to_string(h.biBitCount) + " bits per pixel (only " + (anyRgb ? "24 and 32 are" : "24 is") + " read)");
    if (h.biCompression != 0)
        fail(err::InvalidFileFormat, path,
             "compression " + std::to_string(h.biCompression) + " (only uncompressed is read)");
    const bool topDown = anyRgb && h.biHeight < 0 && h.biHeight != INT32_MIN;
    if (h.biWidth <= 0 || (h.biHeight <= 0 && !topDown))
        fail(err::SubscriptOutOfRange, path,
             "size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
                 (anyRgb ? " (width and height must not be 0)"
                         : " (width and height must be positive; top-down files are not read)"));

    out.channels = h.biBitCount / 8;
    out.width = h.biWidth;
    out.height = topDown ? -h.biHeight : h.biHeight;
    const uint64_t width = static_cast<uint64_t>(out.width);
    const uint64_t height = static_cast<uint64_t>(out.height);
    const uint64_t rowBytes = uint64_t(out.channels) * width; // < 2^34
    const uint64_t fileRowBytes = (rowBytes + 3) & ~uint64_t(3);
    // rowBytes < 2^34 and height < 2^31: the product fits into 64 bits.
    const uint64_t arrayBytes = rowBytes * height;
    const uint64_t neededInFile = uint64_t(offBits) + fileRowBytes * (height - 1) + rowBytes;
    if (neededInFile > fileSize)
        fail(err::InputPastEnd, path,
             "the file holds " + std::to_string(fileSize) + " bytes but its " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels need " + std::to_string(neededInFile));
    if (arrayBytes > static_cast<uint64_t>(PTRDIFF_MAX))
        fail(err::OutOfMemory, path, "image too large for memory");

    try {
        out.pixels = PixelBuffer(static_cast<size_t>(arrayBytes), false);
    } catch (const std::bad_alloc&) {
        fail(err::OutOfMemory, path, "out of memory for " + std::to_string(arrayBytes) + " bytes of pixels");
    }

    if (fileRowBytes == rowBytes && !topDown) {
        // Unpadded bottom-up rows lie in the file exactly as the array wants them: one read.
        readExactly(file.fd(), path, out.pixels.data(), static_cast<size_t>(arrayBytes), static_cast<off_t>(offBits));
        return out;
    }
    // Padded or top-down rows: read runs of rows into a small buffer, drop the padding
    // and put each row at its scan line.
    const size_t rowsPerChunk = std::max<size_t>(1, (size_t(1) << 20) / fileRowBytes);
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(rowsPerChunk * fileRowBytes);
    } catch (const std::bad_alloc&) {
        fail(err::OutOfMemory, path, "out of memory for the read buffer");
    }
    for (uint64_t r = 0; r < height; r += rowsPerChunk) {
        const uint64_t rows = std::min<uint64_t>(rowsPerChunk, height - r);
        // The last row of the file may lack its padding.
        const uint64_t bytes = fileRowBytes * (rows - 1) + rowBytes;
        readExactly(file.fd(), path, chunk.data(), static_cast<size_t>(bytes),
                    static_cast<off_t>(offBits + r * fileRowBytes));
        for (uint64_t i = 0; i < rows; ++i) {
            const uint64_t scan = topDown ? height - 1 - (r + i) : r + i;
            std::memcpy(out.pixels.data() + scan * rowBytes, chunk.data() + i * fileRowBytes,
                        static_cast<size_t>(rowBytes));
        }
    }
    return out;
}

} // namespace engine
