#include "clsBitmap.h"

#include "CompareRows.h"
#include "FindDifferences.h"

#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

using automation::AutomationError;
using automation::DifferenceEntry;
using automation::Variant;
namespace err = automation::err;

namespace {

// The coordinates meet three spaces, and a name says which:
//   x    a column from the left, from 1, as the lists hold it;
//   col  the same column from 0, an index into a row (x = col + 1);
//   y    a row from the top, from 1, as the lists hold it;
//   s    a scan line from the bottom, from 1, as the DIB stores its rows (for the new
//        image and the receiver, s = height - y + 1).
// CN and CB are the bytes a pixel of the new image and of the baseline takes: 3 (B, G,
// R) or 4 (B, G, R and an unused byte); C stands for either where one image is meant.

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kMax16 = 32767;

// RGB(red, green, blue) = red + 256 green + 65536 blue from the B, G, R bytes.
inline uint32_t colorAt(const uint8_t* p) {
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// Pixels are looked at in blocks of 16. For a block, one mask has a bit for every
// colour byte that differs (from the other image's byte, or from white where only one
// image has pixels); the fourth byte of 32-bit pixels is masked out. A block with an
// empty mask is skipped whole, and in the others only the pixels that differ are
// visited, in column order, so dense differences cost per difference, not per pixel.
constexpr int32_t kBlock = 16;
constexpr int32_t kRun = 16 * kBlock;

template <int C> constexpr uint64_t kColourBytes = C == 3 ? (uint64_t(1) << 48) - 1 : 0x7777777777777777ull;

constexpr uint8_t kWhiteBlock[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The two ways a block's masks are made: byte by byte, which every processor runs, and
// with SSE2 where the compiler has it (every x86-64). Both are built on every machine,
// so that the tests check the byte-by-byte one there too (compare::useBlockMasks).
struct PlainMasks {
    // Bit k set: byte k of the block (C x 16 bytes) differs between `a` and `b`.
    template <int C> static uint64_t differingBytes(const uint8_t* a, const uint8_t* b) {
        uint64_t equal = 0;
        for (int k = 0; k < 16 * C; ++k)
            equal |= uint64_t(a[k] == b[k]) << k;
        return ~equal & kColourBytes<C>;
    }
};

#ifdef __SSE2__
struct Sse2Masks {
    template <int C> static uint64_t differingBytes(const uint8_t* a, const uint8_t* b) {
        uint64_t equal = 0;
        for (int k = 0; k < C; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * ptrdiff_t(k)));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * ptrdiff_t(k)));
            equal |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * k);
        }
        return ~equal & kColourBytes<C>;
    }
};
using FastestMasks = Sse2Masks;
#else
using FastestMasks = PlainMasks;
#endif

// The pixel at column col (from 0) of a row of C-byte pixels; the offset is computed in
// ptrdiff_t, as the pointer takes it.
template <int C> inline const uint8_t* pixelAt(const uint8_t* row, int32_t col) {
    return row + ptrdiff_t(col) * C;
}

// Bit k set: byte k of the block is not 0xFF.
template <typename Masks, int C> inline uint64_t nonWhiteBytes(const uint8_t* a) {
    return Masks::template differingBytes<C>(a, kWhiteBlock);
}

// Calls visit(i) for each pixel i (0..15) of the block that has a bit in `bytes`,
// lowest first.
template <int C, typename Visit> inline void forEachMarkedPixel(uint64_t bytes, Visit&& visit) {
    while (bytes) {
        const int i = std::countr_zero(bytes) / C;
        visit(i);
        bytes &= ~(((uint64_t(1) << C) - 1) << (C * i));
    }
}

