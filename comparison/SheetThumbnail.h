#pragma once

// A sheet's rendering reduced to a small ink mask, for telling which sheets of two
// drawings show the same thing and whether a rendering holds any ink at all.

#include "analysis/InkMask.h"

#include <cstdint>

namespace engine {
struct BottomUpPixels;
}

namespace comparison {

class SheetThumbnail {
public:
    // Renderings are reduced to this many cells across (fewer for narrower pictures),
    // and as many down as keeps the picture's shape.
    static constexpr int32_t kCellsAcross = 250;
    // Ink counts as matched when the other sheet has ink this many cells away or nearer.
    static constexpr int32_t kNearCells = 2;

    SheetThumbnail() = default;
    // A cell holds ink when any pixel of the rendering inside it is not white, so a
    // thumbnail is blank exactly when the whole rendering is.
    static SheetThumbnail of(const engine::BottomUpPixels& picture);
    // The same from the picture's ink (analysis::InkMask::of), without its pixels.
    static SheetThumbnail of(const analysis::InkMask& ink);

    bool blank() const { return ink_.count() == 0; }
    int32_t width() const { return ink_.width(); }
    int32_t height() const { return ink_.height(); }
    bool ink(int32_t x, int32_t y) const { return ink_.test(x, y); } // cells from the top left

    // The smaller of the two shares: of this sheet's ink cells near ink of `other`, and
    // of `other`'s near ink of this one. 1 for two blank sheets, 0 for one blank sheet
    // or pictures of different shapes.
    double likeness(const SheetThumbnail& other) const;

private:
    static int64_t inkNear(const SheetThumbnail& a, const SheetThumbnail& b);

    analysis::InkMask ink_;
    analysis::InkMask near_; // ink_ grown by kNearCells in every direction
};

} // namespace comparison
