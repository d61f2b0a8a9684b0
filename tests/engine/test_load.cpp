/*
 * Loads pictures into clsBitmap from BMP files, from bitmap, window, device context and screen
 * handles and from another object, and checks what the object then holds. The tests generate a
 * patterned picture, load it and read it back through arrayColor, which bridges the two coordinate
 * systems: pictures count from 0 at the top left, the array from 1 at the bottom left. A load that
 * fails must report the expected error number, or return false for an unknown handle, and leave
 * size, handles and pixels as they were. Live handle counts taken before and after a step show
 * whether bitmaps and device contexts are released.
 */
#include "engine/CbfFile.h"
#include "engine/LoadImage.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"
#include "support/Fifo.h"

#include "support/ErrorNumber.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using automation::AutomationError;
using engine::clsBitmap;
using namespace testsupport;

namespace {

// A picture whose every pixel is different, so misplaced rows or columns show.
uint32_t patterned(int32_t x, int32_t y) {
    // Each channel is cut to a byte. 7 and 13 are odd, so red does not repeat within 256 columns,
    // nor green within 256 rows.
    return rgb(uint8_t(x * 7 + 1), uint8_t(y * 13 + 2), uint8_t(x ^ y));
}

// The colour of the array element at column x (1-based) and scan line s (1 = bottom).
uint32_t arrayColor(const clsBitmap& b, int16_t x, int16_t s) {
    // Channel 1 is blue, 2 green and 3 red; putting them back in red, green, blue order makes the
    // result directly comparable with patterned.
    return rgb(b.Array3DVal(3, x, s), b.Array3DVal(2, x, s), b.Array3DVal(1, x, s));
}

// A surface standing in for a window: BGRX rows filled with a pattern.
struct FakeWindow : gdi::Surface {
    // The views handed out by pixels() point into this vector, so it must not be resized while a
    // view is in use.
    std::vector<uint32_t> px;
    int32_t w, h;
    // px is initialised before w and h, so it has to use the parameters. The cast comes before the
    // product so that it is worked out in size_t.
    FakeWindow(int32_t width, int32_t height) : px(size_t(width) * height), w(width), h(height) {
        // Blue holds x and green holds y up to 255; larger values run into the next byte, so the
        // tests read low coordinates.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                px[size_t(y) * w + x] = 0xFF000000u | uint32_t(x) | uint32_t(y) << 8;
    }
    gdi::PixelView pixels() override { return {px.data(), w, h, w}; }
};

} // namespace

TEST(SetBitmap2, RealSizeFileGivesTheFilesPixelsBottomRowFirst) {
    TempDir dir;
    const std::string path = dir.file("r.bmp");
    const auto bytes = makeBmp(1000, 750, patterned);
    writeFile(path, bytes);

    clsBitmap b;
    EXPECT_TRUE(b.SetBitmap2(path));
    EXPECT_EQ(b.Width(), 1000);
    EXPECT_EQ(b.Height(), 750);
    // A file-loaded object keeps three bytes a pixel; one loaded from a handle keeps four.
    EXPECT_EQ(b.channels(), 3);
    // Element (3, 1, 1) is the red byte of the bottom-left pixel.
    EXPECT_EQ(b.Array3DVal(3, 1, 1), uint8_t(patterned(0, 749)));
    EXPECT_EQ(arrayColor(b, 1000, 750), patterned(999, 0));
    EXPECT_EQ(arrayColor(b, 17, 300), patterned(16, 750 - 300));
    const engine::BITMAPINFO info = b.BMInfo();
    // The info header of 40 bytes follows the file header of 14 bytes.
    EXPECT_EQ(0, std::memcmp(&info.BMIHeader, bytes.data() + 14, 40)) << "BMInfo is the file's info header";
    EXPECT_EQ(errorNumberOf([&] { b.Array3DVal(4, 1, 1); }), 9) << "a file-loaded image has three channels";
    EXPECT_EQ(b.Array3D(), 17);
    // A load from a file also makes a device context and a bitmap, not just the array.
    EXPECT_NE(b.ImageDC(), 0);
    EXPECT_NE(b.BMPSource(), 0);
}

