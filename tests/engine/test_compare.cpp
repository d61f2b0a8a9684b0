/*
 * Checks the comparison of two bitmaps at three levels: the whole Compare call, the kernels that
 * scan one row, and FindDifferences, which gives the same lists without a receiver. Pictures are
 * written as BMP files into a temporary directory, loaded, compared, and the resulting lists
 * turned into (column, row) pairs, which are held against hand-written pairs, a per-pixel loop or
 * a second implementation. Compare whitens its receiver, so a picture that is needed afterwards is
 * loaded a second time. The choice of block masks is shared by the whole process, and the
 * parameterised fixture sets it before a test and puts it back after.
 */
#include "engine/CompareRows.h"
#include "engine/FindDifferences.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"

#include "support/ErrorNumber.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using automation::AutomationError;
using automation::DifferenceList;
using automation::Variant;
using engine::clsBitmap;
using namespace testsupport;

namespace {

using Rows = std::vector<std::string>;
using Entries = std::vector<std::pair<int, int>>;

// Row 0 of a list is a blank placeholder, so reading starts at 1 and a list without differences,
// whose upper bound is 0, gives no entries. Column 1 holds x and column 2 holds y.
Entries entriesOf(const Variant& list) {
    const auto& a = *list.array();
    Entries out;
    for (int32_t k = 1; k <= a.upperBound(1); ++k)
        out.emplace_back(a.element(k, 1).toInt32(), a.element(k, 2).toInt32());
    return out;
}

std::string show(const Entries& e) {
    std::ostringstream s;
    for (auto [x, y] : e)
        s << "(" << x << "," << y << ")";
    return s.str();
}

// The colours stay empty Variants unless Compare sets them, which is how a test tells that there
// was no addition or no removal.
struct Result {
    Entries additions, removals;
    Variant addColor, removeColor;
};

// Loads the pictures as a comparison after rendering does: receiver = a second copy of
// the new image.
Result compareRows(const Rows& baseline, const Rows& revised, int32_t background = 0xFFFFFF) {
    TempDir dir;
    clsBitmap newImg, base, receiver;
    newImg.SetBitmap2(writeAsciiBmp(dir, "n.bmp", revised));
    // A separate load of the same file, because Compare overwrites its receiver with white and the
    // new image should not be the one that is overwritten.
    receiver.SetBitmap2(dir.file("n.bmp"));
    base.SetBitmap2(writeAsciiBmp(dir, "b.bmp", baseline));
    Result r;
    Variant adds = automation::emptyDifferenceList(), rems = automation::emptyDifferenceList();
    // The return value is false even when differences are found; the results come back through the
    // reference arguments.
    EXPECT_FALSE(receiver.Compare(&newImg, &base, r.addColor, r.removeColor, adds, rems, background));
    r.additions = entriesOf(adds);
    r.removals = entriesOf(rems);
    for (int16_t s = 1; s <= receiver.Height(); ++s)
        for (int16_t x = 1; x <= receiver.Width(); ++x)
            for (int16_t c = 1; c <= 3; ++c)
                EXPECT_EQ(receiver.Array3DVal(c, x, s), 255) << "receiver not white at column " << x << " scan " << s;
    return r;
}

} // namespace

