#include "BmpWriter.h"

#include "AtomicFile.h"
#include "BmpHeaders.h"
#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

using automation::AutomationError;
using automation::DifferenceEntry;
namespace err = automation::err;

namespace {

constexpr size_t kChunkBytes = 1 << 20; // converted rows are written a megabyte at a time

// One file row from one scan line of the array.
void convertRow(const uint8_t* in, int channels, int32_t width, uint8_t* out, size_t fileRow) {
    if (channels == 3) {
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
    } else {
        // size_t offsets: 4 * x passes INT32_MAX for pictures the format still takes.
        const auto pixels = static_cast<size_t>(width);
        for (size_t x = 0; x < pixels; ++x) {
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
    }
    std::memset(out + static_cast<size_t>(width) * 3, 0, fileRow - static_cast<size_t>(width) * 3);
}

// The size of the file's pixel data; error 6 beyond the format's 32-bit sizes.
uint64_t imageBytesOf(const std::string& path, int32_t width, int32_t height) {
    const uint64_t imageBytes = Bmp24ImageBytes(width, height);
    if (imageBytes + kBmpHeaderBytes > uint64_t(INT32_MAX))
        throw AutomationError(err::Overflow, "Overflow: an image of " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels is too large for '" + path +
                                                 "' as a BMP file");
    return imageBytes;
}

// Error 9 for no image, 6 for one too large for the format; the file's pixel bytes.
uint64_t checkedImageBytes(const std::string& path, const BottomUpPixels& image) {
    if (!image.bits || image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4))
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: there is no image to write to '" + path + "'");
    return imageBytesOf(path, image.width, image.height);
}

void writeImage(AtomicFile& file, const BottomUpPixels& image, uint64_t imageBytes) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    const auto fileRow = static_cast<size_t>(Bmp24RowBytes(image.width));
    const auto header = Bmp24Headers(image.width, image.height);
    if (image.channels == 3 && fileRow == rowBytes) {
        // The array's scan lines already are the file's rows: header and pixels go out
        // in one call, without a copy.
        file.writev({{header.data(), header.size()}, {image.bits, static_cast<size_t>(imageBytes)}});
        return;
    }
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

// Fails with 9 at the first entry outside the picture, before anything is written.
void checkInside(const std::vector<DifferenceEntry>& entries, int32_t width, int32_t height, const char* list,
                 const std::string& path) {
    for (size_t k = 0; k < entries.size(); ++k) {
        const DifferenceEntry& e = entries[k];
        if (e.x < 1 || e.x > width || e.y < 1 || e.y > height)
            throw AutomationError(err::SubscriptOutOfRange,
                                  std::string("Subscript out of range: ") + list + " entry " + std::to_string(k + 1) +
                                      " (x " + std::to_string(e.x) + ", y " + std::to_string(e.y) +
                                      ") lies outside the image of " + std::to_string(width) + " x " +
                                      std::to_string(height) + " pixels for '" + path + "'");
    }
}

// The entries by row, as the file is written; a list already in Compare's order (rows
// from the top) is used as it is.
const std::vector<DifferenceEntry>& byRow(const std::vector<DifferenceEntry>& list,
                                          std::vector<DifferenceEntry>& sorted) {
    const auto above = [](const DifferenceEntry& a, const DifferenceEntry& b) { return a.y < b.y; };
    if (std::is_sorted(list.begin(), list.end(), above))
        return list;
    sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), above);
    return sorted;
}

// A difference picture to be written: its size checked, its lists by row.
struct DifferencePicture {
    int32_t width, height;
    std::vector<DifferenceEntry> sortedAdded, sortedRemoved;
    const std::vector<DifferenceEntry>* added;
    const std::vector<DifferenceEntry>* removed;
    int32_t addColor, removeColor;

    DifferencePicture(const std::string& path, int32_t w, int32_t h, const std::vector<DifferenceEntry>& adds,
                      int32_t addCol, const std::vector<DifferenceEntry>& removes, int32_t removeCol)
        : width(w), height(h), addColor(addCol), removeColor(removeCol) {
        if (width <= 0 || height <= 0)
            throw AutomationError(err::SubscriptOutOfRange, "Subscript out of range: there is no image of " +
                                                                std::to_string(width) + " x " + std::to_string(height) +
                                                                " pixels to write to '" + path + "'");
        imageBytesOf(path, width, height);
        checkInside(adds, width, height, "the added list's", path);
        checkInside(removes, width, height, "the removed list's", path);
        added = &byRow(adds, sortedAdded);
        removed = &byRow(removes, sortedRemoved);
    }
};