TEST(SetBitmap2, PaddedRowsAndLaterPixelOffsetsAreRead) {
    // Widths whose rows need padding in the file, and an offset beyond the headers.
    struct Case {
        int32_t width, height, offBits, infoSize;
        bool padded;
    };
    // Rows in a BMP file are rounded up to 4 bytes: width 1 takes 3 + 1, width 3 takes 9 + 3,
    // width 17 takes 51 + 1 and width 4 exactly 12. Offset 138 is 14 + 124, right after the longer
    // info header; offset 200 leaves a gap that the loader has to skip.
    const Case cases[] = {{1, 1, 54, 40, true}, {3, 2, 54, 40, true},  {5, 3, 54, 40, true},   {17, 4, 54, 40, true},
                          {4, 2, 54, 40, true}, {3, 2, 200, 40, true}, {5, 2, 138, 124, true}, {5, 3, 54, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " offset " << c.offBits << " info "
                                        << c.infoSize << (c.padded ? "" : " unpadded last row"));
        TempDir dir;
        BmpOptions o;
        o.offBits = c.offBits;
        o.infoSize = c.infoSize;
        auto bytes = makeBmp(c.width, c.height, patterned, o);
        // Width 5 has 15 bytes a row, so (4 - 3) % 4 = 1 byte is cut. The outer % 4 turns the 4 of
        // a row that needs no padding into 0.
        if (!c.padded) // some writers leave out the padding of the last row
            bytes.resize(bytes.size() - ((4 - (3 * c.width) % 4) % 4));
        writeFile(dir.file("p.bmp"), bytes);
        clsBitmap b;
        ASSERT_TRUE(b.SetBitmap2(dir.file("p.bmp")));
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(arrayColor(b, int16_t(x + 1), int16_t(c.height - y)), patterned(x, y))
                    << "at (" << x << ", " << y << ")";
        // Width 17 gives 51 here, not the 52 bytes of the file's row.
        EXPECT_EQ(b.rowBytes(), size_t(3 * c.width)) << "the array has no row padding";
    }
}

TEST(SetBitmap2, BrokenFilesFailWithTheirNumberAndLeaveTheObjectAsItWas) {
    TempDir dir;
    const std::string good = dir.file("good.bmp");
    writeFile(good, makeBmp(4, 2, patterned));

    struct Case {
        const char* what;
        std::function<BmpOptions()> options;
        // The numbers are automation errors: 321 is an invalid file format, 9 a subscript out of
        // range, 62 input past the end of the file.
        int expected;
    };
    // Wraps a change to the options into a function that starts from fresh defaults at each call,
    // so no case inherits another's fault.
    auto with = [](auto f) {
        return [f] {
            BmpOptions o;
            f(o);
            return o;
        };
    };
    // Each fault of the headers, with its reason, is a case of test_bmp_headers.cpp;
    // these come from files, as a load meets them.
    const Case cases[] = {
        {"no BM signature", with([](BmpOptions& o) { o.signature[0] = 'X'; }), 321},
        {"compressed", with([](BmpOptions& o) { o.compression = 1; }), 321},
        {"top-down", with([](BmpOptions& o) { o.topDown = true; }), 9},
        {"pixels cut short", with([](BmpOptions& o) { o.truncateTo = 54 + 12 + 5; }), 62},
        {"headers cut short", with([](BmpOptions& o) { o.truncateTo = 30; }), 62},
        {"one byte", with([](BmpOptions& o) { o.truncateTo = 1; }), 321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.bmp");
        // For the case with cut pixels, 54 header bytes, the bottom row of 12 and 5 bytes of the
        // top row remain, 71 of 78. One byte cannot hold the signature and gives 321, while 30
        // bytes still hold it and run out later, giving 62.
        writeFile(path, makeBmp(4, 2, patterned, c.options()));
        clsBitmap b;
        // The object has to hold a picture first, otherwise there would be no earlier state for
        // the failed load to preserve.
        ASSERT_TRUE(b.SetBitmap2(good));
        const int32_t dc = b.ImageDC(), bmp = b.BMPSource();
        EXPECT_EQ(errorNumberOf([&] { b.SetBitmap2(path); }), c.expected);
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 2);
        // The same handle values show that the failed load did not replace the context or the
        // bitmap.
        EXPECT_EQ(b.ImageDC(), dc);
        EXPECT_EQ(b.BMPSource(), bmp);
        EXPECT_EQ(arrayColor(b, 1, 2), patterned(0, 0));
    }
}