TEST(Compare, FindsAdditionsAndRemovalsInScanOrder) {
    struct Case {
        const char* what;
        Rows baseline, revised;
        Entries additions, removals;
        int32_t background = 0xFFFFFF;
    };
    // Entries are 1-based (column, row) pairs with row 1 at the top, and pictures of different
    // sizes are aligned at their top left corner. Where two pixels differ, a baseline pixel equal
    // to the background makes an addition, a new pixel equal to it a removal, and neither makes no
    // entry. So with background 0, white turning black is a removal. 0x01FFFFFF has a bit above
    // the 24 of a colour and can equal no pixel.
    const Case cases[] = {
        {"identical", {"#..", ".#."}, {"#..", ".#."}, {}, {}},
        {"one moved pixel", {".#.", "..."}, {"..#", "..."}, {{3, 1}}, {{2, 1}}},
        {"red to black is neither", {"r..", "..."}, {"#..", "..."}, {}, {}},
        {"black background: white to black is a removal", {"...", "..."}, {"#..", "..."}, {}, {{1, 1}}, 0},
        {"additions in scan order", {"......", "......"}, {"....#.", ".#...."}, {{5, 1}, {2, 2}}, {}},
        {"baseline narrower: beyond its width counts as white",
         {"..", ".."},
         {"..#", "#.#"},
         {{3, 1}, {1, 2}, {3, 2}},
         {}},
        {"baseline shorter: rows below it count as white", {"#.."}, {"...", ".#.", "#.."}, {{2, 2}, {1, 3}}, {{1, 1}}},
        {"baseline taller: its rows below the receiver are never visited",
         {"...", "...", "###"},
         {"...", "..."},
         {},
         {}},
        {"baseline wider: its columns right of the receiver are never visited", {"..##"}, {".."}, {}, {}},
        {"background with high bits matches no pixel", {"...", "..."}, {"#..", "..."}, {}, {}, 0x01FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = compareRows(c.baseline, c.revised, c.background);
        EXPECT_EQ(r.additions, c.additions) << "additions " << show(r.additions);
        EXPECT_EQ(r.removals, c.removals) << "removals " << show(r.removals);
        EXPECT_EQ(r.addColor.isEmpty(), c.additions.empty()) << "AddColor is set only with an addition";
        EXPECT_EQ(r.removeColor.isEmpty(), c.removals.empty());
    }
}

TEST(Compare, EmptyListsHaveTheDesignedBounds) {
    TempDir dir;
    clsBitmap a, b, r;
    a.SetBitmap2(writeAsciiBmp(dir, "a.bmp", {"#.."}));
    b.SetBitmap2(dir.file("a.bmp"));
    r.SetBitmap2(dir.file("a.bmp"));
    // The lists go in as empty Variants, so Compare has to build them itself. addColor starts at a
    // recognisable 123 to show that a call without additions does not reset it.
    Variant addColor = Variant::fromInt32(123), removeColor, adds, rems;
    r.Compare(&a, &b, addColor, removeColor, adds, rems);
    // One blank row 0 and columns 0 to 2, so the upper bound of the first dimension is also the
    // number of entries.
    for (const Variant* v : {&adds, &rems}) {
        const auto& arr = *v->array();
        EXPECT_EQ(arr.lowerBound(1), 0);
        EXPECT_EQ(arr.upperBound(1), 0);
        EXPECT_EQ(arr.lowerBound(2), 0);
        EXPECT_EQ(arr.upperBound(2), 2);
        EXPECT_TRUE(arr.element(0, 1).isEmpty());
    }
    EXPECT_EQ(addColor.toInt32(), 123) << "untouched without additions";
}

TEST(Compare, ColoursComeFromTheReceiverSoASavedDifferenceImageGivesItsColours) {
    // Opening saved results: drawing 2 and drawing 1 as inputs, the saved difference
    // image (additions green, removals blue) as receiver.
    TempDir dir;
    // Both inputs have black ink, so green and blue can reach the results from the receiver alone:
    // it is read at (1,1) for the addition and at (3,2) for the removal.
    clsBitmap revised, baseline, saved;
    revised.SetBitmap2(writeAsciiBmp(dir, "rev.bmp", {"#...", "...."}));
    baseline.SetBitmap2(writeAsciiBmp(dir, "base.bmp", {"....", "..#."}));
    saved.SetBitmap2(writeAsciiBmp(dir, "cmp.bmp", {"g...", "..b."}));
    Variant addColor, removeColor, adds, rems;
    saved.Compare(&revised, &baseline, addColor, removeColor, adds, rems, 0xFFFFFF);
    EXPECT_EQ(addColor.toInt32(), int32_t(rgb(0, 255, 0)));
    EXPECT_EQ(removeColor.toInt32(), int32_t(rgb(0, 0, 255)));
    EXPECT_EQ(entriesOf(adds), (Entries{{1, 1}}));
    EXPECT_EQ(entriesOf(rems), (Entries{{3, 2}}));
    ASSERT_TRUE(saved.lastAdditions());
    // Compares the pointers, not the contents: the list the receiver keeps must be the same array
    // object that the caller was handed.
    EXPECT_EQ(saved.lastAdditions().get(), adds.array().get()) << "the kept list shares the caller's storage";
}

TEST(Compare, ReceiverMayBeOneOfTheInputs) {
    TempDir dir;
    clsBitmap revised, baseline;
    revised.SetBitmap2(writeAsciiBmp(dir, "rev.bmp", {"..#", "#.."}));
    baseline.SetBitmap2(writeAsciiBmp(dir, "base.bmp", {".#.", "#.."}));
    Variant addColor, removeColor, adds, rems;
    // The receiver is whitened and is also the new image, so the scan must finish with its pixels
    // first. Whitening early would lose the addition at (3,1), and the unchanged ink at (1,2)
    // would turn into a removal.
    revised.Compare(&revised, &baseline, addColor, removeColor, adds, rems);
    EXPECT_EQ(entriesOf(adds), (Entries{{3, 1}}));
    EXPECT_EQ(entriesOf(rems), (Entries{{2, 1}}));
    EXPECT_EQ(addColor.toInt32(), 0) << "read before the receiver was whitened";
}

TEST(Compare, MixedChannelCountsGiveTheSameResult) {
    // A handle-loaded (32-bit) image against a file-loaded (24-bit) one, both ways.
    TempDir dir;
    const Rows base = {"#...#", ".....", "..#.."};
    const Rows rev = {"#....", "...#.", "..#.."};
    // Builds the 32-bit variant of a picture: the file is loaded as 24-bit, its pixels are copied
    // into a bitmap handle with SetDIBits, and a second clsBitmap loads from that handle.
    auto fourChannel = [&](const Rows& rows) {
        clsBitmap file;
        file.SetBitmap2(writeAsciiBmp(dir, "tmp.bmp", rows));
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, file.Width(), file.Height());
        gdi::BITMAPINFO info = file.BMInfo();
        gdi::SetDIBits(dc, bmp, 0, file.Height(), file.bits(), &info, gdi::DIB_RGB_COLORS);
        gdi::DeleteDC(dc);
        auto b = std::make_unique<clsBitmap>();
        b->SetBitmap(static_cast<int32_t>(bmp));
        return b;
    };
    // Bit 0 of `mix` selects the channel count of the new image and bit 1 that of the baseline, so
    // 0 to 3 covers the four pairs. The receiver has four channels throughout, and the expected
    // lists do not depend on the mix.
    for (int mix = 0; mix < 4; ++mix) {
        SCOPED_TRACE(testing::Message() << "new " << (mix & 1 ? 4 : 3) << " channels, baseline " << (mix & 2 ? 4 : 3));
        std::unique_ptr<clsBitmap> n, b, r;
        auto threeChannel = [&](const Rows& rows, const char* name) {
            auto img = std::make_unique<clsBitmap>();
            img->SetBitmap2(writeAsciiBmp(dir, name, rows));
            return img;
        };
        n = (mix & 1) ? fourChannel(rev) : threeChannel(rev, "n.bmp");
        b = (mix & 2) ? fourChannel(base) : threeChannel(base, "b.bmp");
        r = fourChannel(rev);
        Variant ac, rc, adds, rems;
        r->Compare(n.get(), b.get(), ac, rc, adds, rems);
        EXPECT_EQ(entriesOf(adds), (Entries{{4, 2}}));
        EXPECT_EQ(entriesOf(rems), (Entries{{5, 1}}));
        EXPECT_EQ(r->Array3DVal(4, 1, 1), 0xFF) << "whitening keeps the fourth byte";
        EXPECT_EQ(r->Array3DVal(1, 1, 3), 0xFF);
    }
}

