#pragma once

// A drawing-like picture for the synthetic pairs: a border, lines at irregular places
// (so that no shift but the true one lines them up), drilled holes and a title block,
// with a blank field at the right of the middle for changes.

#include "AnalysisFixture.h"

namespace analysisfixture {

struct SampleDrawing {
    static constexpr int32_t kWidth = 400, kHeight = 300;
    // Where the drawing has no ink, at least 8 pixels from any: x 300..360, y 120..170.
    static constexpr int32_t kBlankX0 = 300, kBlankY0 = 120, kBlankX1 = 360, kBlankY1 = 170;
    // The title block's date field.
    static constexpr int32_t kDateX0 = 330, kDateY0 = 262, kDateX1 = 380, kDateY1 = 276;

    static Picture make(int32_t channels = 3) {
        Picture p(kWidth, kHeight, channels);
        p.fillRect(5, 5, kWidth - 5, 6);
        p.fillRect(5, kHeight - 6, kWidth - 5, kHeight - 5);
        p.fillRect(5, 5, 6, kHeight - 5);
        p.fillRect(kWidth - 6, 5, kWidth - 5, kHeight - 5);
        for (int32_t x : {23, 61, 74, 130, 171, 218, 263})
            p.fillRect(x, 20, x + 1, 230);
        for (int32_t y : {31, 52, 97, 143, 188, 214})
            p.fillRect(15, y, 280, y + 1);
        p.ring(100, 120, 9);
        p.ring(200, 70, 5, 2);
        p.ring(240, 165, 12);
        // Title block with a date made of little bars.
        p.fillRect(290, 250, kWidth - 6, 251);
        p.fillRect(290, 250, 291, kHeight - 6);
        date(p, 0);
        return p;
    }

    // The date field: `variant` picks which bars are drawn.
    static void date(Picture& p, int variant) {
        p.fillRect(kDateX0, kDateY0, kDateX1, kDateY1, kWhite);
        for (int k = 0; k < 8; ++k)
            if (((k * 5 + variant * 3) % 7) < 4)
                p.fillRect(kDateX0 + 2 + 6 * k, kDateY0 + 2, kDateX0 + 6 + 6 * k, kDateY1 - 2);
    }
};

} // namespace analysisfixture