TEST(SetBitmap2, SizesAndPathsThatCannotBeLoaded) {
    TempDir dir;
    // Writes a file with the pixels of a 1 x 1 picture but any size in its header: width is at
    // offset 14 + 4 = 18, height at 22.
    auto header = [&](int32_t w, int32_t h) {
        auto bytes = makeBmp(1, 1, patterned);
        std::memcpy(bytes.data() + 18, &w, 4);
        std::memcpy(bytes.data() + 22, &h, 4);
        writeFile(dir.file("h.bmp"), bytes);
        return dir.file("h.bmp");
    };
    clsBitmap b;
    // Three bytes a pixel would make about 1.4e19 bytes, more than a signed 64-bit integer holds,
    // and the outcome must still be 62.
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap2(header(2147483647, 2147483647)); }), 62)
        << "a size larger than the file, checked before allocating";
    // Error 53 is file not found; 75, used below for the folder and the unreadable file, is a path
    // or file access error.
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap2(dir.file("missing.bmp")); }), 53);
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap2(dir.path().string()); }), 75) << "a folder";
    // Root can read a file whatever its mode, so the case would not fail there and is left out.
    if (geteuid() != 0) {
        writeFile(dir.file("locked.bmp"), makeBmp(1, 1, patterned));
        chmod(dir.file("locked.bmp").c_str(), 0);
        EXPECT_EQ(errorNumberOf([&] { b.SetBitmap2(dir.file("locked.bmp")); }), 75);
    }
    // One object went through all the failures, so none of them may have left it partly loaded.
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(b.ImageDC(), 0);
}

TEST(SetBitmap, BitmapHandleIsAdoptedAndReadAs32Bits) {
    // Counted outside the inner block, whose end destroys b; only then can the count be back where
    // it was.
    const size_t before = gdi::LiveHandleCount();
    {
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 3, 2);
        gdi::SelectObject(dc, bmp);
        const uint32_t rows[6] = {0x00010203, 0x00040506, 0x00070809, 0x000A0B0C, 0x000D0E0F, 0x00101112};
        gdi::BITMAPINFO info{};
        // The negative height makes the first three values the top row, so 0x000A0B0C starts the
        // bottom row.
        info.BMIHeader = {40, 3, -2, 1, 32, 0, 0, 0, 0, 0, 0}; // top-down source rows
        ASSERT_EQ(gdi::SetDIBits(dc, bmp, 0, 2, rows, &info, gdi::DIB_RGB_COLORS), 2);
        // GDI lets a bitmap be selected into only one device context at a time, so the test's own
        // context goes before the object takes the bitmap over.
        gdi::DeleteDC(dc);

        clsBitmap b;
        EXPECT_TRUE(b.SetBitmap(static_cast<int32_t>(bmp)));
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(b.channels(), 4);
        EXPECT_EQ(b.BMPSource(), static_cast<int32_t>(bmp));
        EXPECT_EQ(b.BMInfo().BMIHeader.biBitCount, 32);
        EXPECT_EQ(b.BMInfo().BMIHeader.biSizeImage, 3 * 4 * 2);
        // Scan line 1 is the bottom row: 0x0A0B0C has blue 0x0C.
        EXPECT_EQ(b.Array3DVal(1, 1, 1), 0x0C);
        EXPECT_EQ(b.Array3DVal(3, 3, 2), 0x07);
        // The source values have 0 in this byte, yet it reads 0xFF after the load.
        EXPECT_EQ(b.Array3DVal(4, 1, 1), 0xFF) << "the fourth byte of a handle-loaded pixel";
    }
    EXPECT_EQ(gdi::LiveHandleCount(), before) << "the object deletes the bitmap it adopted and its DC";
}

TEST(SetBitmap, WindowsNeedSizesAndGiveTheirTopLeftCorner) {
    FakeWindow window(300, 200);
    const gdi::HWND hwnd = gdi::RegisterWindow(&window);
    {
        clsBitmap noSize;
        // Without sizes a window cannot be loaded, whereas a bitmap handle can, as the test above
        // shows.
        EXPECT_EQ(errorNumberOf([&] { noSize.SetBitmap(static_cast<int32_t>(hwnd)); }), 9);
    }
    clsBitmap b;
    EXPECT_TRUE(b.SetBitmap(static_cast<int32_t>(hwnd), 200, 100));
    EXPECT_EQ(b.Width(), 200);
    EXPECT_EQ(b.Height(), 100);
    // The window's pixel (x, y) from the top holds blue x and green y; scan line 1 is row 99.
    EXPECT_EQ(b.Array3DVal(1, 5, 1), 4);
    EXPECT_EQ(b.Array3DVal(2, 5, 1), 99);
    EXPECT_EQ(b.Array3DVal(2, 1, 100), 0);
    // The registry was given a pointer to a local object, so the entry has to go before the
    // function ends.
    gdi::UnregisterWindow(hwnd);
}

