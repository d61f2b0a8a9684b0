#pragma once

#include "PictureView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// Which pixels of a picture are ink (not white), one bit a pixel: rows top row first,
// each row `wordsPerRow()` 64-bit words, bit b of word w = column 64 w + b (0-based from
// the left). Bits beyond the width are always 0, so whole words can be ANDed, ORed and
// counted. Coordinates are bitmap pixels, 0-based from the top-left; everything outside
// the mask is white.
class InkMask {
public:
    InkMask() = default;
    // A mask without ink; error 5 for a negative size, 7 when it cannot be allocated.
    InkMask(int32_t width, int32_t height);

    // The ink of a picture, its own size.
    static InkMask of(const PictureView& picture);
    // The ink of a picture placed at the top-left of a width x height frame: columns
    // and rows of the picture beyond the frame are left out, the frame beyond the
    // picture is white. This is how Compare sees a baseline of another size.
    static InkMask of(const PictureView& picture, int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t wordsPerRow() const { return words_; }
    // Row y, 0 <= y < height(); not checked.
    const uint64_t* row(int32_t y) const { return bits_.data() + static_cast<size_t>(y) * words_; }

    // False outside the mask.
    bool test(int32_t x, int32_t y) const;
    // Marks (x, y) as ink; error 9 outside the mask.
    void set(int32_t x, int32_t y);
    // The number of ink pixels, counted when the mask was made.
    int64_t count() const { return count_; }

    // Ink within Chebyshev distance n of ink: max(|dx|, |dy|) <= n. Rows are widened
    // by word shifts and ORs, then ORed with their neighbours (the square is separable).
    // n = 0 is a copy; error 5 for n < 0.
    InkMask dilated(int32_t n) const;
    // The mask moved right by dx and down by dy (negative: left, up): the result at
    // (x, y) is this mask at (x - dx, y - dy). What moves in from outside is white.
    InkMask shifted(int32_t dx, int32_t dy) const;
    // One pixel for every factor x factor block, ink when any pixel of the block is:
    // ceil(width / factor) x ceil(height / factor). factor a power of two from 1 to 64,
    // else error 5.
    InkMask reduced(int32_t factor) const;
    // The mask in a width x height frame from the top-left, as `of` frames a picture.
    InkMask framed(int32_t width, int32_t height) const;

    // The same size and the same ink.
    bool operator==(const InkMask& other) const {
        return width_ == other.width_ && height_ == other.height_ && bits_ == other.bits_;
    }

private:
    // Only the mask's own operations write rows, so that the count stays right.
    uint64_t* mutableRow(int32_t y) { return bits_.data() + static_cast<size_t>(y) * words_; }
    void clearPadding(); // keeps the bits beyond the width 0
    void recount();
    template <int32_t Factor> void reduceInto(InkMask& out) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    size_t words_ = 0;
    int64_t count_ = 0;
    std::vector<uint64_t> bits_;
};

} // namespace analysis
