#pragma once

// Large buffers of the reader (the groups of a file, its entities) are filled once, front
// to back, right after they are reserved. Faulting them in page by page costs more than
// filling them: 5,000 faults for the 20 MB of groups of a 7.6 MB drawing. Transparent huge
// pages take one fault per 2 MB, where the kernel has them to give.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace drawhost::dxf {

// Asks for huge pages for the whole 2 MB pages inside [p, p + bytes), which nothing
// has touched yet. Smaller buffers are left as they are; a kernel that says no changes
// nothing.
inline void adviseHugePages(const void* p, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace drawhost::dxf