TEST(SetBitmap, ScreenAndUnknownHandles) {
    FakeWindow screen(640, 480);
    gdi::SetScreenSurface(&screen);
    clsBitmap s;
    // Handle 0 means the screen, here the surface set just before.
    EXPECT_TRUE(s.SetBitmap(0, 100, 50));
    EXPECT_EQ(s.Array3DVal(1, 100, 50), 99) << "the top-left 100 x 50 of the screen";
    // Takes back the pointer to a local surface; the last check below also depends on there being
    // no screen.
    gdi::SetScreenSurface(nullptr);

    clsBitmap u;
    // Taken while s is alive, so its handles are in both counts and only those of the failed load
    // could make a difference.
    const size_t handles = gdi::LiveHandleCount();
    EXPECT_FALSE(u.SetBitmap(0x7FFF0001, 4, 3)) << "none of the three kinds: a quiet failure";
    EXPECT_FALSE(u.isLoaded()) << "a failed SetBitmap leaves the object as it was";
    EXPECT_EQ(u.Width(), 0);
    EXPECT_EQ(gdi::LiveHandleCount(), handles) << "nothing made for the failed load is kept";
    clsBitmap noScreen;
    EXPECT_FALSE(noScreen.SetBitmap(0, 100, 50)) << "without a screen, the screen is an unknown handle";
}

TEST(SetBitmap, AFailedLoadLeavesTheObjectAsItWasAndAllocatesNothingTooLarge) {
    FakeWindow window(30, 20);
    const gdi::HWND hwnd = gdi::RegisterWindow(&window);
    clsBitmap b;
    // Gives b a known 8 x 6 state; every failure below is followed by a check against it.
    ASSERT_TRUE(b.SetBitmap(static_cast<int32_t>(hwnd), 8, 6));
    const int32_t dc = b.ImageDC(), bmp = b.BMPSource();
    const uint8_t corner = b.Array3DVal(1, 3, 6);
    const size_t handles = gdi::LiveHandleCount();
    // Repeats the whole comparison after each failure, with the label telling which one broke it.
    // The expected image size is 8 * 4 * 6 = 192 bytes.
    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(b.Width(), 8);
        EXPECT_EQ(b.Height(), 6);
        EXPECT_EQ(b.ImageDC(), dc);
        EXPECT_EQ(b.BMPSource(), bmp);
        EXPECT_EQ(b.BMInfo().BMIHeader.biWidth, 8);
        EXPECT_EQ(b.BMInfo().BMIHeader.biSizeImage, 8 * 4 * 6);
        EXPECT_EQ(b.Array3DVal(1, 3, 6), corner);
        EXPECT_EQ(gdi::LiveHandleCount(), handles);
    };
    // Its own device context at the largest 16-bit size would be 4.3 GB of pixels
    // twice over: refused before anything is allocated.
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap(b.ImageDC(), 32767, 32767); }), 7);
    unchanged("32767 x 32767");
    // 16384 x 16384 x 4 is exactly 2^30 bytes; one more column adds 65536 and must be refused.
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap(b.ImageDC(), 16385, 16384); }), 7);
    unchanged("one column beyond the limit");
    // A negative size is a subscript error, 9, not the out of memory error of a size too large.
    EXPECT_EQ(errorNumberOf([&] { b.SetBitmap(static_cast<int32_t>(hwnd), -5, 4); }), 9);
    unchanged("a negative width");
    EXPECT_FALSE(b.SetBitmap(0x7FFF0001, 4, 3));
    unchanged("an unknown handle");
    const gdi::HDC memory = gdi::CreateCompatibleDC(0);
    EXPECT_EQ(gdi::CreateCompatibleBitmap(memory, 32767, 32767), 0u) << "the layer below keeps the limit too";
    gdi::DeleteDC(memory);
    gdi::UnregisterWindow(hwnd);
}

