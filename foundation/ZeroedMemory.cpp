// ZeroedMemory: large arrays are mapped on their own, on huge-page
// boundaries and with huge pages asked for; smaller ones come from calloc,
// with the alignment the caller asks for.
#include "foundation/ZeroedMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/MemoryGrowth.h"

namespace zeroed_memory {

namespace {

// From this size on an array is mapped on its own (fresh pages are zero).
#ifdef KORVANE_PLAIN_HEAP
constexpr std::size_t kMapFrom = static_cast<std::size_t>(-1);
#else
constexpr std::size_t kMapFrom = 2 * kHugePage;
#endif

std::size_t MappedBytes(std::size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void* MapHugePages(std::size_t bytes) noexcept
{
    // A huge page more than asked for, then the unaligned ends go back: the
    // area starts on a huge-page boundary, where the kernel can back it
    // with huge pages.
    void* area = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(area, aligned - start);
    const std::uintptr_t end = start + bytes + kHugePage;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint only
#endif
    return reinterpret_cast<void*>(aligned);
}

void* Allocate(std::size_t bytes, std::size_t align) noexcept
{
    if (bytes == 0)
        bytes = 1;
    if (bytes >= kMapFrom && bytes <= static_cast<std::size_t>(-1) / 2) {
        void* mapped = MapHugePages(MappedBytes(bytes));
        if (mapped != nullptr)
            MemoryGrowth::Add(MappedBytes(bytes));
        return mapped;
    }
    // calloc gives 16-byte alignment; a stricter one is made inside a larger
    // block whose start is kept just before the aligned address.
    const std::size_t extra = align > 16 ? align : 0;
    void* block = std::calloc(1, bytes + extra);
    if (block == nullptr)
        return nullptr;
    MemoryGrowth::Add(bytes + extra);
    if (extra == 0)
        return block;
    // At least 16 bytes in: room for the block's start.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    char* memory = reinterpret_cast<char*>((start + 16 + align - 1) & ~(std::uintptr_t{align} - 1));
    std::memcpy(memory - sizeof(void*), &block, sizeof(void*));
    return memory;
}

void Free(void* memory, std::size_t bytes, std::size_t align) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes == 0)
        bytes = 1;
    if (bytes >= kMapFrom && bytes <= static_cast<std::size_t>(-1) / 2) {
        munmap(memory, MappedBytes(bytes));
        return;
    }
    if (align > 16) {
        void* block = nullptr;
        std::memcpy(&block, static_cast<char*>(memory) - sizeof(void*), sizeof(void*));
        memory = block;
    }
    std::free(memory);
}

} // namespace zeroed_memory
