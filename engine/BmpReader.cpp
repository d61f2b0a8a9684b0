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

// A missing file, a FIFO or a device is no bitmap, and is refused at once, as is a
// folder or a file that cannot be read.
void refuseWhatCannotBeRead(const ReadableFile& file, const std::string& path) {
    switch (file.failure()) {
    case ReadableFile::Failure::None:
        return;
    case ReadableFile::Failure::Missing:
    case ReadableFile::Failure::NotRegular:
        fail(err::FileNotFound, path, file.reason());
    case ReadableFile::Failure::Folder:
    case ReadableFile::Failure::Unreadable:
        fail(err::PathFileAccess, path, file.reason());
    }
}

// Puts the file's rows at their scan lines of `pixels`, without their padding.
void readRows(int fd, const std::string& path, const BmpLayout& layout, uint8_t* pixels) {
    const auto first = static_cast<off_t>(layout.pixelOffset);
    if (layout.fileRowBytes == layout.rowBytes && !layout.topDown) {
        // Unpadded bottom-up rows lie in the file exactly as the array wants them: one read.
        readExactly(fd, path, pixels, static_cast<size_t>(layout.arrayBytes), first);
        return;
    }
    // Padded or top-down rows: read runs of rows into a small buffer, drop the padding
    // and put each row at its scan line.
    const auto height = static_cast<uint64_t>(layout.height);
    const size_t rowsPerChunk = std::max<size_t>(1, (size_t(1) << 20) / layout.fileRowBytes);
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(rowsPerChunk * layout.fileRowBytes);
    } catch (const std::bad_alloc&) {
        fail(err::OutOfMemory, path, "out of memory for the read buffer");
    }
    for (uint64_t r = 0; r < height; r += rowsPerChunk) {
        const uint64_t rows = std::min<uint64_t>(rowsPerChunk, height - r);
        // The last row of the file may lack its padding.
        const uint64_t bytes = layout.fileRowBytes * (rows - 1) + layout.rowBytes;
        readExactly(fd, path, chunk.data(), static_cast<size_t>(bytes),
                    first + static_cast<off_t>(r * layout.fileRowBytes));
        for (uint64_t i = 0; i < rows; ++i) {
            const uint64_t scan = layout.topDown ? height - 1 - (r + i) : r + i;
            std::memcpy(pixels + scan * layout.rowBytes, chunk.data() + i * layout.fileRowBytes,
                        static_cast<size_t>(layout.rowBytes));
        }
    }
}

} // namespace

LoadedBmp ReadBmpFile(const std::string& path, BmpForms forms) {
    const ReadableFile file(path);
    refuseWhatCannotBeRead(file, path);
    const uint64_t fileSize = file.size();
    uint8_t head[kBmpHeaderBytes] = {};
    const auto headBytes = static_cast<size_t>(std::min<uint64_t>(fileSize, kBmpHeaderBytes));
    readExactly(file.fd(), path, head, headBytes, 0);
    const BmpLayout layout = ParseBmpHeaders({head, headBytes}, fileSize, forms, path);

    LoadedBmp out{};
    out.header = layout.header;
    out.channels = layout.channels;
    out.width = layout.width;
    out.height = layout.height;
    try {
        out.pixels = PixelBuffer(static_cast<size_t>(layout.arrayBytes), false);
    } catch (const std::bad_alloc&) {
        fail(err::OutOfMemory, path, "out of memory for " + std::to_string(layout.arrayBytes) + " bytes of pixels");
    }
    readRows(file.fd(), path, layout, out.pixels.data());
    return out;
}

} // namespace engine
