#include "BmpWriter.h"

#include "AtomicFile.h"
#include "BmpHeaders.h"
#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

constexpr size_t kChunkBytes = 1 << 20; // converted rows are written a megabyte at a time

// One file row from one scan line of the array.
void convertRow(const uint8_t* in, int channels, int32_t width, uint8_t* out, size_t fileRow) {
    if (channels == 3) {
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
    } else {
        for (int32_t x = 0; x < width; ++x) {
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
    }
    std::memset(out + static_cast<size_t>(width) * 3, 0, fileRow - static_cast<size_t>(width) * 3);
}

} // namespace

void WriteBmpFile(const std::string& path, const BottomUpPixels& image) {
    if (!image.bits || image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4))
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: there is no image to write to '" + path + "'");
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    const size_t fileRow = static_cast<size_t>(Bmp24RowBytes(image.width));
    const uint64_t imageBytes = Bmp24ImageBytes(image.width, image.height);
    if (imageBytes + kBmpHeaderBytes > uint64_t(INT32_MAX))
        throw AutomationError(err::Overflow, "Overflow: an image of " + std::to_string(image.width) + " x " +
                                                 std::to_string(image.height) + " pixels is too large for '" + path +
                                                 "' as a BMP file");
    const auto header = Bmp24Headers(image.width, image.height);

    AtomicFile file(path);
    if (image.channels == 3 && fileRow == rowBytes) {
        // The array's scan lines already are the file's rows: header and pixels go out
        // in one call, without a copy.
        const iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                                {const_cast<uint8_t*>(image.bits), static_cast<size_t>(imageBytes)}};
        file.writev(parts, 2);
    } else {
        file.write(header.data(), header.size());
        const size_t inRow = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
        const size_t rowsPerChunk = std::max<size_t>(1, kChunkBytes / fileRow);
        std::vector<uint8_t> chunk(rowsPerChunk * fileRow);
        for (int32_t s = 0; s < image.height;) {
            const size_t rows = std::min<size_t>(rowsPerChunk, static_cast<size_t>(image.height - s));
            for (size_t r = 0; r < rows; ++r)
                convertRow(image.bits + (static_cast<size_t>(s) + r) * inRow, image.channels, image.width,
                           chunk.data() + r * fileRow, fileRow);
            file.write(chunk.data(), rows * fileRow);
            s += static_cast<int32_t>(rows);
        }
    }
    file.commit();
}

} // namespace engine
