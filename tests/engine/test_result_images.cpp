/*
 * Checks how a clsBitmap, whether loaded or painted after a Compare, ends up as a BMP, CBF or GIF
 * file or as the picture of a box. Most checks reduce both sides to the same plain form, B, G, R
 * bytes with the bottom row first, through colourBytes and boxBytes, and compare the arrays whole.
 * DifferenceImage supplies the usual input, and its paint must run before a test expects coloured
 * pixels. CreateCBF and CreateGIF pass through a scratch box and a converter looked up by class
 * name; both are process-wide, so the ScratchBox fixture swaps the box in and restores both
 * afterwards. Failures are compared by error number, mostly together with a check that no file was
 * left.
 */
#include "engine/CbfFile.h"
#include "engine/HeadlessPictureBox.h"
#include "engine/ScratchPictureBox.h"
#include "engine/clsBitmap.h"
#include "engine/clsGrfConvert.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
using engine::clsBitmap;
using engine::HeadlessPictureBox;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs f and returns the number of the AutomationError it throws, or 0 if it returns normally. An
// exception of another type passes through and fails the test.
int32_t errorOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const AutomationError& e) {
        if (message)
            *message = e.what();
        return e.number();
    }
    return 0;
}

// Binary mode keeps each byte as stored. A file that can't be opened gives an empty vector, so
// callers check the size before they index.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Copies the bytes instead of casting the pointer, since offsets such as 10 and 22 are not aligned
// for a 4-byte value. The offset is not checked against the size.
template <typename T> T fieldAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The colour bytes B, G, R of every pixel, scan line 1 first.
std::vector<uint8_t> colourBytes(const clsBitmap& b) {
    // Steps by channels() but takes three bytes per pixel, so a 24-bit and a 32-bit image with the
    // same colours give equal arrays.
    std::vector<uint8_t> out;
    for (int32_t s = 1; s <= b.Height(); ++s) {
        auto row = b.row(s);
        for (int32_t x = 0; x < b.Width(); ++x)
            out.insert(out.end(), row.begin() + x * b.channels(), row.begin() + x * b.channels() + 3);
    }
    return out;
}

Variant boxVariant(const std::shared_ptr<HeadlessPictureBox>& box) {
    return Variant::fromObject(box);
}

// The box's persistent image as B, G, R bytes, bottom row first, to compare with an array.
std::vector<uint8_t> boxBytes(const HeadlessPictureBox& box) {
    const gdi::PixelView v = gdi::BitmapPixels(box.Image()->Handle());
    std::vector<uint8_t> out;
    // Row 0 of the view is the top one, so counting down puts the bottom row first, as colourBytes
    // does.
    for (int32_t y = v.height - 1; y >= 0; --y)
        for (int32_t x = 0; x < v.width; ++x) {
            // A box pixel holds blue in its low byte; taking the bytes from low to high gives B,
            // G, R.
            const uint32_t p = v.row(y)[x];
            out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        }
    return out;
}

// Builds a 32-bit bitmap from a picture function. The device context is needed just for creating
// it; the handle goes to the caller and is not deleted here.
gdi::HBITMAP bitmapOf(int32_t w, int32_t h, const Picture& pic) {
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, w, h);
    gdi::DeleteDC(dc);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = pic(x, y);
            // Swaps red and blue between the two colour layouts: a picture's pure red, 0x0000FF,
            // becomes 0xFF0000 in the bitmap.
            gdi::BitmapPixels(bmp).row(y)[x] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
    return bmp;
}

// A difference image: 8 x 3 after Compare, additions green, removals blue.
struct DifferenceImage {
    TempDir dir;
    clsBitmap revised, baseline, receiver;
    Variant addColor, removeColor, additions, removals;
    DifferenceImage() {
        // Revised and baseline differ in three cells, counted from 1: additions at (3, 1) and (4,
        // 1), a removal at (6, 2). The mark at (1, 3) is in both. The receiver loads n.bmp as
        // well, so this line has to write it first.
        revised.SetBitmap2(writeAsciiBmp(dir, "n.bmp", {"..##....", "........", "#......."}));
        receiver.SetBitmap2(dir.file("n.bmp"));
        baseline.SetBitmap2(writeAsciiBmp(dir, "b.bmp", {"........", ".....#..", "#......."}));
        receiver.Compare(&revised, &baseline, addColor, removeColor, additions, removals);
    }
    // Colours the receiver from the lists that Compare filled in the constructor. It is separate
    // so that tests can also look at the unpainted image. The values have blue in the high byte,
    // so 0xFF0000 is blue.
    void paint() {
        receiver.OverlayAdded(0x00FF00, additions);
        receiver.OverlayRemoved(0xFF0000, removals);
    }
};

