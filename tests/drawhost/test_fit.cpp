// Fitting a sheet into a raster, and the AND-combining scale of raster drawings
// against a plain per-pixel reference.

#include "DrawingFixtures.h"
#include "drawhost/drawing/FitRect.h"
#include "drawhost/drawing/FittedAnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(FitCentred, KeepsTheAspectAndCentres) {
    // The scale is the smaller of rasterW/sheetW and rasterH/sheetH, and the space left over is
    // halved. First row: min(400/200, 300/100) = 2 gives 400 x 200, with (300 - 200) / 2 = 50
    // above.
    struct Case {
        double sheetW, sheetH;
        int32_t rasterW, rasterH;
        double left, top, width, height;
    } cases[] = {
        {200, 100, 400, 300, 0, 50, 400, 200},                   // 2:1 into 4:3: bands above and below
        {100, 200, 400, 300, 125, 0, 150, 300},                  // 1:2 into 4:3: bands left and right
        {400, 300, 400, 300, 0, 0, 400, 300},                    // same aspect: fills
        {4, 3, 4000, 3000, 0, 0, 4000, 3000},                    // enlarged
        {841.89, 595.276, 1000, 750, 0, 21.4645, 1000, 707.071}, // A4 landscape in points
    };
    for (const auto& c : cases) {
        const auto r = drawhost::fitCentred(c.sheetW, c.sheetH, c.rasterW, c.rasterH);
        SCOPED_TRACE(std::to_string(c.sheetW) + "x" + std::to_string(c.sheetH) + " in " + std::to_string(c.rasterW) +
                     "x" + std::to_string(c.rasterH));
        EXPECT_NEAR(r.leftPx, c.left, 1e-3);
        EXPECT_NEAR(r.topPx, c.top, 1e-3);
        EXPECT_NEAR(r.widthPx, c.width, 1e-3);
        EXPECT_NEAR(r.heightPx, c.height, 1e-3);
    }
    // A sheet or raster without width yields scale 0, which callers can test for.
    EXPECT_EQ(drawhost::fitCentred(0, 100, 400, 300).scale, 0);
    EXPECT_EQ(drawhost::fitCentred(100, 100, 0, 300).scale, 0);
}

// The reference: every target pixel inside the fitted area is the AND of the source
// pixels whose spans cover it, computed one pixel at a time.
void referenceFit(const std::vector<uint32_t>& src, int32_t sw, int32_t sh, drawhost::RasterView t) {
    const auto fit = drawhost::fitCentred(sw, sh, t.width, t.height);
    // Rounding may give 0 for a thin sheet, so at least one pixel is kept: 64 x 1 into 5 x 3 has
    // scale 5/64, and the height of 0.08 becomes 1.
    const int32_t fw = std::clamp<int32_t>(int32_t(std::lround(fit.widthPx)), 1, t.width);
    const int32_t fh = std::clamp<int32_t>(int32_t(std::lround(fit.heightPx)), 1, t.height);
    // Integer halving puts an odd spare pixel to the right or bottom.
    const int32_t left = (t.width - fw) / 2, top = (t.height - fh) / 2;
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x) {
            // All ones is white and also the neutral value of AND, so the margins stay white and
            // the loop below can start from it.
            uint32_t v = 0xFFFFFFFFu;
            const int32_t tx = x - left, ty = y - top;
            if (tx >= 0 && tx < fw && ty >= 0 && ty < fh) {
                // Source span [x0, x1) of this target column. Shrinking 100 to 10, column 5 covers
                // 50 to 59. Enlarging 3 to 40, column 1 computes 0 for both ends, so max widens
                // the span to one pixel.
                const int32_t x0 = int32_t(int64_t(tx) * sw / fw),
                              x1 = std::max(x0 + 1, int32_t(int64_t(tx + 1) * sw / fw));
                const int32_t y0 = int32_t(int64_t(ty) * sh / fh),
                              y1 = std::max(y0 + 1, int32_t(int64_t(ty + 1) * sh / fh));
                for (int32_t sy = y0; sy < y1; ++sy)
                    for (int32_t sx = x0; sx < x1; ++sx)
                        v &= src[size_t(sy) * sw + sx];
                // Whatever the AND made of the alpha bits, the result is opaque.
                v |= 0xFF000000u;
            }
            t.pixels[size_t(y) * t.stride + x] = v;
        }
}

TEST(DrawFittedAnd, MatchesThePlainReferenceOnRandomAndEdgeSizes) {
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const int32_t sizes[] = {1, 3, 5, 9, 17, 64};
    for (int32_t sw : sizes)
        for (int32_t sh : {1, 4, 33})
            for (auto [tw, th] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{40, 30}, std::pair{13, 101}}) {
                SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " into " + std::to_string(tw) + "x" +
                             std::to_string(th));
                std::vector<uint32_t> src(size_t(sw) * sh);
                // About a quarter of the pixels are coloured and the rest white; denser ink would
                // AND to near black in strong shrinks and hide a wrong span.
                for (auto& p : src)
                    p = rng() % 4 == 0 ? 0xFF000000u | (rng() & 0xFFFFFF) : 0xFFFFFFFFu;
                drawhost::Raster fast(tw, th), plain(tw, th);
                drawhost::drawFittedAnd(src.data(), sw, sh, sw, fast.view());
                referenceFit(src, sw, sh, plain.view());
                for (int32_t y = 0; y < th; ++y)
                    for (int32_t x = 0; x < tw; ++x)
                        ASSERT_EQ(fast.row(y)[x], plain.row(y)[x]) << "at (" << x << ", " << y << ")";
            }
}

TEST(DrawFittedAnd, AOnePixelLineSurvivesATenfoldShrink) {
    const int32_t sw = 100, sh = 100;
    std::vector<uint32_t> src(size_t(sw) * sh, 0xFFFFFFFFu);
    for (int32_t y = 0; y < sh; ++y)
        src[size_t(y) * sw + 57] = 0xFF000000u; // a vertical black line at column 57
    drawhost::Raster out(10, 10);
    drawhost::drawFittedAnd(src.data(), sw, sh, sw, out.view());
    // Source column 57 falls into target column 57 / 10 = 5, which covers 50 to 59. Sampling just
    // the first pixel of each span would read column 50 and lose the line.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(out.row(y)[x] & 0xFFFFFF, x == 5 ? 0u : 0xFFFFFFu) << "at (" << x << ", " << y << ")";
}

} // namespace
