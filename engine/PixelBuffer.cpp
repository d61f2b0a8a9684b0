#include "PixelBuffer.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace engine {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMapThreshold = size_t(4) << 20;
} // namespace

PixelBuffer::PixelBuffer(size_t size, bool zeroed) : size_(size) {
    if (size == 0)
        return;
    if (size >= kMapThreshold) {
        // Over-allocate by one huge page so the block can start on a huge-page boundary.
        size_t total = size + kHugePage;
        if (total < size)
            throw std::bad_alloc();
        void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        auto base = reinterpret_cast<uintptr_t>(p);
        uintptr_t aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
        size_t head = aligned - base;
        size_t body = (size + 4095) & ~size_t(4095);
        if (head)
            munmap(p, head);
        size_t tail = total - head - body;
        if (tail)
            munmap(reinterpret_cast<void*>(aligned + body), tail);
        mapping_ = reinterpret_cast<void*>(aligned);
        mappingSize_ = body;
        madvise(mapping_, mappingSize_, MADV_HUGEPAGE);
        data_ = static_cast<uint8_t*>(mapping_);
        return;
    }
    void* p = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
}

PixelBuffer::~PixelBuffer() {
    release();
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)), mappingSize_(std::exchange(other.mappingSize_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
    }
    return *this;
}

void PixelBuffer::release() {
    if (mapping_)
        munmap(mapping_, mappingSize_);
    else
        std::free(data_);
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = mappingSize_ = 0;
}

} // namespace engine