// Passes every call by name to a headless box: a picture box of another kind, as a
// client or the viewer might hand in.
class ForwardingBox final : public automation::DispatchObject {
public:
    // Open to the tests, which read the inner box to see that the forwarded calls arrived.
    std::shared_ptr<HeadlessPictureBox> inner = std::make_shared<HeadlessPictureBox>();
    // Lends the inner box's table, so an id looked up here means the same member when invoke
    // passes it on.
    const automation::DispatchTable& dispatchTable() const override { return inner->dispatchTable(); }
    Variant invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) override {
        return inner->invoke(dispid, kind, args);
    }
};

// Records what a converter is asked, and whether the input file existed by then.
struct ConverterLog {
    // Kept outside the converters because each call makes a new one; the log gathers what all of
    // them were asked, in order.
    int created = 0;
    std::vector<std::string> calls;
};

// Stands in for the real converter. It uses the real class's table, so ids turn back into member
// names, and writes no output file.
class RecordingConverter final : public automation::DispatchObject {
public:
    explicit RecordingConverter(ConverterLog& log) : log_(log) { ++log_.created; }
    const automation::DispatchTable& dispatchTable() const override { return engine::clsGrfConvert::Table(); }
    Variant invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) override {
        const std::string name = dispatchTable().findById(dispid)->name;
        // A property put is logged with its value. Any other kind of call is logged with whether
        // the input exists at that moment, which shows if the BMP was written before the converter
        // was asked.
        if (kind == InvokeKind::PropertyPut) {
            log_.calls.push_back(name + "=" + args[0].toString());
            if (name == "InFileName")
                in_ = args[0].toString();
        } else {
            log_.calls.push_back(name + (fs::exists(in_) ? " (input exists)" : " (no input)"));
        }
        return {};
    }

private:
    // A reference to the test's own log, which must outlive the converter.
    ConverterLog& log_;
    // Belongs to one converter, so a new one starts with an empty path and would log "no input"
    // until InFileName is set.
    std::string in_;
};

// Puts a box of the test's own in place of frmPix.Picture3 and the real converter
// back afterwards.
struct ScratchBox : ::testing::Test {
    std::shared_ptr<HeadlessPictureBox> scratch = std::make_shared<HeadlessPictureBox>();
    void SetUp() override {
        // The provider captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        engine::frmPix::setPicture3Provider([this] { return scratch; });
    }
    void TearDown() override {
        engine::frmPix::setPicture3Provider(nullptr);
        // Some tests replace or unregister the converter in the shared registry; without this,
        // later tests would meet a recording converter or none.
        engine::registerConverterClass();
    }
};

} // namespace

