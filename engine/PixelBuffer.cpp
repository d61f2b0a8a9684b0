#include "PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace engine {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMapThreshold = size_t(4) << 20;

struct Mapping {
    void* base;
    size_t size;
};

// The blocks kept while recycling; blocks are let go on any thread (a file written on
// a thread of its own lets go of its picture there).
struct Recycler {
    std::mutex lock;
    int scopes = 0;
    std::vector<Mapping> kept;

    // The smallest kept mapping of at least `size` bytes, shrunk to them.
    bool take(size_t size, Mapping& out) {
        const std::lock_guard<std::mutex> hold(lock);
        size_t best = kept.size();
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].size >= size && (best == kept.size() || kept[i].size < kept[best].size))
                best = i;
        if (best == kept.size())
            return false;
        out = kept[best];
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
        if (out.size > size) {
            munmap(static_cast<uint8_t*>(out.base) + size, out.size - size);
            out.size = size;
        }
        return true;
    }
    // True when the mapping is kept; else the caller unmaps it.
    bool keep(const Mapping& m) {
        const std::lock_guard<std::mutex> hold(lock);
        if (scopes == 0)
            return false;
        if (kept.size() == PixelBuffer::kRecycled) {
            // The smallest goes: pictures of one run tend to be of one size or a few.
            size_t smallest = 0;
            for (size_t i = 1; i < kept.size(); ++i)
                if (kept[i].size < kept[smallest].size)
                    smallest = i;
            if (kept[smallest].size >= m.size)
                return false;
            munmap(kept[smallest].base, kept[smallest].size);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(smallest));
        }
        kept.push_back(m);
        return true;
    }
};

Recycler& recycler() {
    static Recycler r;
    return r;
}

} // namespace

PixelBuffer::Recycling::Recycling() {
    Recycler& r = recycler();
    const std::lock_guard<std::mutex> hold(r.lock);
    ++r.scopes;
}

PixelBuffer::Recycling::~Recycling() {
    Recycler& r = recycler();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (--r.scopes > 0)
        return;
    for (const Mapping& m : r.kept)
        munmap(m.base, m.size);
    r.kept.clear();
}

PixelBuffer::PixelBuffer(size_t size, bool zeroed, Use use) : size_(size), scratch_(use == Use::Scratch) {
    if (size == 0)
        return;
    if (size >= kMapThreshold) {
        const size_t body = (size + 4095) & ~size_t(4095);
        Mapping reused{};
        if (recycler().take(body, reused)) {
            mapping_ = reused.base;
            mappingSize_ = reused.size;
            data_ = static_cast<uint8_t*>(mapping_);
            if (zeroed)
                std::memset(data_, 0, size_);
            return;
        }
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
    // This class is the block's owner. calloc, not new[]: a block the allocator takes
    // fresh from the kernel comes zeroed without a pass over it.
    void* p = zeroed ? std::calloc(size, 1) : std::malloc(size); // NOLINT(cppcoreguidelines-no-malloc)
    if (!p)
        throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
}

PixelBuffer::~PixelBuffer() {
    release();
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)), mappingSize_(std::exchange(other.mappingSize_, 0)),
      scratch_(std::exchange(other.scratch_, false)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        scratch_ = std::exchange(other.scratch_, false);
    }
    return *this;
}

void PixelBuffer::release() {
    if (mapping_) {
        if (!scratch_ || !recycler().keep({mapping_, mappingSize_}))
            munmap(mapping_, mappingSize_);
    } else {
        std::free(data_); // NOLINT(cppcoreguidelines-no-malloc): the calloc or malloc above
    }
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = mappingSize_ = 0;
    scratch_ = false;
}

} // namespace engine