TEST(Compare, FailuresChangeNothing) {
    TempDir dir;
    clsBitmap revised, baseline, receiver, tall, empty;
    revised.SetBitmap2(writeAsciiBmp(dir, "rev.bmp", {"#..", "..."}));
    baseline.SetBitmap2(writeAsciiBmp(dir, "base.bmp", {"...", "..."}));
    receiver.SetBitmap2(dir.file("rev.bmp"));
    tall.SetBitmap2(writeAsciiBmp(dir, "tall.bmp", {"#..", "...", "..."}));

    // The same four variables pass through the whole series of failing calls. A value written by
    // one of them would still be there at the next check, so `unchanged` covers the calls before
    // it.
    Variant addColor = Variant::fromInt32(7), removeColor = Variant::fromInt32(8);
    Variant adds = Variant::fromString("old adds"), rems = Variant::fromString("old rems");
    auto unchanged = [&](clsBitmap& r) {
        EXPECT_EQ(addColor.toInt32(), 7);
        EXPECT_EQ(removeColor.toInt32(), 8);
        EXPECT_EQ(adds.toString(), "old adds");
        EXPECT_EQ(rems.toString(), "old rems");
        if (r.isLoaded()) {
            // Scans count from the bottom of the picture, so the black pixel at the top left is at
            // scan Height(). Its first channel is 0 and would be 255 after whitening.
            EXPECT_EQ(r.Array3DVal(1, 1, r.Height()), 0) << "the receiver was not whitened";
        }
    };
    // The receiver has three rows and the new image two. Error 9 has to come before the first
    // write, since the lists, the colours and the receiver are checked right after.
    EXPECT_EQ(errorNumberOf([&] { tall.Compare(&revised, &baseline, addColor, removeColor, adds, rems); }), 9)
        << "receiver one row taller than BMP";
    unchanged(tall);
    EXPECT_EQ(errorNumberOf([&] { receiver.Compare(nullptr, &baseline, addColor, removeColor, adds, rems); }), 91);
    EXPECT_EQ(errorNumberOf([&] { receiver.Compare(&revised, nullptr, addColor, removeColor, adds, rems); }), 91);
    // `empty` was never loaded. Unlike a null pointer, which gives 91, an unloaded bitmap gives 9,
    // both as an input and as the receiver.
    EXPECT_EQ(errorNumberOf([&] { receiver.Compare(&revised, &empty, addColor, removeColor, adds, rems); }), 9);
    EXPECT_EQ(errorNumberOf([&] { empty.Compare(&revised, &baseline, addColor, removeColor, adds, rems); }), 9);
    unchanged(receiver);
}