void writeDifferences(AtomicFile& file, const DifferencePicture& d) {
    const auto fileRow = static_cast<size_t>(Bmp24RowBytes(d.width));
    const size_t pixelBytes = static_cast<size_t>(d.width) * 3;
    const auto header = Bmp24Headers(d.width, d.height);
    file.write(header.data(), header.size());

    // One white chunk of rows, written again and again: the pixels painted into it are
    // made white again after each write, so no image and no fresh memory is needed.
    const size_t rowsPerChunk = std::max<size_t>(1, kChunkBytes / fileRow);
    std::vector<uint8_t> chunk(rowsPerChunk * fileRow, 0xFF);
    for (size_t r = 0; r < rowsPerChunk; ++r)
        std::memset(chunk.data() + r * fileRow + pixelBytes, 0, fileRow - pixelBytes);
    // The file goes from the bottom row up, so the lists are walked from their ends;
    // `end` is where the rows not yet written end.
    size_t addEnd = d.added->size(), removeEnd = d.removed->size();
    for (int32_t first = 0; first < d.height;) { // the chunk's first file row
        const auto rows = static_cast<int32_t>(std::min<size_t>(rowsPerChunk, static_cast<size_t>(d.height - first)));
        const int32_t topY = d.height - first - rows + 1; // its rows from the top: topY .. height - first
        const auto paint = [&](const std::vector<DifferenceEntry>& list, size_t end, int32_t color) {
            const auto blue = static_cast<uint8_t>(color >> 16), green = static_cast<uint8_t>(color >> 8),
                       red = static_cast<uint8_t>(color);
            for (size_t k = end; k > 0 && list[k - 1].y >= topY; --k) {
                const DifferenceEntry& e = list[k - 1];
                uint8_t* p = chunk.data() + static_cast<size_t>(d.height - e.y - first) * fileRow +
                             static_cast<size_t>(e.x - 1) * 3;
                p[0] = blue;
                p[1] = green;
                p[2] = red;
            }
        };
        // As the overlays paint them: additions first, then removals.
        paint(*d.added, addEnd, d.addColor);
        paint(*d.removed, removeEnd, d.removeColor);
        file.write(chunk.data(), static_cast<size_t>(rows) * fileRow);
        paint(*d.added, addEnd, 0xFFFFFF);
        paint(*d.removed, removeEnd, 0xFFFFFF);
        while (addEnd > 0 && (*d.added)[addEnd - 1].y >= topY)
            --addEnd;
        while (removeEnd > 0 && (*d.removed)[removeEnd - 1].y >= topY)
            --removeEnd;
        first += rows;
    }
}

} // namespace

void WriteBmpFile(const std::string& path, const BottomUpPixels& image) {
    const uint64_t imageBytes = checkedImageBytes(path, image);
    AtomicFile file(path);
    writeImage(file, image, imageBytes);
    file.commit();
}

void WriteBmpFile(AtomicFile& file, const BottomUpPixels& image) {
    writeImage(file, image, checkedImageBytes(file.targetPath(), image));
}

void WriteDifferenceBmpFile(const std::string& path, int32_t width, int32_t height,
                            const std::vector<DifferenceEntry>& added, int32_t addColor,
                            const std::vector<DifferenceEntry>& removed, int32_t removeColor) {
    const DifferencePicture picture(path, width, height, added, addColor, removed, removeColor);
    AtomicFile file(path);
    writeDifferences(file, picture);
    file.commit();
}

void WriteDifferenceBmpFile(AtomicFile& file, int32_t width, int32_t height, const std::vector<DifferenceEntry>& added,
                            int32_t addColor, const std::vector<DifferenceEntry>& removed, int32_t removeColor) {
    writeDifferences(file, DifferencePicture(file.targetPath(), width, height, added, addColor, removed, removeColor));
}

} // namespace engine
