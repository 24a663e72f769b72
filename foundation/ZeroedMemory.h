// ZeroedMemory: arrays that start out all zero bits without a pass over
// them. The large hash tables of the accounting grow by doubling; filling
// each new array slot by slot cost more than the entries that went into it.
// calloc hands out fresh pages that the kernel zeroed already, and a large
// array is offered huge pages, so that growing it takes a few page faults
// instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <new>

// Under the address and thread sanitizers the engine's own storage (slab
// stores, mapped arrays) gives way to the ordinary heap, which those tools
// watch.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_PLAIN_HEAP 1
#endif
#endif

namespace zeroed_memory {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `bytes` (a multiple of kHugePage) of fresh zero pages mapped on a
// huge-page boundary, with huge pages asked for; null when none can be had.
void* MapHugePages(std::size_t bytes) noexcept;

// `bytes` of zero bits aligned to `align` (a power of two, at most 4 KiB),
// or null.
void* Allocate(std::size_t bytes, std::size_t align) noexcept;
// Gives back what Allocate gave for the same bytes and alignment (null:
// nothing).
void Free(void* memory, std::size_t bytes, std::size_t align) noexcept;

} // namespace zeroed_memory

// An allocator whose memory is all zero bits: a container of trivially
// copyable elements for which zero bits are a valid value (OpenHashMap's
// free slots) may use the memory as it comes.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    // The memory from allocate() reads as zero bits.
    static constexpr bool kZeroed = true;

    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* memory = zeroed_memory::Allocate(n * sizeof(T), alignof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept { zeroed_memory::Free(memory, n * sizeof(T), alignof(T)); }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