// Takes three kinds of source through CreateBMP and checks the header, the pixels read back, the
// box, and that writeBmpFromArray gives an identical file.
TEST(ResultImages, CreateBmpWritesEveryPixelExactlyAndSizesTheBox) {
    DifferenceImage diff;
    diff.paint();
    TempDir dir;
    const std::string odd = dir.file("odd.bmp");
    // Five pixels take 15 bytes, so each file row gets one byte of padding, which must not leak
    // into the colours.
    writeFile(odd, makeBmp(5, 2, [](int32_t x, int32_t y) { return rgb(uint8_t(40 * x), uint8_t(90 * y), 7); }));
    clsBitmap oddWidth, handleLoaded;
    oddWidth.SetBitmap2(odd);
    handleLoaded.SetBitmap(
        static_cast<int32_t>(bitmapOf(3, 2, [](int32_t x, int32_t y) { return rgb(1, uint8_t(x), uint8_t(y)); })));
    const struct {
        const char* name;
        clsBitmap& image;
    } cases[] = {{"difference image", diff.receiver}, {"odd width, padded rows", oddWidth}, {"32-bit", handleLoaded}};
    for (const auto& c : cases) {
        // Starts at a size that none of the images has, so the size checked below must come from
        // CreateBMP.
        auto box = std::make_shared<HeadlessPictureBox>(40, 30);
        const std::string path = dir.file(std::string(c.name) + ".BMP");
        c.image.CreateBMP(boxVariant(box), path);
        const std::vector<uint8_t> file = readAll(path);
        const int32_t w = c.image.Width(), h = c.image.Height();
        // Rounds a row up to a multiple of 4 bytes: width 5 gives 15 and then 16, width 3 gives 9
        // and then 12, width 8 stays at 24.
        const size_t fileRow = (size_t(w) * 3 + 3) & ~size_t(3);
        // The 8 x 3 image gives 54 + 24 * 3 = 126 bytes. A wrong size ends the test before the
        // header fields are read.
        ASSERT_EQ(file.size(), 54 + fileRow * h) << c.name;
        EXPECT_EQ(file[0], 'B') << c.name;
        EXPECT_EQ(fieldAt<int32_t>(file, 10), 54) << c.name << ": pixels at offset 54";
        // In a BMP header a positive height means the bottom row comes first.
        EXPECT_EQ(fieldAt<int32_t>(file, 22), h) << c.name << ": bottom-up";
        EXPECT_EQ(fieldAt<int16_t>(file, 28), 24) << c.name;
        clsBitmap back;
        back.SetBitmap2(path);
        EXPECT_EQ(colourBytes(back), colourBytes(c.image)) << c.name << ": every colour exactly";
        // The box is measured at 15 units per pixel and has no border here, so 8 pixels make 120.
        EXPECT_EQ(box->Width(), 15.0 * w) << c.name;
        EXPECT_EQ(box->Height(), 15.0 * h) << c.name;
        EXPECT_EQ(boxBytes(*box), colourBytes(c.image)) << c.name << ": the box shows the image";
        EXPECT_EQ(box->refreshCount(), 1) << c.name;
        // The save that no box shows writes the same file.
        c.image.writeBmpFromArray(path + ".unboxed");
        EXPECT_EQ(readAll(path + ".unboxed"), file) << c.name;
    }
    // A bitmap with nothing loaded fails with error 9 before any file is created.
    EXPECT_EQ(errorOf([&] { clsBitmap().writeBmpFromArray(dir.file("empty.BMP")); }), 9);
    EXPECT_FALSE(fs::exists(dir.file("empty.BMP")));
    // White stays exactly white and the overlay colours exact (x 3, y 1 is an addition).
    clsBitmap back;
    back.SetBitmap2(dir.file("difference image.BMP"));
    EXPECT_EQ(back.Array3DVal(1, 1, 3), 255);
    EXPECT_EQ(back.Array3DVal(2, 1, 3), 255);
    EXPECT_EQ(back.Array3DVal(3, 1, 3), 255);
    EXPECT_EQ(back.Array3DVal(1, 3, 3), 0);
    EXPECT_EQ(back.Array3DVal(2, 3, 3), 255);
    EXPECT_EQ(back.Array3DVal(1, 6, 2), 255) << "the removal at (6, 2) is blue";
    EXPECT_EQ(back.Array3DVal(2, 6, 2), 0);
}

TEST(ResultImages, CreateBmpThroughABoxCalledByName) {
    DifferenceImage diff;
    diff.paint();
    TempDir dir;
    auto box = std::make_shared<ForwardingBox>();
    diff.receiver.CreateBMP(Variant::fromObject(box), dir.file("c.bmp"));
    clsBitmap back;
    back.SetBitmap2(dir.file("c.bmp"));
    EXPECT_EQ(colourBytes(back), colourBytes(diff.receiver));
    // The box began without this width, so 8 shows that the sizing reached the inner box through
    // invoke.
    EXPECT_EQ(box->inner->innerWidthPx(), 8);
}

