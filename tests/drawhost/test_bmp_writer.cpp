/*
 * Writes pictures whose pixels are known to temporary folders and checks what comes back. Raw
 * bytes from readAll and u32 prove the header and file size, while engine::clsBitmap, a separate
 * reader, proves the pixels. Other tests force failures and overwrite an old file to see what is
 * left on disk, and packBgr is run on its own against guard bytes. The row source test changes the
 * band limit through setMaxBands, which outlasts a single write, so it sets the limit again at its
 * end.
 */
#include "drawhost/BmpWriter.h"
#include "drawhost/drawing/Bands.h"
#include "drawhost/interface/DrawingErrors.h"
#include "engine/clsBitmap.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// vector, so callers check the size before they index.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caller must make sure that four bytes follow `at`. memcpy is used because header fields such
// as those at 2 and 10 are not aligned to four bytes; the value is taken in the machine's byte
// order, which matches BMP's on little-endian machines.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Every pixel distinct, so a swapped channel, row or padding byte shows.
uint32_t bgrxAt(int32_t x, int32_t y) {
    // Blue is the low byte, then green, then red, with 0xFF on top. For x = 1, y = 2: red 8, green
    // 28, blue 3, so 0xFF081C03.
    return 0xFF000000u | (uint32_t(x * 7 + 1) & 0xFF) << 16 | (uint32_t(y * 13 + 2) & 0xFF) << 8 |
           (uint32_t(x + y) & 0xFF);
}

TEST(BmpWriter, WritesA24BitBottomUpFileThatReadsBackPixelForPixel) {
    testsupport::TempDir dir;
    // The widths need 1, 3, 0, 1 and 1 padding bytes per row; the height of 1 has no second row to
    // hide behind.
    for (int32_t width : {1, 3, 4, 5, 17}) {
        for (int32_t height : {1, 6}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            drawhost::Raster raster(width, height);
            auto view = raster.view();
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    view.pixels[y * view.stride + x] = bgrxAt(x, y);
            const std::string path = dir.file("out.bmp");
            drawhost::writeBmp24(path, raster);

            const auto bytes = readAll(path);
            // Rows are rounded up to a multiple of four bytes: 5 pixels are 15 bytes, (15 + 3) &
            // ~3 = 16.
            const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
            // 54 is the 14-byte file header plus the 40-byte info header. This must be an ASSERT,
            // as the reads below index into the bytes without checking.
            ASSERT_EQ(bytes.size(), 54 + rowBytes * height);
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(u32(bytes, 2), bytes.size());
            EXPECT_EQ(u32(bytes, 10), 54u);
            EXPECT_EQ(u32(bytes, 14), 40u);
            EXPECT_EQ(int32_t(u32(bytes, 18)), width);
            EXPECT_EQ(int32_t(u32(bytes, 22)), height); // positive: bottom-up
            EXPECT_EQ(bytes[28], 24);
            EXPECT_EQ(u32(bytes, 30), 0u);

            engine::clsBitmap loaded;
            ASSERT_TRUE(loaded.SetBitmap2(path));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t want = bgrxAt(x, y);
                    // The file's rows run upwards, so with height 6 the top row y = 0 is scanline
                    // 6 and y = 5 is scanline 1. Array3DVal counts from 1 in all three indexes,
                    // with blue as channel 1.
                    const int16_t scanline = int16_t(height - y); // 1 = bottom
                    ASSERT_EQ(loaded.Array3DVal(1, int16_t(x + 1), scanline), uint8_t(want)) << x << "," << y;
                    ASSERT_EQ(loaded.Array3DVal(2, int16_t(x + 1), scanline), uint8_t(want >> 8)) << x << "," << y;
                    ASSERT_EQ(loaded.Array3DVal(3, int16_t(x + 1), scanline), uint8_t(want >> 16)) << x << "," << y;
                }
        }
    }
}

TEST(BmpWriter, AFailureLeavesNeitherAHalfFileNorATemporaryOne) {
    testsupport::TempDir dir;
    drawhost::Raster raster(4, 4);
    // The target's place is taken by a folder: the rename fails after the data is written.
    const std::string blocked = dir.file("blocked.bmp");
    // The folder gets a child so that the check after the failure can tell that it was neither
    // replaced nor emptied.
    std::filesystem::create_directories(blocked + "/inside");
    try {
        drawhost::writeBmp24(blocked, raster);
        FAIL() << "expected a DrawingError";
    } catch (const drawhost::DrawingError& e) {
        EXPECT_EQ(e.code(), drawhost::errc::WriteFailed);
        // The message has to carry the full target path, whichever step of the write failed.
        EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // A missing folder: nothing can be created at all.
    EXPECT_THROW(drawhost::writeBmp24(dir.file("no/such/folder/x.bmp"), raster), drawhost::DrawingError);
    // Only the top level is counted, so `inside` does not add to it. A temporary file left beside
    // the target, or a `no` folder made for the second write, would raise the count to 2.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "only the blocking folder may be left";
}

TEST(BmpWriter, ReplacesAnOldFileWhole) {
    testsupport::TempDir dir;
    const std::string path = dir.file("p.bmp");
    // The old file is far longer than the new one of 54 + 2 * 8 = 70 bytes, so writing over it
    // without cutting it off would leave 5000 bytes.
    testsupport::writeFile(path, std::vector<uint8_t>(5000, 0xAB));
    drawhost::Raster raster(2, 2);
    drawhost::writeBmp24(path, raster);
    EXPECT_EQ(readAll(path).size(), 54u + 8u * 2u);
}

} // namespace

