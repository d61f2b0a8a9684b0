// The PNG writer against libpng as the reader: every pixel, every edge size, and the
// failures that leave no file behind.

#include "engine/PngWriter.h"
#include "platform/automation/AutomationError.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <random>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// What one read of a PNG gave. An empty error means the pixel read succeeded; after a failure to
// open or parse, the sizes stay 0 and rgb stays empty.
struct Decoded {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<uint8_t> rgb; // top row first
    std::string error;
};

// Reads the file twice: libpng's simplified reader gives the pixels as plain RGB, then the
// low-level reader gives bit depth, colour type and interlacing as stored.
Decoded readWithLibpng(const std::string& path) {
    Decoded d;
    png_image image{};
    // libpng refuses an image structure whose version is not set; the other members must start as
    // zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        d.error = image.message;
        return d;
    }
    d.width = image.width;
    d.height = image.height;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the bytes from it: 3 per
    // pixel here, so 1200 x 700 needs 2,520,000.
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr))
        d.error = image.message;
    // The header as written, which the simplified reader converts away.
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value. The header
    // fields then keep their zeros and the clean-up below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        d.bitDepth = png_get_bit_depth(png, info);
        d.colorType = png_get_color_type(png, info);
        d.interlace = png_get_interlace_type(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return d;
}

// The engine's layout: bottom-up rows of B, G, R without padding.
std::vector<uint8_t> engineRows(int32_t width, int32_t height, const Picture& picture) {
    std::vector<uint8_t> rows(size_t(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = picture(x, y);
            // Turns the picture upside down: in a 3 x 2 image, pixel (0, 0) belongs to the second
            // stored row and starts at byte (1 * 3 + 0) * 3 = 9.
            uint8_t* p = rows.data() + (size_t(height - 1 - y) * width + x) * 3;
            // Picture colours carry red in the low byte and blue in bits 16 to 23, so blue is
            // shifted down to come first.
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    return rows;
}

TEST(PngWriter, LibpngReadsBackEveryPixelAtEdgeSizes) {
    TempDir dir;
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint32_t> noise(1200 * 700);
    for (uint32_t& n : noise)
        n = random() & 0xFFFFFF;
    const struct {
        int32_t width, height;
        Picture picture;
    } cases[] = {
        {1, 1, [](int32_t, int32_t) { return rgb(0, 255, 0); }},
        {3, 2, [](int32_t x, int32_t y) { return x == y ? rgb(0, 0, 255) : kWhite; }},
        {5, 7, [](int32_t x, int32_t y) { return rgb(uint8_t(40 * x), uint8_t(30 * y), 7); }},
        {17, 1, [](int32_t x, int32_t) { return x % 2 ? kBlack : kWhite; }},
        {1, 300, [](int32_t, int32_t y) { return rgb(uint8_t(y), 1, 2); }},
        // Noise does not compress: many IDAT chunks, and deflate runs out of room often.
        {1200, 700, [&](int32_t x, int32_t y) { return noise[size_t(y) * 1200 + x]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> rows = engineRows(c.width, c.height, c.picture);
        const std::string path = dir.file("out.png");
        // The path is the same for each case, so from the second one on the writer has to replace
        // an existing file.
        engine::WritePngFile(path, c.width, c.height, rows.data());
        const Decoded d = readWithLibpng(path);
        // Stops here on a failed read, as rgb could be empty and the loop below indexes it.
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, uint32_t(c.width));
        EXPECT_EQ(d.height, uint32_t(c.height));
        EXPECT_EQ(d.bitDepth, 8);
        EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(d.interlace, PNG_INTERLACE_NONE);
        // Ends the comparison after three wrong pixels, so a broken image does not flood the log.
        int wrong = 0;
        for (int32_t y = 0; y < c.height && wrong < 3; ++y)
            for (int32_t x = 0; x < c.width && wrong < 3; ++x) {
                // Decoded rows run from the top, so y needs no flip here, unlike in engineRows.
                const uint8_t* p = d.rgb.data() + (size_t(y) * c.width + x) * 3;
                const uint32_t got = rgb(p[0], p[1], p[2]);
                if (got != c.picture(x, y)) {
                    ++wrong;
                    ADD_FAILURE() << "at (" << x << "," << y << ") expected " << std::hex << c.picture(x, y) << ", got "
                                  << got;
                }
            }
    }
}

// Sizes of zero or less give error 6 and a missing folder gives 76, each with the file's name in
// the message.
TEST(PngWriter, BadSizesAndMissingFoldersFailAndLeaveNothing) {
    TempDir dir;
    // Three bytes are enough: the one case with a valid size is 1 x 1.
    const uint8_t pixel[3] = {};
    const struct {
        std::string path;
        int32_t width, height;
        int32_t number;
    } cases[] = {
        {dir.file("zero.png"), 0, 1, 6},
        {dir.file("negative.png"), 1, -1, 6},
        {dir.file("no/folder/x.png"), 1, 1, 76},
    };
    for (const auto& c : cases) {
        // Stays 0 if nothing is thrown, which matches none of the expected numbers.
        int32_t number = 0;
        std::string message;
        try {
            engine::WritePngFile(c.path, c.width, c.height, pixel);
        } catch (const automation::AutomationError& e) {
            number = e.number();
            message = e.what();
        }
        EXPECT_EQ(number, c.number) << c.path;
        EXPECT_NE(message.find(fs::path(c.path).filename().string()), std::string::npos) << message;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no file or temporary file was left";
}

} // namespace
