/*
 * Paints the entries of difference lists onto a picture and checks which bytes change. Compared
 * runs a small comparison whose two lists and white receiver serve most of the tests; OverlayAdded
 * and OverlayRemoved paint a list passed in, while Overlay paints the lists the receiver kept from
 * its last Compare. List entries count columns and rows from 1 at the top left, but the array
 * counts scan lines from the bottom, and bgrAt converts between them. allBytes takes a copy of the
 * whole array, used to show that a call painted nothing.
 */
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using automation::AutomationError;
using automation::DifferenceEntry;
using automation::Variant;
using engine::clsBitmap;
using namespace testsupport;

namespace {

// The B, G, R bytes of a pixel by list coordinates (x from the left, y from the top).
std::vector<int> bgrAt(const clsBitmap& b, int16_t x, int16_t y) {
    const auto s = static_cast<int16_t>(b.Height() - y + 1);
    return {b.Array3DVal(1, x, s), b.Array3DVal(2, x, s), b.Array3DVal(3, x, s)};
}

std::vector<uint8_t> allBytes(const clsBitmap& b) {
    return {b.bits(), b.bits() + b.rowBytes() * static_cast<size_t>(b.Height())};
}

int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    // Nothing was raised; 0 serves as the result for success.
    return 0;
}

// A receiver after Compare: 4 x 3 white, an addition at (3, 1) and a removal at (2, 3).
struct Compared {
    TempDir dir;
    clsBitmap revised, baseline, receiver;
    Variant addColor, removeColor, additions, removals;
    Compared() {
        // The black pixel at (3, 1) is only in the revised picture, so it is an addition; the one
        // at (2, 3) is only in the baseline, so it is a removal.
        revised.SetBitmap2(writeAsciiBmp(dir, "n.bmp", {"..#.", "....", "...."}));
        // The receiver needs a picture of the same size before Compare, which then makes it white.
        receiver.SetBitmap2(dir.file("n.bmp"));
        baseline.SetBitmap2(writeAsciiBmp(dir, "b.bmp", {"....", "....", ".#.."}));
        // additions and removals are filled by this call and are valid only for pictures of 4 x 3.
        receiver.Compare(&revised, &baseline, addColor, removeColor, additions, removals);
    }
};

} // namespace

TEST(Overlay, PaintsEachListedPixelInItsColourAtTheScanLineFromTheTop) {
    struct Case {
        int32_t color;
        // Blue comes first here, and a colour value has blue in its third byte: 0x123456 gives
        // 0x12, 0x34, 0x56.
        std::vector<int> bgr;
    } cases[] = {
        {0x00FF00, {0, 255, 0}},           // RGB(0, 255, 0)
        {0xFF0000, {255, 0, 0}},           // RGB(0, 0, 255)
        {int32_t(0x8000000F), {0, 0, 15}}, // a high byte is ignored
        {0x123456, {0x12, 0x34, 0x56}},
    };
    for (const Case& k : cases) {
        // A new comparison for each colour, so that no pixel painted by the case before can
        // satisfy a check.
        Compared c;
        // False is the normal return value, not a sign of failure; errors are raised.
        EXPECT_FALSE(c.receiver.OverlayAdded(k.color, c.additions));
        EXPECT_EQ(bgrAt(c.receiver, 3, 1), k.bgr) << std::hex << "colour " << k.color;
        EXPECT_FALSE(c.receiver.OverlayRemoved(k.color, c.removals));
        EXPECT_EQ(bgrAt(c.receiver, 2, 3), k.bgr) << std::hex << "colour " << k.color;
        // (3, 1) is the top row: scan line 3 of 3.
        EXPECT_EQ(c.receiver.Array3DVal(2, 3, 3), k.bgr[1]);
        EXPECT_EQ(bgrAt(c.receiver, 1, 1), (std::vector<int>{255, 255, 255})) << "unlisted pixels stay white";
    }
}

TEST(Overlay, WhiteHidesAClassAndAnEmptyListPaintsNothing) {
    Compared c;
    const std::vector<uint8_t> blank = allBytes(c.receiver);
    c.receiver.OverlayAdded(0x00FF00, c.additions);
    // White is the receiver's background, so painting the same list again in white restores every
    // byte.
    c.receiver.OverlayAdded(0xFFFFFF, c.additions);
    EXPECT_EQ(allBytes(c.receiver), blank);
    EXPECT_FALSE(c.receiver.OverlayAdded(0x00FF00, automation::emptyDifferenceList()));
    EXPECT_EQ(allBytes(c.receiver), blank);
}

