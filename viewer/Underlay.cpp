/*
 * Fills the white pixels of a pane row with a paler copy of drawing 1, in place and one 32-bit
 * pixel at a time.
 */
#include "Underlay.h"

#include <cassert>

namespace viewer {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

uint32_t lighten(uint32_t channel) {
    // A channel of 0 gives 255 - 63 = 192; the integer division turns 252 to 254 into full white.
    return 255 - (255 - channel) / 4;
}

} // namespace

uint32_t UnderlayColor(uint32_t bgrx) {
    return (bgrx & ~kRgbMask) | lighten(bgrx >> 16 & 0xFF) << 16 | lighten(bgrx >> 8 & 0xFF) << 8 |
           lighten(bgrx & 0xFF);
}

void UnderlayRow(std::span<uint32_t> paneRow, std::span<const uint32_t> drawing1Row) {
    assert(paneRow.size() == drawing1Row.size());
    for (size_t x = 0; x < paneRow.size(); ++x) {
        // Most of a drawing is white paper: those pixels need no work.
        const uint32_t d = drawing1Row[x];
        // Both tests mask the X byte out, so its value cannot make white look like a colour.
        if ((d & kRgbMask) != kRgbMask && (paneRow[x] & kRgbMask) == kRgbMask)
            paneRow[x] = (UnderlayColor(d) & kRgbMask) | (paneRow[x] & ~kRgbMask);
    }
}

} // namespace viewer
