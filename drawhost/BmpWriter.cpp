#include "BmpWriter.h"

#include "engine/TemporaryFiles.h"

#include "drawhost/drawing/Bands.h"
#include "drawhost/interface/DrawingErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace drawhost {

namespace {

void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
    throw DrawingError(errc::WriteFailed, "cannot write " + path + ": " + what + ": " + std::strerror(error));
}

// Writes all of `size` bytes at `offset`; false with errno set otherwise.
bool pwriteAll(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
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
        offset += n;
    }
    return true;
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

void packBgrPlain(const uint32_t* src, int32_t count, uint8_t* dst) {
    for (int32_t x = 0; x < count; ++x, dst += 3) {
        dst[0] = static_cast<uint8_t>(src[x]);
        dst[1] = static_cast<uint8_t>(src[x] >> 8);
        dst[2] = static_cast<uint8_t>(src[x] >> 16);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step through one byte shuffle; this is memory-bound, where the plain
// loop is three times slower. Each store writes 16 bytes for 12, the last 4 zero.
__attribute__((target("ssse3"))) void packBgrSsse3(const uint32_t* src, int32_t count, uint8_t* dst) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 4 <= count; x += 4, dst += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), drop));
    packBgrPlain(src + x, count - x, dst);
}
#endif

// Row `yFromTop` of the picture as it lies in the file: white, the row's pixels, white,
// and zero padding up to `whiteRow.size()` bytes.
void packFileRow(const RowSource& rows, int32_t yFromTop, const std::vector<uint8_t>& whiteRow, uint8_t* dst) {
    const size_t rowBytes = whiteRow.size();
    int32_t left = 0, count = 0;
    const uint8_t* src = rows.row(yFromTop, left, count);
    left = std::clamp(left, 0, rows.width);
    count = std::clamp(count, 0, rows.width - left);
    if (!src || count == 0) {
        std::memcpy(dst, whiteRow.data(), rowBytes);
        return;
    }
    // The last copy also covers the pack's overrun.
    const size_t begin = static_cast<size_t>(left) * 3, end = static_cast<size_t>(left + count) * 3;
    std::memcpy(dst, whiteRow.data(), begin);
    if (rows.bytesPerPixel == 3)
        std::memcpy(dst + begin, src, static_cast<size_t>(count) * 3);
    else
        packBgr(reinterpret_cast<const uint32_t*>(src), count, dst + begin);
    std::memcpy(dst + end, whiteRow.data() + end, rowBytes - end);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void writeBody(int fd, const std::string& path, const RowSource& rows) {
    const uint32_t width = static_cast<uint32_t>(rows.width);
    const uint32_t height = static_cast<uint32_t>(rows.height);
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

    // Bands of rows are packed on their own threads, each gathering its rows into
    // blocks of about a megabyte and writing them at their place in the file, so the
    // kernel sees few, large writes. Rows go bottom-up: a band's rows lie in the file
    // from its last row to its first. The 16 spare bytes take packBgr's overrun.
    std::vector<uint8_t> whiteRow(rowBytes, 0xFF);
    for (size_t i = static_cast<size_t>(width) * 3; i < rowBytes; ++i)
        whiteRow[i] = 0;
    const size_t rowsPerBlock = std::max<size_t>(1, (1u << 20) / rowBytes);
    forEachBand(rows.height, 256, [&](int32_t top, int32_t count) {
        std::vector<uint8_t> block(rowsPerBlock * rowBytes + 16, 0);
        size_t filled = 0;
        int32_t firstInBlock = top + count - 1; // the row from the top that leads the block
        for (int32_t y = top + count - 1; y >= top; --y) {
            packFileRow(rows, y, whiteRow, block.data() + filled * rowBytes);
            if (++filled == rowsPerBlock || y == top) {
                const off_t at = 54 + static_cast<off_t>(rows.height - 1 - firstInBlock) * static_cast<off_t>(rowBytes);
                if (!pwriteAll(fd, block.data(), filled * rowBytes, at))
                    fail(path, "pixels", errno);
                filled = 0;
                firstInBlock = y - 1;
            }
        }
    });
}

} // namespace

void packBgr(const uint32_t* src, int32_t count, uint8_t* dst) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        packBgrSsse3(src, count, dst);
        return;
    }
#endif
    packBgrPlain(src, count, dst);
}

void writeBmp24(const std::string& path, const Raster& raster) {
    RowSource rows;
    rows.width = raster.width();
    rows.height = raster.height();
    rows.row = [&raster](int32_t yFromTop, int32_t& left, int32_t& count) {
        left = 0;
        count = raster.width();
        return reinterpret_cast<const uint8_t*>(raster.row(yFromTop));
    };
    writeBmp24(path, rows);
}

void writeBmp24(const std::string& path, const RowSource& rows) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string tmpl = engine::temporaryTemplate(path);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(path, "cannot create a temporary file in " + folder, errno);
    bool open = true;
    try {
        writeBody(fd, path, rows);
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
