#pragma once

#include "platform/automation/DifferenceList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::compare {

using automation::DifferenceEntry;

// The entries of one difference list while Compare scans, written through a raw cursor:
// before each row the scan makes room for every column of it, so the row kernels
// store without a check. A kernel may write up to kSlack entries past the last one it
// keeps (it stores whole groups and then counts), which the room made covers. The rows
// are scanned in the order they lie in memory, bottom row first, and each row's
// entries are one segment; the list takes the segments last first, top row first.
class EntryBuffer {
public:
    static constexpr size_t kSlack = 16;

    EntryBuffer() = default;
    EntryBuffer(const EntryBuffer&) = delete;
    EntryBuffer& operator=(const EntryBuffer&) = delete;
    ~EntryBuffer();

    // Room for `more` entries after the current ones, and the slack; throws
    // std::bad_alloc when memory is exhausted.
    void reserveMore(size_t more);
    DifferenceEntry* cursor() { return data_ + size_; }
    // Ends the row whose entries run from the cursor to `end`; true when it has any.
    bool closeRow(DifferenceEntry* end);
    // The first entry of the row closed last (when closeRow said it had any).
    const DifferenceEntry& lastRowFront() const { return data_[rows_.back().begin]; }
    size_t size() const { return size_; }
    // The entries, the rows in the reverse of the order they were closed.
    std::vector<DifferenceEntry> rowsReversed() const;

private:
    struct Segment {
        size_t begin, end;
    };
    DifferenceEntry* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    std::vector<Segment> rows_;
};

// Where a row kernel appends the row's additions and removals.
struct RowCursors {
    DifferenceEntry* additions;
    DifferenceEntry* removals;
};

// Compares columns [0, count) of one row of two 24-bit images (B, G, R bytes) and
// appends, in column order, the additions (baseline pixel = background, new pixel
// different) and removals (new pixel = background, baseline pixel different) with
// x = column + 1 and the given y. A background above 0xFFFFFF matches no pixel.
using Row24Kernel = void (*)(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y,
                             uint32_t background, RowCursors& out);

// One pixel at a time, straight from the rule; the reference of the others.
void scanRow24Plain(const uint8_t* newRow, const uint8_t* baseRow, int32_t count, int16_t y, uint32_t background,
                    RowCursors& out);

struct NamedKernel {
    const char* name;
    Row24Kernel kernel;
};

// Every kernel this processor can run, the plain one first and the fastest last.
std::vector<NamedKernel> row24Kernels();

// The fastest kernel this processor runs, chosen once.
Row24Kernel row24Kernel();

// The rows the row kernels do not take (32-bit pixels, 24-bit against 32-bit, the
// columns only one image has) are scanned in blocks of 16 pixels, whose byte masks are
// made with SSE2 where the compiler has it (every x86-64), else byte by byte.
enum class BlockMasks { Fastest, Plain };

// For the tests, which check the byte-by-byte masks against the rule on x86-64 too:
// the masks of every Compare and FindDifferences from now on (Compare.cpp).
void useBlockMasks(BlockMasks masks);

} // namespace engine::compare