TEST(SetBitmap2, WhatIsNoRegularFileFailsAtOnceAndEveryMessageNamesTheFile) {
    TempDir dir;
    // Returns number and message together, or 0 and an empty text when nothing is raised, so that
    // both can be checked from one call.
    const auto failure = [](const std::function<void()>& f) -> std::pair<int, std::string> {
        try {
            f();
        } catch (const AutomationError& e) {
            return {e.number(), e.what()};
        }
        return {0, ""};
    };
    {
        // Without the check, open() waits for a writer for ever: a server is stuck.
        Fifo fifo(dir.file("pipe.bmp"));
        clsBitmap b;
        const auto [number, message] = failure([&] { b.SetBitmap2(fifo.path()); });
        EXPECT_EQ(number, 53) << "as a missing file";
        EXPECT_NE(message.find("pipe.bmp': not a regular file (a FIFO)"), std::string::npos) << message;
        // LoadImageA reports failure by returning 0 instead of raising an error.
        EXPECT_EQ(engine::LoadImageA(fifo.path()), 0u);
        EXPECT_EQ(failure([&] { engine::ReadCbfFile(fifo.path()); }).first, 53);
        // Asked after all three readers have tried the FIFO, so it covers each of them.
        EXPECT_FALSE(fifo.readerWaited()) << "a reader opened the FIFO and waited";
        EXPECT_FALSE(b.isLoaded());
    }
    clsBitmap b;
    // Names are bytes; one that is no UTF-8 is shown escaped, not as a replacement character.
    const std::string odd = dir.file("m\xFFissing\x01.bmp");
    // The bytes 0xFF and 0x01 must appear as backslash, x and two hex digits. In this literal the
    // backslashes are doubled, as it looks for that text and not for the bytes.
    EXPECT_NE(failure([&] { b.SetBitmap2(odd); }).second.find("m\\xFFissing\\x01.bmp':"), std::string::npos)
        << failure([&] { b.SetBitmap2(odd); }).second;
}

TEST(SetBitmap, BitmapLargerOrSmallerThanTheMaximumsIsClipped) {
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 2, 2);
    gdi::DeleteDC(dc);
    clsBitmap b;
    EXPECT_TRUE(b.SetBitmap(static_cast<int32_t>(bmp), 4, 3));
    // Channel 4 is the one to read, because it is 0xFF for a copied pixel even if that pixel is
    // black.
    EXPECT_EQ(b.Array3DVal(4, 2, 2), 0xFF) << "inside the bitmap";
    EXPECT_EQ(b.Array3DVal(4, 3, 1), 0) << "right of the bitmap stays zero";
    EXPECT_EQ(b.Array3DVal(4, 1, 3), 0) << "above the bitmap stays zero";
}

TEST(SetBitmap2, LoadingAgainReleasesTheEarlierHandles) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), makeBmp(4, 2, patterned));
    clsBitmap b;
    b.SetBitmap2(dir.file("a.bmp"));
    // Counted after the first load, since a loaded object holds handles; a second load must
    // replace them and add none.
    const size_t afterFirst = gdi::LiveHandleCount();
    b.SetBitmap2(dir.file("a.bmp"));
    EXPECT_EQ(gdi::LiveHandleCount(), afterFirst);
}