TEST(ResultImages, CreateBmpFailsCleanlyAndNeverLeavesAPartialFile) {
    DifferenceImage diff;
    TempDir dir;
    const std::string target = dir.file("r.bmp");
    auto box = std::make_shared<HeadlessPictureBox>();
    // An object that lacks a picture box's members gives 438; a value that is no object at all
    // gives 13.
    const struct {
        const char* what;
        Variant box;
        int32_t error;
    } notBoxes[] = {{"a bitmap", Variant::fromObject(std::make_shared<clsBitmap>()), 438},
                    {"a number", Variant::fromInt32(7), 13},
                    {"nothing", Variant(), 13}};
    for (const auto& c : notBoxes) {
        EXPECT_EQ(errorOf([&] { diff.receiver.CreateBMP(c.box, target); }), c.error) << c.what;
        EXPECT_FALSE(fs::exists(target)) << c.what;
    }
    std::string message;
    const std::string missing = dir.file("no/such/folder/r.bmp");
    // The folder is missing, so the error is 76 and the message must hold the full path.
    EXPECT_EQ(errorOf([&] { diff.receiver.CreateBMP(boxVariant(box), missing); }, &message), 76);
    EXPECT_NE(message.find(missing), std::string::npos) << message;
    EXPECT_EQ(errorOf([&] { diff.receiver.CreateBMP(boxVariant(box), dir.path().string()); }), 75)
        << "a folder is not replaced";
    EXPECT_EQ(errorOf([&] { diff.receiver.CreateBMP(boxVariant(box), ""); }), 75);
    // A link planted under the target's name is replaced, not written through.
    const std::string elsewhere = dir.file("elsewhere");
    writeFile(elsewhere, {'k', 'e', 'e', 'p'});
    // create_symlink throws if the name is taken, so this also relies on none of the failed calls
    // above having created the target.
    fs::create_symlink(elsewhere, target);
    diff.receiver.CreateBMP(boxVariant(box), target);
    // The target must now be a plain file, and the file the link pointed to must still hold its
    // four bytes.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readAll(elsewhere), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Nothing but the two files is left in the folder.
    size_t entries = 0;
    // A temporary file left by any of the calls above, failed or not, would show up here as an
    // extra entry.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_TRUE(e.path() == target || e.path() == elsewhere) << e.path();
    }
    EXPECT_EQ(entries, 2u);
    clsBitmap empty;
    EXPECT_EQ(errorOf([&] { empty.CreateBMP(boxVariant(box), dir.file("e.bmp")); }), 9);
    EXPECT_FALSE(fs::exists(dir.file("e.bmp")));
}

TEST_F(ScratchBox, ConverterIsCreatedAfreshAndAskedAfterTheBmpExists) {
    ConverterLog log;
    // The factory refers to the local log, so it must not be called after this test; TearDown
    // registers the real class again.
    automation::ClassRegistry::instance().registerClass("corvaneClasses.clsGrfConvert",
                                                        [&log] { return std::make_shared<RecordingConverter>(log); });
    DifferenceImage diff;
    TempDir dir;
    diff.receiver.CreateCBF(dir.file("a.bmp"), dir.file("a.cbf"));
    diff.receiver.CreateGIF(dir.file("b.bmp"), dir.file("b.gif"));
    // Two conversions make two objects, so no file name can carry over from one to the next.
    EXPECT_EQ(log.created, 2);
    // Both names must be set before the method is called, and the BMP must exist by then.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"InFileName=" + dir.file("a.bmp"), "OutFileName=" + dir.file("a.cbf"),
                                        "BMPtoCBF (input exists)", "InFileName=" + dir.file("b.bmp"),
                                        "OutFileName=" + dir.file("b.gif"), "makeGIF (input exists)"}));
    EXPECT_EQ(scratch->Picture()->Type(), 0) << "the scratch box is cleared";
    // Clearing removes the picture but not the size: 8 x 3 pixels of 3 bytes make 72 bytes, all
    // white.
    EXPECT_EQ(boxBytes(*scratch), std::vector<uint8_t>(8 * 3 * 3, 255));
}

// The BMP is written before the converter is created, so error 429 leaves the BMP in place. The
// scratch box is cleared after a conversion that worked, so here it still shows the image.
TEST_F(ScratchBox, WithoutAConverterTheBmpIsWrittenAndTheCallFails) {
    automation::ClassRegistry::instance().unregisterClass("corvaneClasses.clsGrfConvert");
    DifferenceImage diff;
    diff.paint();
    TempDir dir;
    EXPECT_EQ(errorOf([&] { diff.receiver.CreateGIF(dir.file("a.bmp"), dir.file("a.gif")); }), 429);
    EXPECT_TRUE(fs::exists(dir.file("a.bmp")));
    EXPECT_FALSE(fs::exists(dir.file("a.gif")));
    EXPECT_EQ(boxBytes(*scratch), colourBytes(diff.receiver)) << "the scratch box keeps the image";
    // A path that can't be written stops before the converter.
    EXPECT_EQ(errorOf([&] { diff.receiver.CreateCBF(dir.file("none/a.bmp"), dir.file("a.cbf")); }), 76);
}