TEST(Compare, RowsAndColumnsAre16Bit) {
    TempDir dir;
    auto white = [](int32_t, int32_t) { return kWhite; };
    // 32767 is the largest int16_t and 32768 the first value past it. The other dimension is 4 or
    // 1 to keep the files small, and the pictures are white so that the accepted calls find
    // nothing.
    writeFile(dir.file("tall.bmp"), makeBmp(4, 32768, white));
    writeFile(dir.file("wide.bmp"), makeBmp(32768, 1, white));
    writeFile(dir.file("max.bmp"), makeBmp(4, 32767, white));
    writeFile(dir.file("small.bmp"), makeBmp(4, 1, white));
    clsBitmap tall, tall2, wide, wide2, maxH, maxH2, small;
    tall.SetBitmap2(dir.file("tall.bmp"));
    tall2.SetBitmap2(dir.file("tall.bmp"));
    wide.SetBitmap2(dir.file("wide.bmp"));
    wide2.SetBitmap2(dir.file("wide.bmp"));
    maxH.SetBitmap2(dir.file("max.bmp"));
    maxH2.SetBitmap2(dir.file("max.bmp"));
    small.SetBitmap2(dir.file("small.bmp"));
    Variant a, b, c, d;
    EXPECT_EQ(errorNumberOf([&] { tall2.Compare(&tall, &maxH, a, b, c, d); }), 6) << "receiver height 32768";
    EXPECT_EQ(errorNumberOf([&] { maxH2.Compare(&maxH, &tall, a, b, c, d); }), 6) << "baseline height 32768";
    EXPECT_EQ(errorNumberOf([&] { wide2.Compare(&wide, &small, a, b, c, d); }), 6) << "receiver width 32768";
    // The scan runs over the receiver's 4 columns, so the width of 32768 in the inputs is never
    // counted through. Height differs in this: a baseline of 32768 rows is refused even under a
    // receiver of 32767.
    EXPECT_EQ(errorNumberOf([&] { small.Compare(&wide, &wide2, a, b, c, d); }), 0)
        << "wider inputs under a narrower receiver are fine";
    EXPECT_EQ(errorNumberOf([&] { maxH2.Compare(&maxH, &maxH, a, b, c, d); }), 0) << "32767 rows are fine";
}

// The block scan's byte masks: the fast ones, and the byte-by-byte ones that a
// processor without SSE2 runs, built here too. Each case leaves the fast ones behind.
class CompareWithMasks : public testing::TestWithParam<engine::compare::BlockMasks> {
protected:
    // The choice lives outside the fixture and would carry over to later tests. TearDown runs even
    // after a fatal assertion in the test body, so the reset belongs there and not at the end of a
    // test.
    void SetUp() override { engine::compare::useBlockMasks(GetParam()); }
    void TearDown() override { engine::compare::useBlockMasks(engine::compare::BlockMasks::Fastest); }
};

INSTANTIATE_TEST_SUITE_P(BlockMasks, CompareWithMasks,
                         testing::Values(engine::compare::BlockMasks::Fastest, engine::compare::BlockMasks::Plain),
                         [](const testing::TestParamInfo<engine::compare::BlockMasks>& info) {
                             // Names the instances in the test report, where they would otherwise
                             // be numbered 0 and 1. GoogleTest accepts letters, digits and
                             // underscores in such names.
                             return info.param == engine::compare::BlockMasks::Plain ? "Plain" : "Fastest";
                         });