TEST(Overlay, ListsFromAnotherSizeFailBeforeAnythingIsPainted) {
    Compared c;
    const std::vector<uint8_t> blank = allBytes(c.receiver);
    // Valid entries first, then one outside: none of them may be painted.
    const struct { DifferenceEntry bad; } cases[] = {{{5, 1}}, {{0, 1}}, {{1, 4}}, {{1, 0}}, {{-3, -3}}};
    for (const auto& k : cases) {
        Variant list = automation::makeDifferenceList({{1, 1}, {4, 3}, k.bad});
        // The first two entries are opposite corners of the 4 x 3 picture and valid, so painting
        // while still checking would leave marks at (1, 1) and (4, 3).
        EXPECT_EQ(errorOf([&] { c.receiver.OverlayRemoved(0x0000FF, list); }), 9) << k.bad.x << "," << k.bad.y;
        EXPECT_EQ(allBytes(c.receiver), blank) << k.bad.x << "," << k.bad.y;
    }
    // A variant without an array is a type mismatch; a client's own array is read.
    EXPECT_EQ(errorOf([&] { c.receiver.OverlayAdded(0, Variant::fromInt32(5)); }), 13);
    // One row with columns 0 to 2: the coordinates go into columns 1 and 2, and column 0 is left
    // unset. The double and the string must both convert to 2.
    auto own = std::make_shared<automation::VariantArray2D>(1, 1, 0, 2);
    own->setElement(1, 1, Variant::fromDouble(2.0));
    own->setElement(1, 2, Variant::fromString("2"));
    c.receiver.OverlayAdded(0x00FF00, Variant::fromArray(own));
    EXPECT_EQ(bgrAt(c.receiver, 2, 2), (std::vector<int>{0, 255, 0}));
}

TEST(Overlay, AnEmptyObjectFailsOutOfRangeEvenWithAnEmptyList) {
    clsBitmap empty;
    EXPECT_EQ(errorOf([&] { empty.OverlayAdded(0, automation::makeDifferenceList({{1, 1}})); }), 9);
    // On a loaded picture an empty list succeeds and paints nothing; here the missing picture
    // decides, not the list.
    EXPECT_EQ(errorOf([&] { empty.OverlayAdded(0, automation::emptyDifferenceList()); }), 9);
}

TEST(Overlay, OverlayPaintsTheListsOfTheLastCompare) {
    Compared c;
    // The colour for removals comes first and the one for additions second.
    EXPECT_FALSE(c.receiver.Overlay(0xFF0000, 0x00FF00));
    EXPECT_EQ(bgrAt(c.receiver, 3, 1), (std::vector<int>{0, 255, 0})) << "additions in colorRevised";
    EXPECT_EQ(bgrAt(c.receiver, 2, 3), (std::vector<int>{255, 0, 0})) << "removals in colorOriginal";
    // The kept lists are the very storage handed to the caller.
    EXPECT_EQ(c.receiver.lastAdditions().get(), c.additions.array().get());
    // Never a receiver: type mismatch, nothing painted.
    EXPECT_EQ(errorOf([&] { c.revised.Overlay(0, 0); }), 13);
    EXPECT_EQ(bgrAt(c.revised, 3, 1), (std::vector<int>{0, 0, 0}));
}

TEST(Overlay, AHandleLoadedImageGetsItsBitmapUpdatedAndKeepsItsFourthByte) {
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, 3, 2);
    gdi::DeleteDC(dc);
    gdi::PixelView px = gdi::BitmapPixels(bmp);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            px.row(y)[x] = 0xFFFFFFFFu;
    clsBitmap b;
    ASSERT_TRUE(b.SetBitmap(static_cast<int32_t>(bmp)));
    b.setArray3DVal(4, 2, 1, 0x42);
    // Through the automation interface, as clients call it.
    std::vector<Variant> args{Variant::fromInt32(0x0000FF), automation::makeDifferenceList({{2, 2}})};
    EXPECT_EQ(b.invokeByName("OverlayAdded", automation::InvokeKind::Method, args), Variant::fromBool(false));
    EXPECT_EQ(b.Array3DVal(4, 2, 1), 0x42);
    EXPECT_EQ(bgrAt(b, 2, 2), (std::vector<int>{0, 0, 255}));
    // The colour 0x0000FF is red, which bitmap memory holds in the third byte. Row 1, column 1
    // counted from 0 is again entry (2, 2).
    EXPECT_EQ(gdi::BitmapPixels(static_cast<gdi::HBITMAP>(b.BMPSource())).row(1)[1], 0xFFFF0000u)
        << "the bitmap's bottom row shows red";
}