TEST(LoadImageA, LoadsEveryRgbFormAsABitmapThatSetBitmapAdopts) {
    struct Case {
        const char* what;
        int16_t bits;
        bool topDown;
    };
    for (Case c : {Case{"24-bit bottom-up", 24, false},
                   {"24-bit top-down", 24, true},
                   {"32-bit bottom-up", 32, false},
                   {"32-bit top-down", 32, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BmpOptions o;
        o.topDown = c.topDown;
        auto bytes = makeBmp(5, 3, patterned, o);
        if (c.bits == 32) {
            // Re-lay the 24-bit rows as 32-bit ones.
            std::vector<uint8_t> wide(54 + 5 * 4 * 3);
            std::memcpy(wide.data(), bytes.data(), 54);
            int16_t bpp = 32;
            // The bit count is at offset 14 + 14 = 28.
            std::memcpy(wide.data() + 28, &bpp, 2);
            // Source rows are 16 bytes apart, 15 of pixels and 1 of padding; target rows are 20
            // bytes apart. Rows keep their order, so the direction set in the header stays valid.
            for (int r = 0; r < 3; ++r)
                for (int x = 0; x < 5; ++x)
                    std::memcpy(wide.data() + 54 + r * 20 + x * 4, bytes.data() + 54 + r * 16 + x * 3, 3);
            bytes = wide;
        }
        writeFile(dir.file("i.bmp"), bytes);
        const gdi::HBITMAP bmp = engine::LoadImageA(dir.file("i.bmp"));
        ASSERT_NE(bmp, 0u);
        clsBitmap b;
        // SetBitmap adopts the handle, so the test does not delete it.
        b.SetBitmap(static_cast<int32_t>(bmp));
        ASSERT_EQ(b.Width(), 5);
        ASSERT_EQ(b.Height(), 3);
        // The expectation is the same for both row directions: top-down files must not come out
        // upside down.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(arrayColor(b, int16_t(x + 1), int16_t(3 - y)), patterned(x, y)) << x << ", " << y;
    }
    TempDir dir;
    writeFile(dir.file("bad.bmp"), {'B', 'M', 0});
    // The signature is right but the headers are missing; this and a missing file both give 0.
    EXPECT_EQ(engine::LoadImageA(dir.file("bad.bmp")), 0u);
    EXPECT_EQ(engine::LoadImageA(dir.file("missing.bmp")), 0u);
}

// A copy of a loaded object is what loading its file again gives, without the file:
// the array, the header, handles of its own; an empty source changes nothing.
TEST(LoadCopyOf, GivesWhatSetBitmap2OfTheSameFileGives) {
    TempDir dir;
    const std::string path = dir.file("p.bmp");
    writeFile(path, makeBmp(7, 5, patterned));
    // loaded is the yardstick, read from the file before it is overwritten; the copy is compared
    // with it and not with its own source.
    clsBitmap source, loaded, copy;
    ASSERT_TRUE(source.SetBitmap2(path));
    ASSERT_TRUE(loaded.SetBitmap2(path));
    writeFile(path, makeBmp(3, 3, patterned)); // the copy never reads the file
    copy.loadCopyOf(source);
    EXPECT_EQ(copy.Width(), loaded.Width());
    EXPECT_EQ(copy.Height(), loaded.Height());
    EXPECT_EQ(copy.channels(), loaded.channels());
    const engine::BITMAPINFO a = copy.BMInfo(), b = loaded.BMInfo();
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    EXPECT_EQ(0, std::memcmp(copy.bits(), loaded.bits(), loaded.rowBytes() * size_t(loaded.Height())));
    EXPECT_NE(copy.ImageDC(), 0);
    EXPECT_NE(copy.ImageDC(), source.ImageDC());
    EXPECT_NE(copy.BMPSource(), source.BMPSource());
    // Blue of the bottom-left pixel (0, 4) is 0 ^ 4 = 4 in the source, so reading 0x5A there could
    // only come from shared storage.
    copy.setArray3DVal(1, 1, 1, 0x5A);
    EXPECT_NE(source.Array3DVal(1, 1, 1), 0x5A) << "the arrays are apart";

    clsBitmap empty;
    EXPECT_EQ(errorNumberOf([&] { copy.loadCopyOf(empty); }), 9);
    EXPECT_EQ(copy.Width(), 7) << "a failed copy leaves the object as it was";
    // The copy already holds handles at this point, so copying again must give back as many as it
    // takes.
    const size_t handles = gdi::LiveHandleCount();
    copy.loadCopyOf(source);
    EXPECT_EQ(gdi::LiveHandleCount(), handles) << "the earlier handles are let go";

    // A bitmap taken from a handle keeps 4 bytes a pixel; its copy does too.
    FakeWindow screen(640, 480);
    gdi::SetScreenSurface(&screen);
    clsBitmap fromScreen;
    ASSERT_TRUE(fromScreen.SetBitmap(0, 100, 50));
    // The screen is gone before the copy is made, so its pixels can come only from fromScreen.
    gdi::SetScreenSurface(nullptr);
    copy.loadCopyOf(fromScreen);
    // The copy held three channels until now; it has to take over the source's layout along with
    // its pixels.
    EXPECT_EQ(copy.channels(), 4);
    EXPECT_EQ(copy.Array3DVal(1, 100, 50), fromScreen.Array3DVal(1, 100, 50));
}