// The block-skipping scan must give exactly what the plain per-pixel rule gives.
TEST_P(CompareWithMasks, MatchesAPlainPerPixelScanOnRandomImages) {
    // A fixed seed repeats the same pictures in each run. The standard defines the output of
    // mt19937 but leaves the distributions to the library, so numbers are drawn with % instead.
    std::mt19937 rng(20261222);
    const int32_t widths[] = {1, 3, 5, 16, 17, 33, 61, 256, 257, 600};
    for (int32_t w : widths) {
        for (int trial = 0; trial < 3; ++trial) {
            // The baseline is up to two columns narrower or wider than the new image, but at least
            // one wide. The heights are drawn independently from 1 to 6, so either picture may be
            // the taller one.
            const int32_t wn = w, wb = std::max(1, w + int32_t(rng() % 5) - 2);
            const int32_t hn = 1 + int32_t(rng() % 6), hb = 1 + int32_t(rng() % 6);
            // Dense ink in the first trials; nearly white pictures in the last, so that
            // long equal runs are skipped.
            const uint32_t density = trial < 2 ? 48 : 1;
            // A picture is a pure function of seed and position, so the expected lists can be
            // worked out below without reading a bitmap back. The inner function outlives this
            // call and therefore captures the seed by value.
            auto picture = [&](uint32_t seed) {
                return [seed, density](int32_t x, int32_t y) {
                    uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed;
                    h = h * 2654435761u;
                    // Colours that differ from white in one, two or three bytes.
                    static const uint32_t ink[] = {kBlack, rgb(200, 0, 0), rgb(255, 255, 0), rgb(255, 254, 255)};
                    // The top byte of the hash runs from 0 to 255, so a density of 48 inks about
                    // 19 percent of the pixels and a density of 1 about one in 256. The two low
                    // bits pick the ink.
                    return (h >> 24) < density ? ink[h & 3] : kWhite;
                };
            };
            TempDir dir;
            const auto pn = picture(rng()), pb = picture(rng());
            writeFile(dir.file("n.bmp"), makeBmp(wn, hn, pn));
            writeFile(dir.file("b.bmp"), makeBmp(wb, hb, pb));
            clsBitmap n, b, r;
            n.SetBitmap2(dir.file("n.bmp"));
            r.SetBitmap2(dir.file("n.bmp"));
            b.SetBitmap2(dir.file("b.bmp"));
            Variant ac, rc, adds, rems;
            r.Compare(&n, &b, ac, rc, adds, rems);

            // The reference result, following the rule with white as background. The receiver has
            // the new image's size, so the loop covers exactly that picture, and places outside
            // the baseline count as white. Ink replaced by another ink goes into neither list.
            Entries expAdds, expRems;
            for (int32_t y = 0; y < hn; ++y)
                for (int32_t x = 0; x < wn; ++x) {
                    const uint32_t nc = pn(x, y);
                    const uint32_t bc = (x < wb && y < hb) ? pb(x, y) : kWhite;
                    if (nc == bc)
                        continue;
                    if (bc == kWhite)
                        expAdds.emplace_back(x + 1, y + 1);
                    else if (nc == kWhite)
                        expRems.emplace_back(x + 1, y + 1);
                }
            SCOPED_TRACE(testing::Message() << "new " << wn << "x" << hn << ", baseline " << wb << "x" << hb);
            EXPECT_EQ(entriesOf(adds), expAdds);
            EXPECT_EQ(entriesOf(rems), expRems);
        }
    }
}

namespace {

// A row of 24-bit pixels (B, G, R) in a buffer of exactly its size, so that a read
// past the row shows under the address sanitizer.
std::vector<uint8_t> randomRow(std::mt19937& rng, int32_t width, uint32_t background, int density) {
    static const uint32_t ink[] = {kBlack, rgb(200, 0, 0), rgb(255, 255, 0), rgb(255, 254, 255), kWhite};
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t x = 0; x < width; ++x) {
        // `density` is a percentage. Of the pixels it selects, about two thirds take a listed ink,
        // which may itself equal the background, and the rest a random 24-bit colour.
        const uint32_t c = int(rng() % 100) < density ? (rng() % 3 ? ink[rng() % 5] : rng() & 0xFFFFFF) : background;
        // The colour value has blue in bits 16 to 23 and red in the low byte, so the shifts turn
        // it into the B, G, R order of a row.
        row[3 * x] = uint8_t(c >> 16), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c);
    }
    return row;
}

} // namespace

