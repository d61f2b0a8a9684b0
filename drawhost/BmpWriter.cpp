#include "BmpWriter.h"

#include "DrawingErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace drawhost {

namespace {

void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
    throw DrawingError(errc::WriteFailed, "cannot write " + path + ": " + what + ": " + std::strerror(error));
}

// Writes all of `size` bytes; false with errno set otherwise.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void writeBody(int fd, const std::string& path, const Raster& raster) {
    const uint32_t width = static_cast<uint32_t>(raster.width());
    const uint32_t height = static_cast<uint32_t>(raster.height());
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const uint64_t imageBytes = static_cast<uint64_t>(rowBytes) * height;
    if (imageBytes + 54 > 0xFFFFFFFFull)
        throw DrawingError(errc::BadSize, "a BMP of " + std::to_string(width) + " x " + std::to_string(height) +
                                              " pixels is larger than the format allows");

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<uint32_t>(imageBytes + 54));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, height); // positive: bottom-up
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, static_cast<uint32_t>(imageBytes));
    put32(header + 38, 3780); // 96 dpi
    put32(header + 42, 3780);
    if (!writeAll(fd, header, sizeof header))
        fail(path, "header", errno);

    // Rows are gathered into blocks of about a megabyte so that the kernel sees few,
    // large writes; the padding bytes stay zero.
    const size_t rowsPerBlock = std::max<size_t>(1, (1u << 20) / rowBytes);
    std::vector<uint8_t> block(rowsPerBlock * rowBytes, 0);
    size_t filled = 0;
    for (int32_t yFromBottom = 0; yFromBottom < raster.height(); ++yFromBottom) {
        const uint32_t* src = raster.row(raster.height() - 1 - yFromBottom);
        uint8_t* dst = block.data() + filled * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t px = src[x]; // 0xXXRRGGBB
            dst[3 * x] = static_cast<uint8_t>(px);
            dst[3 * x + 1] = static_cast<uint8_t>(px >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(px >> 16);
        }
        if (++filled == rowsPerBlock) {
            if (!writeAll(fd, block.data(), filled * rowBytes))
                fail(path, "pixels", errno);
            filled = 0;
        }
    }
    if (filled > 0 && !writeAll(fd, block.data(), filled * rowBytes))
        fail(path, "pixels", errno);
}

} // namespace

void writeBmp24(const std::string& path, const Raster& raster) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : folder) + ".tavrello-bmp-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(path, "cannot create a temporary file in " + folder, errno);
    bool open = true;
    try {
        writeBody(fd, path, raster);
        // mkstemp makes the file private; a rendering gets the mode of any new file.
        if (::fchmod(fd, 0666 & ~currentUmask()) != 0)
            fail(path, "setting its mode", errno);
        open = false;
        if (::close(fd) != 0)
            fail(path, "closing", errno);
    } catch (...) {
        if (open)
            ::close(fd);
        ::unlink(tmpl.c_str());
        throw;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmpl.c_str());
        fail(path, "renaming the finished file into place", error);
    }
}

} // namespace drawhost
