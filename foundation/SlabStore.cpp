// SlabStore chunks: mapped with the huge-page alignment and, where the
// kernel offers transparent huge pages on request, marked for them.
#include "foundation/SlabStore.h"

#include <sys/mman.h>

#include <cstdint>

namespace slab_store {

void* MapChunk(std::size_t bytes) noexcept
{
    // Twice the size, then the unaligned ends go back: the chunk starts on
    // a huge-page boundary, where the kernel can back it with huge pages.
    const std::size_t mapped = bytes * 2;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + bytes - 1) / bytes * bytes;
    if (aligned > start)
        munmap(area, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    void* chunk = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(chunk, bytes, MADV_HUGEPAGE); // a hint: without it, plain pages
#endif
    return chunk;
}

} // namespace slab_store