// Every row kernel the processor runs against the plain rule: widths around the
// vector steps (16 and 32 pixels) and their tails, up to the 16-bit limit, densities
// from a lone pixel to every pixel, backgrounds white, black, a colour and one no
// pixel matches, rows that differ only in one byte of a pixel.
TEST(CompareRows, EveryKernelGivesThePlainRule) {
    using namespace engine::compare;
    std::mt19937 rng(2026);
    const int32_t widths[] = {1, 2, 15, 16, 17, 31, 32, 33, 34, 35, 47, 48, 63, 64, 65, 66, 67, 95, 96, 97, 1000, 2001};
    const uint32_t backgrounds[] = {kWhite, kBlack, rgb(12, 200, 7), 0x01FFFFFF};
    const std::vector<NamedKernel> kernels = row24Kernels();
    // An empty list would let the loops below run zero times and the test pass without checking a
    // kernel.
    ASSERT_GE(kernels.size(), 1u);
    // Runs one kernel on one row with fresh buffers. A pixel yields at most one entry, so room for
    // `w` entries in each list is enough. The kernel writes through the cursors, and closeRow must
    // take them back before the entries are read. With a single row the reversed row order has no
    // effect, and entries come out left to right.
    auto run = [](Row24Kernel k, const std::vector<uint8_t>& n, const std::vector<uint8_t>& b, int32_t w, int16_t y,
                  uint32_t bg) {
        EntryBuffer adds, rems;
        adds.reserveMore(size_t(w));
        rems.reserveMore(size_t(w));
        RowCursors c{adds.cursor(), rems.cursor()};
        k(n.data(), b.data(), w, y, bg, c);
        adds.closeRow(c.additions);
        rems.closeRow(c.removals);
        Entries a, r;
        for (auto e : adds.rowsReversed())
            a.emplace_back(e.x, e.y);
        for (auto e : rems.rowsReversed())
            r.emplace_back(e.x, e.y);
        return std::pair{a, r};
    };
    for (const NamedKernel& k : kernels)
        for (int32_t w : widths)
            for (uint32_t bg : backgrounds)
                for (int density : {0, 1, 15, 60, 100}) {
                    // 0x01FFFFFF does not fit in three bytes, so the rows are filled with white
                    // instead, while the kernel still gets the unmatched value as its background.
                    const uint32_t base = bg > 0xFFFFFF ? kWhite : bg;
                    std::vector<uint8_t> b = randomRow(rng, w, base, density);
                    std::vector<uint8_t> n = randomRow(rng, w, base, density);
                    // At density 0 both rows are pure background, and flipping one low bit makes a
                    // single difference, such as FF to FE in one byte. A kernel that compares
                    // fewer than three bytes of a pixel would miss some of these. Width 1 stays
                    // identical to cover equal rows.
                    if (density == 0 && w > 1)
                        n[3 * size_t(rng() % w) + rng() % 3] ^= 1; // one byte of one pixel
                    const int16_t y = int16_t(1 + rng() % 32767);
                    const auto expected = run(scanRow24Plain, n, b, w, y, bg);
                    const auto got = run(k.kernel, n, b, w, y, bg);
                    SCOPED_TRACE(testing::Message() << k.name << ", width " << w << ", background " << std::hex << bg
                                                    << std::dec << ", density " << density);
                    EXPECT_EQ(got.first, expected.first) << "additions " << show(got.first);
                    EXPECT_EQ(got.second, expected.second) << "removals " << show(got.second);
                }
    // The widest row: entries keep x = 32767 apart from y.
    const int32_t w = 32767;
    std::vector<uint8_t> b(size_t(w) * 3, 0xFF), n = b;
    // Zeroes one byte in the last pixel and in the pixel 32 before it. Indexes 32766 and 32734
    // become columns 32767 and 32735, and with y also at 32767 both coordinates reach the 16-bit
    // limit.
    n[3 * size_t(w - 1)] = 0;
    n[3 * size_t(w - 33)] = 0;
    for (const NamedKernel& k : kernels) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(run(k.kernel, n, b, w, 32767, kWhite).first, (Entries{{w - 32, 32767}, {w, 32767}}));
    }
}

