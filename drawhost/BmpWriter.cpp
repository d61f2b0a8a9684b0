#include "BmpWriter.h"

#include "engine/AtomicFile.h"
#include "engine/BmpHeaders.h"
#include "platform/automation/AutomationError.h"

#include "drawhost/drawing/Bands.h"
#include "drawhost/interface/DrawingErrors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace drawhost {

namespace {

// A rendering says 96 dots per inch.
constexpr int32_t kPixelsPerMeter = 3780;

void packBgrPlain(const uint32_t* src, int32_t count, uint8_t* dst) {
    for (int32_t x = 0; x < count; ++x, dst += 3) {
        dst[0] = static_cast<uint8_t>(src[x]);
        dst[1] = static_cast<uint8_t>(src[x] >> 8);
        dst[2] = static_cast<uint8_t>(src[x] >> 16);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step through one byte shuffle; this is memory-bound, where the plain
// loop is three times slower. Each store writes 16 bytes for 12, so the last pixels go
// the plain way: rows packed side by side on several threads must not touch each
// other's bytes.
__attribute__((target("ssse3"))) void packBgrSsse3(const uint32_t* src, int32_t count, uint8_t* dst) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 6 <= count; x += 4, dst += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), drop));
    packBgrPlain(src + x, count - x, dst);
}
#endif

// Row `yFromTop` of the picture as it lies in the file: white, the row's pixels, white,
// and zero padding up to `whiteRow.size()` bytes (none in the engine's array).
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
    const size_t begin = static_cast<size_t>(left) * 3, end = static_cast<size_t>(left + count) * 3;
    std::memcpy(dst, whiteRow.data(), begin);
    if (rows.bytesPerPixel == 3)
        std::memcpy(dst + begin, src, static_cast<size_t>(count) * 3);
    else
        packBgr(reinterpret_cast<const uint32_t*>(src), count, dst + begin);
    std::memcpy(dst + end, whiteRow.data() + end, rowBytes - end);
}

// A row of white pixels `width` wide, padded with zeros to `bytes`.
std::vector<uint8_t> whiteRowOf(int32_t width, size_t bytes) {
    std::vector<uint8_t> row(bytes, 0xFF);
    for (size_t i = static_cast<size_t>(width) * 3; i < bytes; ++i)
        row[i] = 0;
    return row;
}

RowSource rowsOf(const Raster& raster) {
    RowSource rows;
    rows.width = raster.width();
    rows.height = raster.height();
    rows.row = [&raster](int32_t yFromTop, int32_t& left, int32_t& count) {
        left = 0;
        count = raster.width();
        return reinterpret_cast<const uint8_t*>(raster.row(yFromTop));
    };
    return rows;
}

void checkFileSize(const RowSource& rows) {
    const uint64_t imageBytes = engine::Bmp24ImageBytes(rows.width, rows.height);
    if (imageBytes + engine::kBmpHeaderBytes > 0xFFFFFFFFull)
        throw DrawingError(errc::BadSize, "a BMP of " + std::to_string(rows.width) + " x " +
                                              std::to_string(rows.height) + " pixels is larger than the format allows");
}

// The headers, then the rows bottom-up. Bands of rows are packed on their own threads,
// each gathering its rows into blocks of about a megabyte and writing them at their
// place in the file, so the kernel sees few, large writes. A band's rows lie in the
// file from its last row to its first.
void writeFile(engine::AtomicFile& file, const RowSource& rows) {
    const auto header = engine::Bmp24Headers(rows.width, rows.height, kPixelsPerMeter);
    file.write(header.data(), header.size());

    const auto rowBytes = static_cast<size_t>(engine::Bmp24RowBytes(rows.width));
    const std::vector<uint8_t> whiteRow = whiteRowOf(rows.width, rowBytes);
    const size_t rowsPerBlock = std::max<size_t>(1, (1u << 20) / rowBytes);
    forEachBand(rows.height, 256, [&](int32_t top, int32_t count) {
        std::vector<uint8_t> block(rowsPerBlock * rowBytes, 0);
        size_t filled = 0;
        int32_t firstInBlock = top + count - 1; // the row from the top that leads the block
        for (int32_t y = top + count - 1; y >= top; --y) {
            packFileRow(rows, y, whiteRow, block.data() + filled * rowBytes);
            if (++filled == rowsPerBlock || y == top) {
                const auto scanFromBottom = static_cast<uint64_t>(rows.height - 1 - firstInBlock);
                file.writeAt(engine::kBmpHeaderBytes + scanFromBottom * rowBytes, block.data(), filled * rowBytes);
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

engine::LoadedBmp bottomUpPicture(const RowSource& rows) {
    checkFileSize(rows);
    const auto header = engine::Bmp24Headers(rows.width, rows.height, kPixelsPerMeter);
    engine::LoadedBmp picture;
    std::memcpy(&picture.header, header.data() + engine::BmpOffset::InfoHeader, sizeof picture.header);
    picture.channels = 3;
    picture.width = rows.width;
    picture.height = rows.height;
    const size_t rowBytes = static_cast<size_t>(rows.width) * 3;
    try {
        picture.pixels = engine::PixelBuffer(rowBytes * static_cast<size_t>(rows.height), false);
    } catch (const std::bad_alloc&) {
        throw DrawingError(errc::OutOfMemory, "out of memory for a picture of " + std::to_string(rows.width) + " x " +
                                                  std::to_string(rows.height) + " pixels");
    }
    // Bands on their own threads, as for the file; each row straight into its scan
    // line, so the array is written once and in the order it lies in memory.
    const std::vector<uint8_t> whiteRow = whiteRowOf(rows.width, rowBytes);
    uint8_t* bits = picture.pixels.data();
    forEachBand(rows.height, 256, [&](int32_t top, int32_t count) {
        for (int32_t y = top + count - 1; y >= top; --y)
            packFileRow(rows, y, whiteRow, bits + static_cast<size_t>(rows.height - 1 - y) * rowBytes);
    });
    return picture;
}

engine::LoadedBmp bottomUpPicture(const Raster& raster) {
    return bottomUpPicture(rowsOf(raster));
}

void writeBmp24(const std::string& path, const Raster& raster) {
    writeBmp24(path, rowsOf(raster));
}

void writeBmp24(const std::string& path, const RowSource& rows) {
    checkFileSize(rows);
    try {
        engine::AtomicFile file(path);
        writeFile(file, rows);
        file.commit();
    } catch (const automation::AutomationError& e) {
        // The message names the file and the reason.
        throw DrawingError(errc::WriteFailed, e.what());
    }
}

} // namespace drawhost
