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
    // Throws std::bad_alloc when the memory can't be had. `zeroed` = false leaves
    // small blocks uninitialised for callers that fill every byte.
    explicit PixelBuffer(size_t size, bool zeroed = true);
    ~PixelBuffer();

    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr; // non-null when the block is a mapping of its own
    size_t mappingSize_ = 0;
};

} // namespace engine