// Turns the colour bytes of every pixel of one row white; the fourth byte of 32-bit
// pixels stays.
void whitenRow(clsBitmap& image, int32_t scanline) {
    uint8_t* p = image.row(scanline).data();
    const size_t bytes = image.rowBytes();
    if (image.channels() == 3) {
        std::memset(p, 0xFF, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; i += 4) {
        uint32_t v = 0;
        std::memcpy(&v, p + i, 4);
        v |= 0x00FFFFFFu;
        std::memcpy(p + i, &v, 4);
    }
}

// The differences of one Compare in scan order, with the receiver's colour at the
// first of each kind; without a receiver (FindDifferences) the lists alone.
struct Scan {
    Scan(uint32_t background_, clsBitmap* receiver_) : background(background_), receiver(receiver_) {}

    uint32_t background;
    clsBitmap* receiver;
    compare::EntryBuffer additions;
    compare::EntryBuffer removals;
    uint32_t addColor = 0;
    uint32_t removeColor = 0;
    compare::RowCursors cursors{};

    inline void classify(uint32_t newColor, uint32_t baseColor, int32_t x, int32_t y) {
        if (newColor == baseColor)
            return;
        if (baseColor == background)
            *cursors.additions++ = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        else if (newColor == background)
            *cursors.removals++ = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }

    // Columns [from, to) of row y where both images have pixels, for pixels of
    // different sizes or 32-bit pixels; two 24-bit rows go to the row kernel.
    template <typename Masks, int CN, int CB>
    void both(const uint8_t* newRow, const uint8_t* baseRow, int32_t from, int32_t to, int32_t y) {
        int32_t col = from;
        if constexpr (CN == CB) {
            auto block = [&](int32_t first) {
                const uint64_t differing =
                    Masks::template differingBytes<CN>(pixelAt<CN>(newRow, first), pixelAt<CB>(baseRow, first));
                forEachMarkedPixel<CN>(differing, [&](int i) {
                    classify(colorAt(pixelAt<CN>(newRow, first + i)), colorAt(pixelAt<CB>(baseRow, first + i)),
                             first + i + 1, y);
                });
            };
            // A run that differs (perhaps only in the unused byte) is looked at block
            // by block.
            for (; col + kRun <= to; col += kRun) {
                if (std::memcmp(pixelAt<CN>(newRow, col), pixelAt<CB>(baseRow, col), size_t(kRun) * CN) == 0)
                    continue;
                for (int32_t first = col; first < col + kRun; first += kBlock)
                    block(first);
            }
            for (; col + kBlock <= to; col += kBlock)
                block(col);
        }
        for (; col < to; ++col)
            classify(colorAt(pixelAt<CN>(newRow, col)), colorAt(pixelAt<CB>(baseRow, col)), col + 1, y);
    }

    // Columns [from, to) of row y where only one image has pixels; the other counts as
    // white.
    template <typename Masks, int C, bool NewPresent>
    void one(const uint8_t* present, int32_t from, int32_t to, int32_t y) {
        int32_t col = from;
        for (; col + kBlock <= to; col += kBlock)
            forEachMarkedPixel<C>(nonWhiteBytes<Masks, C>(pixelAt<C>(present, col)), [&](int i) {
                visitOne<NewPresent>(colorAt(pixelAt<C>(present, col + i)), col + i + 1, y);
            });
        for (; col < to; ++col)
            visitOne<NewPresent>(colorAt(pixelAt<C>(present, col)), col + 1, y);
    }

    // `pixel` is the colour of the one image that has the pixel.
    template <bool NewPresent> inline void visitOne(uint32_t pixel, int32_t x, int32_t y) {
        if constexpr (NewPresent)
            classify(pixel, kWhite, x, y);
        else
            classify(kWhite, pixel, x, y);
    }

    // Before a row: room in both lists for every column of it.
    void beginRow(int32_t width) {
        additions.reserveMore(static_cast<size_t>(width));
        removals.reserveMore(static_cast<size_t>(width));
        cursors = {additions.cursor(), removals.cursor()};
    }

    // After a row's scan: its entries become a segment of each list, and the receiver's
    // row is whitened, unless its first addition or removal is, so far, the first of
    // the list. Rows go bottom up, so a row with additions takes over from the one
    // below, which is then whitened; the receiver's colours are read from the two rows
    // that are left when the scan is done, so no row's pixel is fetched on the way.
    void endRow(int32_t scanline) {
        const Candidate before[] = {firstAddition, firstRemoval};
        if (additions.closeRow(cursors.additions))
            firstAddition = {scanline, additions.lastRowFront().x};
        if (removals.closeRow(cursors.removals))
            firstRemoval = {scanline, removals.lastRowFront().x};
        if (!receiver)
            return;
        for (const Candidate& c : before)
            if (c.scanline && !heldBack(c.scanline))
                whitenRow(*receiver, c.scanline);
        if (!heldBack(scanline))
            whitenRow(*receiver, scanline);
    }

    // After the last row: the colours, and the rows held for them whitened.
    void finish() {
        if (!receiver)
            return;
        if (firstAddition.scanline)
            addColor = colorAt(receiverPixel(firstAddition.x, firstAddition.scanline));
        if (firstRemoval.scanline)
            removeColor = colorAt(receiverPixel(firstRemoval.x, firstRemoval.scanline));
        for (const Candidate& c : {firstAddition, firstRemoval})
            if (c.scanline)
                whitenRow(*receiver, c.scanline);
    }

    const uint8_t* receiverPixel(int32_t x, int32_t scanline) const {
        return receiver->row(scanline).data() + static_cast<size_t>(x - 1) * receiver->channels();
    }

    // The row (scan line, 0: none yet) and 1-based column of the first difference of a
    // kind found so far.
    struct Candidate {
        int32_t scanline = 0;
        int32_t x = 0;
    };
    Candidate firstAddition, firstRemoval;

    bool heldBack(int32_t scanline) const {
        return scanline == firstAddition.scanline || scanline == firstRemoval.scanline;
    }
};

// Scans row by row and whitens each receiver row after its scan. The rows go
// in the order they lie in memory, bottom row first (a DIB is stored bottom up), so
// that all three images are read as one ascending stream each, which the hardware
// prefetchers follow (top down, the same scan took twice as long); the lists are put
// into scan order at the end. The receiver's scan line s is the new image's (the same
// height), and when the receiver is one of the inputs no later row reads it.
template <typename Masks, int CN, int CB>
void scanImages(Scan& scan, const clsBitmap& newImg, const clsBitmap& baseImg, int32_t width, int32_t height) {
    const int32_t newCols = std::min(width, newImg.Width());
    const int32_t baseCols = std::min(width, baseImg.Width());
    const compare::Row24Kernel kernel = compare::row24Kernel();
    for (int32_t y = height; y >= 1; --y) {
        // Row y is the new image's scan line s; the baseline may be lower and lack it.
        const int32_t s = newImg.Height() - y + 1;
        const int32_t sBase = baseImg.Height() - y + 1;
        const uint8_t* newRow = newImg.row(s).data();
        const uint8_t* baseRow = sBase >= 1 ? baseImg.row(sBase).data() : nullptr;
        const int32_t bothCols = baseRow ? std::min(newCols, baseCols) : 0;
        scan.beginRow(width);
        if constexpr (CN == 3 && CB == 3)
            kernel(newRow, baseRow, bothCols, static_cast<int16_t>(y), scan.background, scan.cursors);
        else
            scan.both<Masks, CN, CB>(newRow, baseRow, 0, bothCols, y);
        if (newCols > bothCols)
            scan.one<Masks, CN, true>(newRow, bothCols, newCols, y);
        else if (baseRow && baseCols > bothCols)
            scan.one<Masks, CB, false>(baseRow, bothCols, baseCols, y);
        // Beyond both images every pixel is white in both: nothing to find.
        scan.endRow(s);
    }
    scan.finish();
}

void checkSizes(const clsBitmap& receiver, const clsBitmap& newImg, const clsBitmap& baseImg) {
    if (!receiver.isLoaded() || !newImg.isLoaded() || !baseImg.isLoaded())
        throw AutomationError(err::SubscriptOutOfRange,
                              std::string("Subscript out of range: Compare needs three loaded bitmaps; the ") +
                                  (!receiver.isLoaded() ? "receiver"
                                   : !newImg.isLoaded() ? "new image (BMP)"
                                                        : "baseline (BaseLineBMP)") +
                                  " is empty");
    if (receiver.Height() > kMax16 || newImg.Height() > kMax16 || baseImg.Height() > kMax16 ||
        receiver.Width() > kMax16)
        throw AutomationError(err::Overflow, "Overflow: Compare addresses rows and columns up to 32767 (receiver " +
                                                 std::to_string(receiver.Width()) + " x " +
                                                 std::to_string(receiver.Height()) + ", new image height " +
                                                 std::to_string(newImg.Height()) + ", baseline height " +
                                                 std::to_string(baseImg.Height()) + ")");
    if (receiver.Height() != newImg.Height())
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: the receiver is " + std::to_string(receiver.Height()) +
                                  " rows high but the new image (BMP) " + std::to_string(newImg.Height()));
}

