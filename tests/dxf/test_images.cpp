// IMAGE entities: their pictures drawn where and as far as they should be, a missing one
// as its frame, and the rule that a drawing's picture paths open regular files in its
// own folder (or one the user names) and nothing else.

#include "DxfFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace dxftest;

namespace {

std::string fixturePath(const std::string& name) {
    const std::string real = realDrawingPath("");
    return real.substr(0, real.size() - std::string("data/real/").size()) + "dxf/fixtures/" + name;
}

using Skipped = std::map<std::string, int64_t>;

// The fixture: image_picture.png (40 x 30 pixels, red, green and blue bands from the top)
// at (0, 0) by its own name, at (50, 0) by a foreign absolute path and clipped to a
// triangle, and a missing file at (100, 0); 40 x 30 units each, frames on.
TEST(Image, PicturesAreDrawnInTheirPlaceAndClippedAndAMissingOneIsItsFrame) {
    auto d = drawhost::dxf::openDxfDrawing(fixturePath("image.dxf"));
    auto sheets = d->sheets();
    EXPECT_EQ(sheets[0].skipped, (Skipped{{"IMAGE", 1}})) << "the missing picture";
    // 140 x 30 units on 281 x 61 pixels: two pixels a unit, unit (x, y) at pixel
    // (0.5 + 2x, 0.5 + 2 (30 - y)).
    Raster r = render(*d, 0, 281, 61);
    auto at = [&](double x, double y) { return r.at(int(0.5 + 2 * x), int(0.5 + 2 * (30 - y))); };
    EXPECT_EQ(at(20, 25), 0xFF0000u) << "the red band at the top";
    EXPECT_EQ(at(20, 15), 0x00A000u) << "green in the middle";
    EXPECT_EQ(at(20, 5), 0x0000FFu) << "blue at the bottom";
    EXPECT_EQ(at(70, 5), 0x0000FFu) << "the clipped one by its foreign path, inside the triangle";
    EXPECT_EQ(at(70, 25), 0xFF0000u) << "near the triangle's top";
    EXPECT_EQ(at(53, 27), 0xFFFFFFu) << "outside the triangle";
    EXPECT_EQ(at(87, 27), 0xFFFFFFu);
    EXPECT_EQ(at(120, 15), 0xFFFFFFu) << "the missing picture has no pixels";
    EXPECT_NE(at(100, 15), 0xFFFFFFu) << "but its frame";
    EXPECT_NE(at(120, 30), 0xFFFFFFu);
}

TEST(Image, WithoutAFileToLookBesideNoPictureIsRead) {
    std::ifstream in(fixturePath("image.dxf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto d = drawhost::dxf::openDxfText(text, "image.dxf");
    EXPECT_EQ(d->sheets()[0].skipped, (Skipped{{"IMAGE", 3}}));
}

// A folder of its own for each test, removed with what the test put in it.
class TempFolder {
public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/dxf-images-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()))
            path_ = name.data();
    }
    ~TempFolder() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// A drawing with one 4 x 3 unit IMAGE of `fileName` (40 x 30 pixels) at (0, 0).
std::string imageDrawing(const std::string& fileName) {
    return section("ENTITIES", groups({{0, "IMAGE"},
                                       {8, "0"},
                                       {100, "AcDbRasterImage"},
                                       {10, "0"},
                                       {20, "0"},
                                       {11, "0.1"},
                                       {21, "0"},
                                       {12, "0"},
                                       {22, "0.1"},
                                       {13, "40"},
                                       {23, "30"},
                                       {340, "D1"},
                                       {70, "1"},
                                       {280, "0"}})) +
           section(
               "OBJECTS",
               groups(
                   {{0, "IMAGEDEF"}, {5, "D1"}, {100, "AcDbRasterImageDef"}, {1, fileName}, {10, "40"}, {20, "30"}})) +
           groups({{0, "EOF"}});
}

TEST(Image, APictureIsOnlyARegularFileBesideOrBelowTheDrawing) {
    TempFolder root;
    ASSERT_FALSE(root.path().empty());
    const std::string dir = root.path() + "/drawing", elsewhere = root.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const std::string picture = fixturePath("image_picture.png");
    copyFile(picture, dir + "/pic.png");
    copyFile(picture, dir + "/sub/deep.png");
    copyFile(picture, root.path() + "/outside.png");
    copyFile(picture, elsewhere + "/kept.png");
    std::ofstream(dir + "/text.png") << "not a picture";
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("../outside.png", (dir + "/out-link.png").c_str()), 0);
    ASSERT_EQ(::symlink("pic.png", (dir + "/in-link.png").c_str()), 0);

    struct Case {
        const char* name; // as the IMAGEDEF gives it
        bool drawn;
    };
    const Case cases[] = {
        {"pic.png", true},         {"./sub/deep.png", true},
        {"sub\\deep.png", true},   {"C:\\Projects\\Plant\\pic.png", true},
        {"PIC.PNG", true},         {"in-link.png", true},
        {"../outside.png", false}, {"out-link.png", false},
        {"fifo.png", false},       {"text.png", false},
        {"/dev/zero", false},      {"..", false},
        {"kept.png", false}, // in another folder, which the user has not named
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/drawing.dxf";
        std::ofstream(path) << imageDrawing(c.name);
        auto d = drawhost::dxf::openDxfDrawing(path);
        EXPECT_EQ(d->sheets()[0].skipped.empty(), c.drawn);
        Raster r = render(*d, 0, 41, 31);
        EXPECT_EQ(r.at(20, 15) == 0x00A000u, c.drawn) << "the green band";
    }

    // A folder the user names takes pictures that the drawing's folder does not have.
    ::setenv("TAVRELLO_DXF_IMAGE_PATH", (root.path() + "/missing:" + elsewhere).c_str(), 1);
    std::ofstream(dir + "/drawing.dxf") << imageDrawing("D:\\Archive\\kept.png");
    auto named = drawhost::dxf::openDxfDrawing(dir + "/drawing.dxf");
    ::unsetenv("TAVRELLO_DXF_IMAGE_PATH");
    EXPECT_TRUE(named->sheets()[0].skipped.empty());
}

} // namespace