TEST_F(ScratchBox, CbfHoldsThePixelsAndASecondCallReplacesTheBmp) {
    // SetUp does not register the converter, so the test does it and does not depend on what ran
    // earlier.
    engine::registerConverterClass();
    DifferenceImage diff;
    diff.paint();
    TempDir dir;
    diff.receiver.CreateCBF(dir.file("x.bmp"), dir.file("x.cbf"));
    const engine::CbfImage cbf = engine::ReadCbfFile(dir.file("x.cbf"));
    EXPECT_EQ(cbf.width, 8);
    EXPECT_EQ(cbf.height, 3);
    // CBF pixels come back as B, G, R without padding, bottom row first, so they compare directly
    // with colourBytes.
    EXPECT_EQ(cbf.pixels, colourBytes(diff.receiver));
    // Uses the same two paths with another image: both files must be replaced, and the converter
    // must read the new BMP.
    diff.revised.CreateCBF(dir.file("x.bmp"), dir.file("x.cbf"));
    clsBitmap bmp;
    bmp.SetBitmap2(dir.file("x.bmp"));
    EXPECT_EQ(colourBytes(bmp), colourBytes(diff.revised));
    EXPECT_EQ(engine::ReadCbfFile(dir.file("x.cbf")).pixels, colourBytes(diff.revised));
}

// Each case damages one thing in a valid file. Content that is wrong gives 321, a file that ends
// too early gives 62, and a missing file gives 53.
TEST(ResultImages, CbfReaderRejectsDamagedFiles) {
    TempDir dir;
    std::vector<uint8_t> pixels(4 * 2 * 3, 200);
    pixels[5] = 1;
    engine::WriteCbfFile(dir.file("good.cbf"), 4, 2, pixels.data());
    const std::vector<uint8_t> good = readAll(dir.file("good.cbf"));
    // Shows that the undamaged file reads back, so the errors below come from the damage.
    EXPECT_EQ(engine::ReadCbfFile(dir.file("good.cbf")).pixels, pixels);
    // The cases rely on byte positions: width from byte 8, height from 12, stream length from 16,
    // low byte first. Height 3 claims 4 * 3 * 3 = 36 pixel bytes where the stream holds 24.
    // Setting 0xFF and 0x7F makes width and height 32767, more than three billion bytes, which
    // must be refused.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t error;
    } cases[] = {
        {"signature", [](auto& b) { b[0] = 'X'; }, 321},
        {"version", [](auto& b) { b[4] = 2; }, 321},
        {"depth", [](auto& b) { b[6] = 32; }, 321},
        {"zero width", [](auto& b) { b[8] = b[9] = b[10] = b[11] = 0; }, 321},
        {"taller than its pixels", [](auto& b) { b[12] = 3; }, 321},
        {"checksum", [](auto& b) { b[20] ^= 1; }, 321},
        {"stream", [](auto& b) { b[b.size() - 3] ^= 0x55; }, 321},
        {"cut in the pixels", [](auto& b) { b.erase(b.end() - 2, b.end()); }, 62},
        {"a stream longer than the file", [](auto& b) { b[16] = b[17] = b[18] = b[19] = 0xFF; }, 62},
        {"more pixels than the stream can hold", [](auto& b) { b[8] = b[12] = 0xFF, b[9] = b[13] = 0x7F; }, 321},
        {"cut in the header", [](auto& b) { b.erase(b.begin() + 10, b.end()); }, 62},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        writeFile(dir.file("bad.cbf"), bytes);
        EXPECT_EQ(errorOf([&] { engine::ReadCbfFile(dir.file("bad.cbf")); }), c.error) << c.what;
    }
    EXPECT_EQ(errorOf([&] { engine::ReadCbfFile(dir.file("missing.cbf")); }), 53);
}