template <typename Masks>
void scanWith(Scan& scan, const clsBitmap& newImg, const clsBitmap& baseImg, int32_t width, int32_t height) {
    const int cn = newImg.channels(), cb = baseImg.channels();
    if (cn == 3 && cb == 3)
        scanImages<Masks, 3, 3>(scan, newImg, baseImg, width, height);
    else if (cn == 3)
        scanImages<Masks, 3, 4>(scan, newImg, baseImg, width, height);
    else if (cb == 3)
        scanImages<Masks, 4, 3>(scan, newImg, baseImg, width, height);
    else
        scanImages<Masks, 4, 4>(scan, newImg, baseImg, width, height);
}

std::atomic<compare::BlockMasks> chosenMasks{compare::BlockMasks::Fastest};

void scanAll(Scan& scan, const clsBitmap& newImg, const clsBitmap& baseImg, int32_t width, int32_t height) {
    if (chosenMasks.load(std::memory_order_relaxed) == compare::BlockMasks::Plain)
        scanWith<PlainMasks>(scan, newImg, baseImg, width, height);
    else
        scanWith<FastestMasks>(scan, newImg, baseImg, width, height);
}

} // namespace

void compare::useBlockMasks(BlockMasks masks) {
    chosenMasks.store(masks, std::memory_order_relaxed);
}

