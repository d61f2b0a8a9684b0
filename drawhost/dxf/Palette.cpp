/*
 * Computes the 256 colours of the index table once, when the program starts, and answers each
 * lookup from it.
 */
#include "drawhost/dxf/Palette.h"

#include <array>
#include <cmath>

namespace drawhost::dxf {

namespace {

// Indexes 10..249 run through 24 hues in steps of 15 degrees; within each group of ten
// the value falls over five steps, each full and pale (half the saturation).
std::array<uint32_t, 256> makePalette() {
    std::array<uint32_t, 256> p{};
    const uint32_t fixed[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
    for (int i = 0; i < 10; ++i)
        p[size_t(i)] = fixed[i];
    const double values[5] = {255, 165, 127, 76, 38};
    for (int i = 10; i < 250; ++i) {
        // Index 34 gives hue step 2 and shade 4: v is 127, lo is 0, the hue is 30 degrees and f is
        // 0.5, so the colour is 0x7F3F00.
        int hueIndex = (i - 10) / 10, shade = (i - 10) % 10;
        double v = values[shade / 2];
        // Odd shades lift the lowest channel to half of v, which makes them pale: 127 for 255.
        double lo = (shade % 2) ? std::floor(v / 2) : 0;
        double hue = hueIndex * 15.0;
        int sector = int(hue / 60) % 6;
        double f = (hue - sector * 60) / 60;
        double rising = lo + (v - lo) * f, falling = v - (v - lo) * f;
        double r = 0, g = 0, b = 0;
        // In each 60 degree sector one channel stays at v, one at lo, and the third moves between
        // them, so neighbouring sectors meet without a jump.
        switch (sector) {
        case 0:
            r = v;
            g = rising;
            b = lo;
            break;
        case 1:
            r = falling;
            g = v;
            b = lo;
            break;
        case 2:
            r = lo;
            g = v;
            b = rising;
            break;
        case 3:
            r = lo;
            g = falling;
            b = v;
            break;
        case 4:
            r = rising;
            g = lo;
            b = v;
            break;
        default:
            r = v;
            g = lo;
            b = falling;
            break;
        }
        // The casts drop the fraction, so 63.5 becomes 63.
        p[size_t(i)] = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    const uint32_t greys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
    for (int i = 0; i < 6; ++i)
        p[250 + size_t(i)] = greys[i];
    return p;
}

const std::array<uint32_t, 256> kPalette = makePalette();

} // namespace

uint32_t aciToRgb(int index) {
    // Tested while still signed, since a negative index would turn into a huge size_t.
    if (index < 1 || index > 255)
        return 0;
    return kPalette[size_t(index)];
}

} // namespace drawhost::dxf
