#include "SheetThumbnail.h"

#include "engine/BmpWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace comparison {

namespace {

// True when `count` pixels from `p` are all white.
bool allWhite(const uint8_t* p, int32_t count, int channels) {
    if (channels == 3) {
        // Every byte of a white 24-bit run is 0xFF: whole words at a time.
        size_t bytes = static_cast<size_t>(count) * 3;
        uint64_t acc = ~uint64_t(0);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            uint64_t w = 0;
            std::memcpy(&w, p, 8);
            acc &= w;
        }
        for (; bytes > 0; --bytes, ++p)
            acc &= 0xFFFFFFFFFFFFFF00ull | *p;
        return acc == ~uint64_t(0);
    }
    for (int32_t i = 0; i < count; ++i, p += channels)
        if ((p[0] & p[1] & p[2]) != 0xFF)
            return false;
    return true;
}

// The grid depends on the picture's shape only, so that renderings of one sheet at
// different sizes (a revision on the same paper at another dpi) can be set side by
// side: cell c spans the columns from c * width / cells on.
struct Grid {
    int32_t cellsX, cellsY;
    std::vector<int32_t> columnStart; // cellsX + 1 entries

    Grid(int32_t width, int32_t height)
        : cellsX(std::min(SheetThumbnail::kCellsAcross, width)),
          cellsY(std::clamp<int32_t>(static_cast<int32_t>(std::lround(static_cast<double>(cellsX) * height / width)), 1,
                                     height)),
          columnStart(static_cast<size_t>(cellsX) + 1) {
        for (int32_t c = 0; c <= cellsX; ++c)
            columnStart[static_cast<size_t>(c)] = static_cast<int32_t>(static_cast<int64_t>(c) * width / cellsX);
    }
};

// Whether any bit of [from, to) is set in the row of words.
bool anyBit(const uint64_t* words, int32_t from, int32_t to) {
    while (from < to) {
        const int32_t w = from / 64, b = from % 64;
        const int32_t n = std::min(64 - b, to - from);
        const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << b;
        if (words[w] & mask)
            return true;
        from += n;
    }
    return false;
}

} // namespace

SheetThumbnail SheetThumbnail::of(const analysis::InkMask& ink) {
    SheetThumbnail t;
    if (ink.width() <= 0 || ink.height() <= 0)
        return t;
    const Grid grid(ink.width(), ink.height());
    t.ink_ = analysis::InkMask(grid.cellsX, grid.cellsY);
    // The rows of one row of cells ORed together, then each cell looked at once.
    std::vector<uint64_t> merged(ink.wordsPerRow());
    for (int32_t y = 0; y < ink.height();) {
        const auto cellRow = static_cast<int32_t>(static_cast<int64_t>(y) * grid.cellsY / ink.height());
        std::fill(merged.begin(), merged.end(), 0);
        for (; y < ink.height() && static_cast<int64_t>(y) * grid.cellsY / ink.height() == cellRow; ++y) {
            const uint64_t* row = ink.row(y);
            for (size_t w = 0; w < merged.size(); ++w)
                merged[w] |= row[w];
        }
        for (int32_t cx = 0; cx < grid.cellsX; ++cx)
            if (anyBit(merged.data(), grid.columnStart[static_cast<size_t>(cx)],
                       grid.columnStart[static_cast<size_t>(cx) + 1]))
                t.ink_.set(cx, cellRow);
    }
    t.near_ = t.ink_.dilated(kNearCells);
    return t;
}

SheetThumbnail SheetThumbnail::of(const engine::BottomUpPixels& picture) {
    SheetThumbnail t;
    if (picture.width <= 0 || picture.height <= 0)
        return t;
    const Grid grid(picture.width, picture.height);
    const int32_t cellsX = grid.cellsX, cellsY = grid.cellsY;
    const std::vector<int32_t>& columnStart = grid.columnStart;
    t.ink_ = analysis::InkMask(cellsX, cellsY);
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.channels;
    for (int32_t y = 0; y < picture.height; ++y) {
        // Scan line 1 is the bottom row.
        const uint8_t* row = picture.bits + static_cast<size_t>(picture.height - 1 - y) * rowBytes;
        const auto cellRow = static_cast<int32_t>(static_cast<int64_t>(y) * cellsY / picture.height);
        for (int32_t cx = 0; cx < cellsX; ++cx) {
            if (t.ink_.test(cx, cellRow))
                continue;
            const int32_t x0 = columnStart[static_cast<size_t>(cx)];
            const int32_t n = columnStart[static_cast<size_t>(cx) + 1] - x0;
            if (!allWhite(row + static_cast<size_t>(x0) * picture.channels, n, picture.channels))
                t.ink_.set(cx, cellRow);
        }
    }
    t.near_ = t.ink_.dilated(kNearCells);
    return t;
}

int64_t SheetThumbnail::inkNear(const SheetThumbnail& a, const SheetThumbnail& b) {
    int64_t n = 0;
    for (int32_t y = 0; y < a.ink_.height(); ++y) {
        const uint64_t* ink = a.ink_.row(y);
        const uint64_t* near = b.near_.row(y);
        for (size_t w = 0; w < a.ink_.wordsPerRow(); ++w)
            n += std::popcount(ink[w] & near[w]);
    }
    return n;
}

double SheetThumbnail::likeness(const SheetThumbnail& other) const {
    if (width() != other.width() || height() != other.height())
        return 0.0;
    if (blank() || other.blank())
        return blank() && other.blank() ? 1.0 : 0.0;
    const double a = static_cast<double>(inkNear(*this, other)) / static_cast<double>(ink_.count());
    const double b = static_cast<double>(inkNear(other, *this)) / static_cast<double>(other.ink_.count());
    return std::min(a, b);
}

} // namespace comparison
