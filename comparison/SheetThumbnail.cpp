#include "SheetThumbnail.h"

#include "engine/BmpWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace comparison {

namespace {

// True when `count` pixels from `p` are all white.
bool allWhite(const uint8_t* p, int32_t count, int channels) {
    if (channels == 3) {
        // Every byte of a white 24-bit run is 0xFF: whole words at a time.
        size_t bytes = static_cast<size_t>(count) * 3;
        uint64_t acc = ~uint64_t(0);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            uint64_t w;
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

} // namespace

SheetThumbnail SheetThumbnail::of(const engine::BottomUpPixels& picture) {
    SheetThumbnail t;
    if (picture.width <= 0 || picture.height <= 0)
        return t;
    // The grid depends on the picture's shape only, so that renderings of one sheet at
    // different sizes (a revision on the same paper at another dpi) can be set side by
    // side: cell c spans the columns from c * width / cells on.
    t.width_ = std::min(kCellsAcross, picture.width);
    t.height_ = std::clamp<int32_t>(
        static_cast<int32_t>(std::lround(static_cast<double>(t.width_) * picture.height / picture.width)), 1,
        picture.height);
    t.words_ = (t.width_ + 63) / 64;
    t.ink_.assign(static_cast<size_t>(t.words_) * t.height_, 0);
    std::vector<int32_t> columnStart(static_cast<size_t>(t.width_) + 1);
    for (int32_t c = 0; c <= t.width_; ++c)
        columnStart[static_cast<size_t>(c)] = static_cast<int32_t>(static_cast<int64_t>(c) * picture.width / t.width_);
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.channels;
    for (int32_t y = 0; y < picture.height; ++y) {
        // Scan line 1 is the bottom row.
        const uint8_t* row = picture.bits + static_cast<size_t>(picture.height - 1 - y) * rowBytes;
        const auto cellRow = static_cast<int32_t>(static_cast<int64_t>(y) * t.height_ / picture.height);
        uint64_t* out = t.ink_.data() + static_cast<size_t>(cellRow) * t.words_;
        for (int32_t cx = 0; cx < t.width_; ++cx) {
            if (out[cx >> 6] >> (cx & 63) & 1)
                continue;
            const int32_t x0 = columnStart[static_cast<size_t>(cx)];
            const int32_t n = columnStart[static_cast<size_t>(cx) + 1] - x0;
            if (!allWhite(row + static_cast<size_t>(x0) * picture.channels, n, picture.channels))
                out[cx >> 6] |= uint64_t(1) << (cx & 63);
        }
    }
    for (uint64_t w : t.ink_)
        t.inkCells_ += std::popcount(w);
    t.makeNear();
    return t;
}

bool SheetThumbnail::ink(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    return ink_[static_cast<size_t>(y) * words_ + (x >> 6)] >> (x & 63) & 1;
}

void SheetThumbnail::makeNear() {
    // Grown along the rows by whole-word shifts, then down the columns by ORing rows.
    std::vector<uint64_t> wide(ink_.size(), 0);
    for (int32_t y = 0; y < height_; ++y) {
        const uint64_t* in = ink_.data() + static_cast<size_t>(y) * words_;
        uint64_t* out = wide.data() + static_cast<size_t>(y) * words_;
        for (int32_t w = 0; w < words_; ++w) {
            uint64_t acc = in[w];
            const uint64_t prev = w > 0 ? in[w - 1] : 0, next = w + 1 < words_ ? in[w + 1] : 0;
            for (int s = 1; s <= kNearCells; ++s)
                acc |= in[w] << s | prev >> (64 - s) | in[w] >> s | next << (64 - s);
            out[w] = acc;
        }
        // Bits past the last cell are never ink.
        if (width_ % 64)
            out[words_ - 1] &= (uint64_t(1) << (width_ % 64)) - 1;
    }
    near_.assign(ink_.size(), 0);
    for (int32_t y = 0; y < height_; ++y) {
        uint64_t* out = near_.data() + static_cast<size_t>(y) * words_;
        for (int32_t dy = -kNearCells; dy <= kNearCells; ++dy) {
            const int32_t from = y + dy;
            if (from < 0 || from >= height_)
                continue;
            const uint64_t* in = wide.data() + static_cast<size_t>(from) * words_;
            for (int32_t w = 0; w < words_; ++w)
                out[w] |= in[w];
        }
    }
}

int64_t SheetThumbnail::inkNear(const SheetThumbnail& a, const SheetThumbnail& b) {
    int64_t n = 0;
    for (size_t k = 0; k < a.ink_.size(); ++k)
        n += std::popcount(a.ink_[k] & b.near_[k]);
    return n;
}

double SheetThumbnail::likeness(const SheetThumbnail& other) const {
    if (width_ != other.width_ || height_ != other.height_)
        return 0.0;
    if (blank() || other.blank())
        return blank() && other.blank() ? 1.0 : 0.0;
    const double a = static_cast<double>(inkNear(*this, other)) / static_cast<double>(inkCells_);
    const double b = static_cast<double>(inkNear(other, *this)) / static_cast<double>(other.inkCells_);
    return std::min(a, b);
}

} // namespace comparison