TEST(ResultImages, CbfReaderSurvivesRandomDamage) {
    // Under the sanitizers this finds reads past buffers; everywhere it checks that a
    // damaged file ends in an AutomationError or a faithful image, nothing else.
    TempDir dir;
    std::vector<uint8_t> pixels(9 * 7 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 % 251);
    engine::WriteCbfFile(dir.file("good.cbf"), 9, 7, pixels.data());
    const std::vector<uint8_t> good = readAll(dir.file("good.cbf"));
    // The fixed seed makes a failing round number enough to repeat it.
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        // Overwrites one to four bytes. A new value can equal the old one, so a round may leave
        // the file intact, and a successful read is accepted too.
        for (int n = int(rng() % 4) + 1; n > 0; --n)
            bytes[rng() % bytes.size()] = uint8_t(rng());
        // About one round in four also cuts the file at a random place, possibly at 0, which
        // leaves it empty.
        if (rng() % 4 == 0)
            bytes.erase(bytes.begin() + long(rng() % bytes.size()), bytes.end());
        writeFile(dir.file("bad.cbf"), bytes);
        try {
            const engine::CbfImage image = engine::ReadCbfFile(dir.file("bad.cbf"));
            // When a read succeeds, the pixel array must match the stated size. An exception other
            // than AutomationError is not caught and fails the test.
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height * 3) << "round " << round;
        } catch (const AutomationError&) {
        }
    }
}

// A GIF palette holds at most 256 colours. The 16 x 16 case uses exactly that many and must
// survive unchanged; the 20 x 20 case has 400 different ones, so there just the palette size is
// checked.
TEST(ResultImages, GifIsExactUpTo256ColoursAndQuantisedBeyond) {
    TempDir dir;
    const struct {
        int32_t width, height;
        Picture picture;
        bool exact;
    } cases[] = {
        {8, 3, [](int32_t x, int32_t y) { return x == y   ? rgb(0, 255, 0)
                                                 : x == 7 ? rgb(0, 0, 255)
                                                          : kWhite; }, true},
        {16, 16, [](int32_t x, int32_t y) { return rgb(uint8_t(16 * x), uint8_t(16 * y), 99); }, true}, // 256
        {20, 20, [](int32_t x, int32_t y) { return rgb(uint8_t(12 * x), uint8_t(12 * y), uint8_t(x ^ y)); }, false},
    };
    for (const auto& c : cases) {
        writeFile(dir.file("in.bmp"), makeBmp(c.width, c.height, c.picture));
        engine::clsGrfConvert converter;
        converter.InFileName = dir.file("in.bmp");
        converter.OutFileName = dir.file("out.gif");
        converter.makeGIF();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(readAll(converter.OutFileName).data()), 6), "GIF89a");
        int code = 0;
        GifFileType* gif = DGifOpenFileName(converter.OutFileName.c_str(), &code);
        ASSERT_NE(gif, nullptr);
        // Decodes the whole file into memory. The assertions up to here guard the loop below,
        // which indexes the first image and the palette.
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        ASSERT_EQ(gif->ImageCount, 1);
        EXPECT_EQ(gif->SWidth, c.width);
        EXPECT_EQ(gif->SHeight, c.height);
        const ColorMapObject* map = gif->SColorMap;
        int differing = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                // RasterBits holds one palette index per pixel, top row first, so y is used
                // without a flip.
                const GifColorType g = map->Colors[gif->SavedImages[0].RasterBits[y * c.width + x]];
                differing += rgb(g.Red, g.Green, g.Blue) != c.picture(x, y);
            }
        if (c.exact)
            EXPECT_EQ(differing, 0) << c.width << "x" << c.height;
        else
            EXPECT_LE(map->ColorCount, 256);
        DGifCloseFile(gif, &code);
    }
}

TEST(ResultImages, SaveComparePaintsTheLastListsIntoACopy) {
    DifferenceImage diff;
    TempDir dir;
    auto box = std::make_shared<HeadlessPictureBox>();
    // Taken before the call, as the unpainted state the receiver must still have afterwards. The
    // receiver is painted further down to serve as the expected result, so that step can't move
    // above the check.
    const std::vector<uint8_t> blank = colourBytes(diff.receiver);
    diff.receiver.SaveCompare(dir.file("s.bmp"), boxVariant(box));
    EXPECT_EQ(colourBytes(diff.receiver), blank) << "the object itself is not painted";
    diff.paint(); // green additions and blue removals, as SaveCompare paints them
    clsBitmap back;
    back.SetBitmap2(dir.file("s.bmp"));
    EXPECT_EQ(colourBytes(back), colourBytes(diff.receiver));
    EXPECT_EQ(boxBytes(*box), colourBytes(diff.receiver));
    // Without a Compare: type mismatch, nothing written.
    EXPECT_EQ(errorOf([&] { diff.revised.SaveCompare(dir.file("t.bmp"), boxVariant(box)); }), 13);
    EXPECT_FALSE(fs::exists(dir.file("t.bmp")));
}