// The whole Compare against the designed per-pixel scan, on images of many rows and
// every mix of sizes and channel counts: the lists, AddColor and RemoveColor from a
// receiver that is a third picture (as a saved difference image is), or the new image
// itself, and the receiver white afterwards with the fourth byte of 32-bit pixels kept.
TEST_P(CompareWithMasks, MatchesTheDesignedScanOnManyRowsSizesAndChannels) {
    std::mt19937 rng(20261224);
    TempDir dir;
    // Writes the picture and loads it as 24-bit; with `fourChannels` the pixels then go through a
    // bitmap handle into a second clsBitmap, as 32-bit. A name is reused from round to round, and
    // the file is overwritten each time.
    auto load = [&](const std::string& name, int32_t w, int32_t h, const Picture& p, bool fourChannels) {
        writeFile(dir.file(name), makeBmp(w, h, p));
        auto img = std::make_unique<clsBitmap>();
        img->SetBitmap2(dir.file(name));
        if (!fourChannels)
            return img;
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, w, h);
        gdi::BITMAPINFO info = img->BMInfo();
        gdi::SetDIBits(dc, bmp, 0, h, img->bits(), &info, gdi::DIB_RGB_COLORS);
        gdi::DeleteDC(dc);
        auto handle = std::make_unique<clsBitmap>();
        handle->SetBitmap(static_cast<int32_t>(bmp));
        return handle;
    };
    const int32_t widths[] = {1, 17, 33, 64, 67, 97, 300};
    const uint32_t backgrounds[] = {kWhite, kBlack, rgb(12, 200, 7)};
    for (int round = 0; round < 120; ++round) {
        const int32_t wn = widths[rng() % 7], hn = 1 + int32_t(rng() % 40);
        const int32_t wb = std::max(1, wn + int32_t(rng() % 9) - 4), hb = std::max(1, hn + int32_t(rng() % 9) - 4);
        // The receiver may be up to two columns narrower or wider than the new image, but is given
        // the same height, since a taller receiver is refused with error 9.
        const int32_t wr = std::max(1, wn + int32_t(rng() % 5) - 2);
        const uint32_t bg = backgrounds[rng() % 3];
        // Gives 1, 21 or 41, measured against the top seven bits of the hash (0 to 127), so about
        // 1, 16 or 32 percent of the pixels are ink. The others have the background colour of the
        // round, not always white.
        const int density = int(rng() % 3) * 20 + 1;
        auto picture = [&](uint32_t seed) {
            return [seed, density, bg](int32_t x, int32_t y) -> uint32_t {
                uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed;
                h *= 2654435761u;
                static const uint32_t ink[] = {kBlack, kWhite, rgb(200, 0, 0), rgb(255, 254, 255)};
                return int(h >> 25) < density ? ink[h & 3] : bg;
            };
        };
        const auto pn = picture(rng()), pb = picture(rng()), pr = picture(rng());
        const int channels = int(rng() % 8); // bit 0 new, 1 baseline, 2 receiver: 32-bit
        // About one round in five compares with the new image as its own receiver. No third
        // picture is loaded then, and bit 2 of `channels` has no effect.
        const bool receiverIsNew = rng() % 5 == 0;
        auto n = load("n.bmp", wn, hn, pn, channels & 1);
        auto b = load("b.bmp", wb, hb, pb, channels & 2);
        auto r = receiverIsNew ? nullptr : load("r.bmp", wr, hn, pr, channels & 4);
        clsBitmap& receiver = receiverIsNew ? *n : *r;
        const int32_t w = receiver.Width();
        const auto& pReceiver = receiverIsNew ? pn : pr;

        Entries expAdds, expRems;
        Variant expAddColor, expRemoveColor;
        for (int32_t y = 0; y < hn; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Places outside a picture count as white whatever the background is. With a black
                // background and a receiver wider than the new image, a black baseline pixel out
                // there is an addition, because the missing new pixel is white.
                const uint32_t nc = x < wn ? pn(x, y) : kWhite;
                const uint32_t bc = (x < wb && y < hb) ? pb(x, y) : kWhite;
                if (nc == bc)
                    continue;
                if (bc == bg) {
                    // The colour is the receiver's own pixel at the first entry in scan order. It
                    // is computed from the picture function because the bitmap itself will be
                    // white after the call.
                    if (expAdds.empty())
                        expAddColor = Variant::fromInt32(int32_t(pReceiver(x, y)));
                    expAdds.emplace_back(x + 1, y + 1);
                } else if (nc == bg) {
                    if (expRems.empty())
                        expRemoveColor = Variant::fromInt32(int32_t(pReceiver(x, y)));
                    expRems.emplace_back(x + 1, y + 1);
                }
            }
        Variant ac, rc, adds, rems;
        receiver.Compare(n.get(), b.get(), ac, rc, adds, rems, int32_t(bg));
        SCOPED_TRACE(testing::Message() << "round " << round << ": new " << wn << "x" << hn << ", baseline " << wb
                                        << "x" << hb << ", receiver " << (receiverIsNew ? "the new image" : "") << w
                                        << " wide, 32-bit mask " << channels << ", background " << std::hex << bg);
        EXPECT_EQ(entriesOf(adds), expAdds);
        EXPECT_EQ(entriesOf(rems), expRems);
        EXPECT_EQ(ac.isEmpty(), expAddColor.isEmpty());
        if (!expAddColor.isEmpty()) {
            EXPECT_EQ(ac.toInt32(), expAddColor.toInt32()) << "AddColor";
        }
        if (!expRemoveColor.isEmpty()) {
            EXPECT_EQ(rc.toInt32(), expRemoveColor.toInt32()) << "RemoveColor";
        }
        // Stops at the first byte that is not white and reports once, instead of raising a failure
        // for each byte of a large picture.
        bool white = true;
        for (int32_t s = 1; s <= receiver.Height() && white; ++s) {
            const auto row = receiver.row(s);
            for (size_t i = 0; i < row.size() && white; ++i)
                white = receiver.channels() == 4 && i % 4 == 3 ? row[i] == 0xFF : row[i] == 0xFF;
        }
        EXPECT_TRUE(white) << "the receiver is white afterwards";
    }
}