bool clsBitmap::Compare(clsBitmap* BMP, clsBitmap* BaseLineBMP, Variant& AddColor, Variant& RemoveColor,
                        Variant& CompareArrayNew, Variant& CompareArrayBL, int32_t BGColor) {
    if (!BMP || !BaseLineBMP)
        throw AutomationError(err::ObjectNotSet, std::string("Object variable not set: Compare was given no ") +
                                                     (!BMP ? "new image (BMP)" : "baseline (BaseLineBMP)"));
    checkSizes(*this, *BMP, *BaseLineBMP);

    // The lists and colours replace the caller's only once the scan is complete. The
    // receiver's rows are whitened as the scan passes them, so should memory run out
    // while the lists grow, the rows passed stay white, as the designed per-pixel
    // order leaves the rows it passed; the sizes are checked before the first row.
    Scan scan(static_cast<uint32_t>(BGColor), this);
    Variant newList, baseList;
    try {
        scanAll(scan, *BMP, *BaseLineBMP, width_, height_);
        newList = automation::makeDifferenceList(scan.additions.rowsReversed());
        baseList = automation::makeDifferenceList(scan.removals.rowsReversed());
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory while collecting the differences");
    }

    const bool anyAddition = newList.array()->upperBound(1) > 0;
    const bool anyRemoval = baseList.array()->upperBound(1) > 0;
    if (anyAddition)
        AddColor = Variant::fromInt32(static_cast<int32_t>(scan.addColor));
    if (anyRemoval)
        RemoveColor = Variant::fromInt32(static_cast<int32_t>(scan.removeColor));
    lastAdditions_ = std::static_pointer_cast<const automation::DifferenceList>(newList.array());
    lastRemovals_ = std::static_pointer_cast<const automation::DifferenceList>(baseList.array());
    CompareArrayNew = std::move(newList);
    CompareArrayBL = std::move(baseList);
    return false;
}

} // namespace engine

namespace engine {

Differences FindDifferences(const clsBitmap& newImage, const clsBitmap& baseline, uint32_t background) {
    // As Compare on a receiver of the new image's size, whose checks and errors these
    // are, but with no receiver to read or whiten.
    checkSizes(newImage, newImage, baseline);
    Scan scan(background, nullptr);
    try {
        scanAll(scan, newImage, baseline, newImage.Width(), newImage.Height());
        return {scan.additions.rowsReversed(), scan.removals.rowsReversed()};
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory while collecting the differences");
    }
}

} // namespace engine