TEST(ResultImages, LoadPicWithImageGivesTheBoxAPictureThatOwnsACopy) {
    DifferenceImage diff;
    diff.paint();
    auto box = std::make_shared<HeadlessPictureBox>(8, 3);
    // Counted after the box and the images exist, so a later difference comes from
    // LoadPicWithImage.
    const size_t before = gdi::LiveHandleCount();
    diff.receiver.LoadPicWithImage(boxVariant(box));
    // A second owner beside the box, which is why the bitmap outlives setPicture(nullptr) below.
    std::shared_ptr<picture::Picture> picture = box->Picture();
    ASSERT_EQ(picture->Type(), 1);
    EXPECT_TRUE(picture->ownsHandle());
    // A different handle shows a copy, so the picture and the receiver can each delete their own
    // bitmap.
    EXPECT_NE(picture->Handle(), static_cast<gdi::HBITMAP>(diff.receiver.BMPSource()));
    EXPECT_EQ(boxBytes(*box), colourBytes(diff.receiver)) << "the box shows the picture";
    EXPECT_EQ(gdi::LiveHandleCount(), before + 1);
    box->setPicture(nullptr);
    EXPECT_EQ(gdi::LiveHandleCount(), before + 1) << "held here";
    // Watches the picture without owning it, so it can show that reset dropped the last owner.
    const std::weak_ptr<picture::Picture> gone = picture;
    picture.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(gdi::LiveHandleCount(), before) << "the picture deleted its bitmap";
    clsBitmap empty;
    EXPECT_EQ(errorOf([&] { empty.LoadPicWithImage(boxVariant(box)); }), 9);
}

TEST(ResultImages, HeadlessBoxConvertsUnitsAndKeepsItsDrawingWhenResized) {
    HeadlessPictureBox box(2, 2, 15.0, 1); // a 1-pixel border on each side
    // Unit 3 is pixels, 1 is twips and 5 is inches: 100 pixels at 15 twips make 1500, and 1440
    // twips make one inch. Unit 9 is refused with error 5.
    EXPECT_DOUBLE_EQ(box.ScaleX(100, 3, 1), 1500.0);
    EXPECT_DOUBLE_EQ(box.ScaleY(1440, 1, 5), 1.0);
    EXPECT_EQ(errorOf([&] { box.ScaleX(1, 3, 9); }), 5);
    const gdi::HDC dc = box.hDC();
    // The outer width of 6 pixels loses one on each side to the border and leaves 4; the height of
    // 5 leaves 3.
    box.setWidth(6 * 15.0);
    box.setHeight(5 * 15.0);
    EXPECT_EQ(box.innerWidthPx(), 4) << "the border takes its share of the outer size";
    EXPECT_EQ(box.innerHeightPx(), 3);
    // Blackens the top left pixel as a mark to look for after the next resize.
    gdi::BitmapPixels(box.Image()->Handle()).row(0)[0] = 0xFF000000u;
    box.setWidth(8 * 15.0);
    EXPECT_EQ(box.hDC(), dc) << "one device context for the box's life";
    // Fetched again after the resize, since the image may have a new bitmap. The inner width is
    // now 8 - 2 = 6, so column 5 lies in the added area.
    const gdi::PixelView v = gdi::BitmapPixels(box.Image()->Handle());
    EXPECT_EQ(v.width, 6);
    EXPECT_EQ(v.row(0)[0], 0xFF000000u) << "the drawing keeps its place";
    EXPECT_EQ(v.row(0)[5], 0xFFFFFFFFu) << "new area in the back colour";
    box.setWidth(0);
    EXPECT_EQ(box.Image()->Type(), 0) << "an empty box has no picture";
}
