#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// An owning block of pixel bytes. Large blocks come straight from the kernel, zeroed
// and aligned to huge pages with the advice to use them: the first touch of fresh
// pages costs about as much as filling them, and huge pages cut that several times.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // What becomes of a large block when it is let go while recycling (see Recycling).
    enum class Use {
        Keep,    // a picture: its pages go back to the kernel
        Scratch, // a renderer's raster, drawn and let go for every picture: kept
    };
    // Throws std::bad_alloc when the memory can't be had. `zeroed` = false leaves
    // the block as it comes (fresh pages are zero, recycled ones are not) for callers
    // that fill every byte.
    explicit PixelBuffer(size_t size, bool zeroed = true, Use use = Use::Keep);
    ~PixelBuffer();

    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // While one lives, large scratch blocks that are let go are kept (a few, see
    // kRecycled) and handed out again to the next large blocks that fit in them, their
    // pages already in place. In a run that renders picture after picture of one size,
    // faulting in a fresh raster (a page fault and a zeroed page each, far more on a
    // virtual machine whose free memory the host has taken back) then happens for the
    // first picture only. Pictures are not kept: a block kept beside a renderer that
    // draws into memory of its own (Poppler makes two pictures of a page) would add
    // to the peak. What is kept goes back to the kernel when the last one ends.
    class Recycling {
    public:
        Recycling();
        ~Recycling();
        Recycling(const Recycling&) = delete;
        Recycling& operator=(const Recycling&) = delete;
    };
    // At most this many blocks are kept for recycling.
    static constexpr size_t kRecycled = 2;

private:
    void release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr; // non-null when the block is a mapping of its own
    size_t mappingSize_ = 0;
    bool scratch_ = false;
};

} // namespace engine
