// How alike the thumbnails of real sheets are: a sheet and its revision must clear the
// bar for pairing by content, two sheets of one drawing that share only their frame
// must not.

#include "comparison/SheetPairing.h"
#include "comparison/SheetThumbnail.h"

#include "drawhost/drawing/Raster.h"
#include "drawhost/interface/DrawingFormats.h"
#include "engine/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using comparison::SheetThumbnail;

namespace {

std::string real(const std::string& rel) {
    const char* source = std::getenv("TAVRELLO_SOURCE_DIR");
    return std::string(source ? source : TAVRELLO_SOURCE_TREE) + "/tests/data/real/" + rel;
}

// Sheet `index` of a drawing rendered as a comparison renders it (at resolution 3 unless
// told otherwise).
SheetThumbnail thumbnailOf(const std::string& path, size_t index, int32_t width = 2000, int32_t height = 1500) {
    const auto drawing = drawhost::openDrawing(path);
    drawhost::Raster raster(width, height);
    drawing->render(index, raster.view());
    // The engine's layout is bottom-up.
    const drawhost::RasterView v = raster.view();
    std::vector<uint32_t> bottomUp(static_cast<size_t>(v.width) * v.height);
    for (int32_t y = 0; y < v.height; ++y)
        std::memcpy(&bottomUp[static_cast<size_t>(v.height - 1 - y) * v.width],
                    v.pixels + static_cast<size_t>(y) * v.stride, static_cast<size_t>(v.width) * 4);
    return SheetThumbnail::of({reinterpret_cast<const uint8_t*>(bottomUp.data()), v.width, v.height, 4});
}

} // namespace

// The run makes its thumbnails from the renderings' ink masks; they must be the ones the
// pixels give, cell for cell, for grids that divide the picture evenly and not.
TEST(SheetThumbnail, FromTheInkMaskIsTheOneFromThePixels) {
    struct Size {
        int32_t width, height;
    };
    for (const Size size :
         {Size{1, 1}, Size{7, 3}, Size{250, 100}, Size{251, 97}, Size{1000, 3}, Size{3, 1000}, Size{2003, 1499}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::vector<uint8_t> bits(static_cast<size_t>(size.width) * size.height * 3, 0xFF);
        uint32_t seed = static_cast<uint32_t>(size.width * 7919 + size.height);
        for (int k = 0; k < 60; ++k) {
            seed = seed * 1664525u + 1013904223u;
            bits[(seed >> 8) % bits.size()] = static_cast<uint8_t>(seed); // one colour byte off white
        }
        const engine::BottomUpPixels pixels{bits.data(), size.width, size.height, 3};
        const SheetThumbnail fromPixels = SheetThumbnail::of(pixels);
        const SheetThumbnail fromInk =
            SheetThumbnail::of(analysis::InkMask::of({bits.data(), size.width, size.height, 3}));
        ASSERT_EQ(fromInk.width(), fromPixels.width());
        ASSERT_EQ(fromInk.height(), fromPixels.height());
        for (int32_t y = 0; y < fromPixels.height(); ++y)
            for (int32_t x = 0; x < fromPixels.width(); ++x)
                ASSERT_EQ(fromInk.ink(x, y), fromPixels.ink(x, y)) << "cell " << x << ", " << y;
        EXPECT_DOUBLE_EQ(fromInk.likeness(fromPixels), 1.0);
    }
}

TEST(SheetLikeness, RevisionsClearTheBarAndOtherSheetsOfTheSameDrawingDoNot) {
    const std::string a = real("pdf-schematic-two-pages/A_16n_schematic_28a305e.pdf");
    const std::string b = real("pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf");
    const SheetThumbnail a1 = thumbnailOf(a, 0), a2 = thumbnailOf(a, 1), b1 = thumbnailOf(b, 0), b2 = thumbnailOf(b, 1);
    const SheetThumbnail gantry = thumbnailOf(real("pdf-sheet-holes-moved/A_frame_gantry_9345a5b.pdf"), 0);
    const SheetThumbnail gantryB = thumbnailOf(real("pdf-sheet-holes-moved/B_frame_gantry_4849e64.pdf"), 0);

    for (const auto& [what, likeness] : {std::pair{"page 1 and its revision", a1.likeness(b1)},
                                         {"page 2 and its revision", a2.likeness(b2)},
                                         {"the gantry sheet and its revision", gantry.likeness(gantryB)}})
        EXPECT_GE(likeness, comparison::kMinContentLikeness + 0.15) << what;
    for (const auto& [what, likeness] : {std::pair{"pages 1 and 2", a1.likeness(a2)},
                                         {"page 1 and page 2's revision", a1.likeness(b2)},
                                         {"a schematic page and the gantry sheet", a1.likeness(gantry)}})
        EXPECT_LE(likeness, comparison::kMinContentLikeness - 0.1) << what;
    EXPECT_DOUBLE_EQ(a1.likeness(a1), 1.0);
    // The same sheet rendered at another size of the same shape (another dpi).
    EXPECT_GE(a1.likeness(thumbnailOf(a, 0, 1500, 1125)), 0.95);
}

TEST(SheetLikeness, BlankIsExactlyAllWhite) {
    // One dark pixel anywhere, including the last column and the bottom row, is ink.
    for (const int channels : {3, 4}) {
        for (const auto& [w, h] : {std::pair{1, 1}, {7, 3}, {501, 2}, {1000, 750}}) {
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels, 0xFF);
            EXPECT_TRUE(SheetThumbnail::of({pixels.data(), w, h, channels}).blank()) << w << "x" << h;
            pixels[static_cast<size_t>(w - 1) * channels + 1] = 0xFE; // bottom row, last column
            const SheetThumbnail t = SheetThumbnail::of({pixels.data(), w, h, channels});
            EXPECT_FALSE(t.blank()) << w << "x" << h << " channels " << channels;
            EXPECT_TRUE(t.ink(t.width() - 1, t.height() - 1));
            EXPECT_EQ(t.likeness(SheetThumbnail::of({pixels.data(), w, h, channels})), 1.0);
        }
    }
}