namespace {

TEST(PackBgr, MatchesThePlainByteOrderForEveryCountAndStopsAtTheRowsEnd) {
    std::vector<uint32_t> src(40);
    // The top byte stays 0xA0 for all 40 values, and no output byte may be taken from it.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0xA0000000u | uint32_t(i * 0x010203u + 0x0F1E2Du);
    // From an empty row up to 37 pixels, which gives each possible remainder to a packer that
    // works in blocks of 4, 8 or 16.
    for (int32_t count = 0; count <= 37; ++count) {
        // Sixteen guard bytes follow the row; they must still be 0xEE afterwards.
        std::vector<uint8_t> out(size_t(count) * 3 + 16, 0xEE);
        drawhost::packBgr(src.data(), count, out.data());
        for (int32_t x = 0; x < count; ++x) {
            ASSERT_EQ(out[3 * x], uint8_t(src[x])) << "count " << count << " pixel " << x;
            ASSERT_EQ(out[3 * x + 1], uint8_t(src[x] >> 8)) << "count " << count << " pixel " << x;
            ASSERT_EQ(out[3 * x + 2], uint8_t(src[x] >> 16)) << "count " << count << " pixel " << x;
        }
        // Rows packed side by side on several threads: not a byte beyond the row.
        for (size_t i = size_t(count) * 3; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "count " << count << ": wrote past the row at " << i;
    }
}

// A picture given row by row: rows with white margins, white rows, B, G, R bytes or
// BGRX words; the file must hold exactly that, whatever the number of bands.
TEST(BmpWriter, RowSourcesWithMarginsAndWhiteRowsComeOutAsGiven) {
    testsupport::TempDir dir;
    const int32_t width = 7, height = 600; // tall enough for several bands
    // The same three pixels in both layouts: the first word, 0xFF102030, is the bytes 0x30, 0x20,
    // 0x10.
    std::vector<uint32_t> words(3);
    std::vector<uint8_t> bytes(9);
    for (int i = 0; i < 3; ++i) {
        words[size_t(i)] = 0xFF000000u | uint32_t(0x102030 * (i + 1));
        bytes[size_t(3 * i)] = uint8_t(words[size_t(i)]);
        bytes[size_t(3 * i + 1)] = uint8_t(words[size_t(i)] >> 8);
        bytes[size_t(3 * i + 2)] = uint8_t(words[size_t(i)] >> 16);
    }
    for (int32_t bpp : {3, 4})
        for (int32_t bands : {1, 5}) {
            SCOPED_TRACE("bytes per pixel " + std::to_string(bpp) + ", bands " + std::to_string(bands));
            drawhost::setMaxBands(bands);
            drawhost::RowSource rows;
            rows.width = width;
            rows.height = height;
            rows.bytesPerPixel = bpp;
            // A null row leaves left and count unset. The other rows share one buffer that
            // outlives the write and is only read, so the order in which bands ask for rows does
            // not matter.
            rows.row = [&](int32_t y, int32_t& left, int32_t& count) -> const uint8_t* {
                if (y % 3 == 0)
                    return nullptr; // white
                left = y % 5;       // 0..4, so some rows reach the right edge
                count = 3;
                return bpp == 3 ? bytes.data() : reinterpret_cast<const uint8_t*>(words.data());
            };
            const std::string path = dir.file("rows.bmp");
            drawhost::writeBmp24(path, rows);
            engine::clsBitmap b;
            ASSERT_TRUE(b.SetBitmap2(path));
            // For y = 4 the margin is 4, so columns 0 to 3 are white and 4 to 6 hold the three
            // words; y = 3 is white throughout.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t want = 0xFFFFFF;
                    if (y % 3 != 0 && x >= y % 5 && x < y % 5 + 3)
                        want = words[size_t(x - y % 5)] & 0xFFFFFF;
                    const int16_t scanline = int16_t(height - y);
                    const uint32_t got = b.Array3DVal(1, int16_t(x + 1), scanline) |
                                         b.Array3DVal(2, int16_t(x + 1), scanline) << 8 |
                                         b.Array3DVal(3, int16_t(x + 1), scanline) << 16;
                    ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
                }
        }
    // The limit would otherwise stay at 5 for the tests that run after this one.
    drawhost::setMaxBands(0);
}

} // namespace
