// The Compare file written from the two lists alone is the file of a receiver after
// Compare and the two overlays, byte for byte; entries outside fail before anything is
// written.

#include "engine/BmpWriter.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using automation::DifferenceEntry;
using automation::Variant;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

constexpr int32_t kAdd = 0x00FF00, kRemove = 0xFF0000;

// What the comparison wrote before: a receiver of the size that Compare made white,
// painted by the two overlays, written whole.
std::string throughTheOverlays(const TempDir& dir, int32_t width, int32_t height,
                               const std::vector<DifferenceEntry>& added, const std::vector<DifferenceEntry>& removed) {
    const std::string path = dir.file("white.bmp");
    writeFile(path, makeBmp(width, height, [](int32_t, int32_t) { return kWhite; }));
    engine::clsBitmap receiver;
    receiver.SetBitmap2(path);
    receiver.OverlayAdded(kAdd, automation::makeDifferenceList(added));
    receiver.OverlayRemoved(kRemove, automation::makeDifferenceList(removed));
    engine::WriteBmpFile(dir.file("overlays.bmp"), {receiver.bits(), width, height, receiver.channels()});
    return bytesOf(dir.file("overlays.bmp"));
}

// Random disjoint lists in Compare's order (rows from the top, then columns).
void randomLists(int32_t width, int32_t height, unsigned seed, std::vector<DifferenceEntry>& added,
                 std::vector<DifferenceEntry>& removed) {
    std::mt19937 random(seed);
    for (int32_t y = 1; y <= height; ++y)
        for (int32_t x = 1; x <= width; ++x) {
            const unsigned r = random() % 23;
            if (r == 0)
                added.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
            else if (r == 1)
                removed.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        }
}

TEST(DifferenceFile, IsTheReceiverAfterTheOverlaysByteForByte) {
    struct Size {
        int32_t width, height;
    };
    // Widths whose rows are padded and not, one pixel wide, and more rows than one
    // chunk of the writer holds.
    for (const Size size : {Size{1, 1}, Size{3, 5}, Size{5, 2}, Size{8, 3}, Size{17, 9}, Size{701, 1700}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        TempDir dir;
        std::vector<DifferenceEntry> added, removed;
        randomLists(size.width, size.height, static_cast<unsigned>(size.width * 31 + size.height), added, removed);
        engine::WriteDifferenceBmpFile(dir.file("lists.bmp"), size.width, size.height, added, kAdd, removed, kRemove);
        EXPECT_TRUE(bytesOf(dir.file("lists.bmp")) == throughTheOverlays(dir, size.width, size.height, added, removed));
        // Lists in another order paint the same.
        std::reverse(added.begin(), added.end());
        std::shuffle(removed.begin(), removed.end(), std::mt19937(7));
        engine::WriteDifferenceBmpFile(dir.file("shuffled.bmp"), size.width, size.height, added, kAdd, removed,
                                       kRemove);
        EXPECT_TRUE(bytesOf(dir.file("shuffled.bmp")) == bytesOf(dir.file("lists.bmp")));
    }
}

TEST(DifferenceFile, AnEntryOutsideFailsBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string path = dir.file("c.bmp");
    writeFile(path, {'o', 'l', 'd'});
    for (const DifferenceEntry outside : {DifferenceEntry{0, 1}, DifferenceEntry{5, 1}, DifferenceEntry{1, 4}}) {
        try {
            engine::WriteDifferenceBmpFile(path, 4, 3, {{1, 1}}, kAdd, {outside}, kRemove);
            FAIL() << "expected error 9 for (" << outside.x << ", " << outside.y << ")";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.number(), automation::err::SubscriptOutOfRange);
            EXPECT_NE(std::string(e.what()).find("removed list's entry 1"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(bytesOf(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
