// Large blocks let go while recycling come back to the next block that fits; what comes
// back is told by the bytes left in it, since fresh pages are zero.

#include "engine/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using engine::PixelBuffer;

namespace {

constexpr size_t kLarge = size_t(6) << 20; // above the size that gets a mapping of its own

// A block whose first and last bytes are marked, let go at the end of the call.
void markAndLetGo(size_t size, PixelBuffer::Use use) {
    PixelBuffer block(size, false, use);
    std::memset(block.data(), 0xA5, 4096);
    std::memset(block.data() + size - 4096, 0xA5, 4096);
}

bool marked(const PixelBuffer& b) {
    return b.data()[0] == 0xA5 && b.data()[4095] == 0xA5;
}

TEST(PixelBuffer, ScratchBlocksComeBackWhileRecyclingAndPicturesDoNot) {
    {
        const PixelBuffer::Recycling recycling;
        markAndLetGo(kLarge, PixelBuffer::Use::Scratch);
        const PixelBuffer again(kLarge, false);
        EXPECT_TRUE(marked(again)) << "the scratch block was not handed out again";

        markAndLetGo(kLarge, PixelBuffer::Use::Keep);
        const PixelBuffer picture(kLarge, false);
        EXPECT_FALSE(marked(picture)) << "a picture's block was kept";
    }
    markAndLetGo(kLarge, PixelBuffer::Use::Scratch);
    const PixelBuffer after(kLarge, false);
    EXPECT_FALSE(marked(after)) << "kept outside a recycling run";
}

TEST(PixelBuffer, ARecycledBlockIsZeroedWhenAskedAndServesSmallerOnes) {
    const PixelBuffer::Recycling recycling;
    markAndLetGo(kLarge, PixelBuffer::Use::Scratch);
    const PixelBuffer zeroed(kLarge, true);
    EXPECT_TRUE(std::all_of(zeroed.data(), zeroed.data() + kLarge, [](uint8_t b) { return b == 0; }));

    markAndLetGo(2 * kLarge, PixelBuffer::Use::Scratch);
    const PixelBuffer smaller(kLarge + 100, false);
    EXPECT_TRUE(marked(smaller)) << "a kept block larger than asked for was not used";
    EXPECT_EQ(smaller.size(), kLarge + 100);
    // Too large for anything kept: fresh.
    markAndLetGo(kLarge, PixelBuffer::Use::Scratch);
    const PixelBuffer larger(3 * kLarge, false);
    EXPECT_FALSE(marked(larger));
}

} // namespace