// diff-bitmaps' scan: Compare's lists with a receiver that is a copy of the new image,
// its errors, and no pixel of either input changed.
TEST(FindDifferences, GivesCompareListsAndChangesNothing) {
    std::mt19937 rng(16);
    TempDir dir;
    auto picture = [](uint32_t seed) {
        return [seed](int32_t x, int32_t y) {
            // The top five bits are zero for about one pixel in 32, so most of the picture is
            // white and rows hold long equal runs with scattered ink.
            const uint32_t h = ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed) * 2654435761u;
            return (h >> 27) == 0 ? (h & 1 ? kBlack : rgb(9, 9, 200)) : kWhite;
        };
    };
    for (int round = 0; round < 12; ++round) {
        const int32_t wn = 1 + int32_t(rng() % 90), hn = 1 + int32_t(rng() % 30);
        const int32_t wb = 1 + int32_t(rng() % 90), hb = 1 + int32_t(rng() % 30);
        writeFile(dir.file("n.bmp"), makeBmp(wn, hn, picture(rng())));
        writeFile(dir.file("b.bmp"), makeBmp(wb, hb, picture(rng())));
        // `r` is the receiver that Compare whitens, and n0 and b0 are never passed to a scan. They
        // are the copies that n and b are held against afterwards, byte by byte, so a change made
        // by FindDifferences or by Compare would show.
        clsBitmap n, b, r, n0, b0;
        for (auto [img, f] : {std::pair{&n, "n.bmp"}, {&r, "n.bmp"}, {&n0, "n.bmp"}, {&b, "b.bmp"}, {&b0, "b.bmp"}})
            img->SetBitmap2(dir.file(f));
        const engine::Differences found = engine::FindDifferences(n, b);
        Variant ac, rc, adds, rems;
        r.Compare(&n, &b, ac, rc, adds, rems);
        auto asEntries = [](const std::vector<automation::DifferenceEntry>& v) {
            Entries out;
            for (auto e : v)
                out.emplace_back(e.x, e.y);
            return out;
        };
        SCOPED_TRACE(testing::Message() << "new " << wn << "x" << hn << ", baseline " << wb << "x" << hb);
        EXPECT_EQ(asEntries(found.additions), entriesOf(adds));
        EXPECT_EQ(asEntries(found.removals), entriesOf(rems));
        EXPECT_TRUE(std::equal(n.bits(), n.bits() + n.rowBytes() * n.Height(), n0.bits())) << "new image unchanged";
        EXPECT_TRUE(std::equal(b.bits(), b.bits() + b.rowBytes() * b.Height(), b0.bits())) << "baseline unchanged";
    }
    writeFile(dir.file("tall.bmp"), makeBmp(2, 32768, [](int32_t, int32_t) { return kWhite; }));
    clsBitmap tall, small, empty;
    tall.SetBitmap2(dir.file("tall.bmp"));
    // Loads the baseline left by the last round, at most 90 x 30 pixels, so the size limit can be
    // exceeded only by `tall`. The numbers 6 and 9 are the ones Compare gives for 32768 rows and
    // for an unloaded bitmap.
    small.SetBitmap2(dir.file("b.bmp"));
    EXPECT_EQ(errorNumberOf([&] { engine::FindDifferences(tall, small); }), 6);
    EXPECT_EQ(errorNumberOf([&] { engine::FindDifferences(small, empty); }), 9);
}
