// RecycledBlocks: small blocks that one thread makes and another frees, as a
// message and what it carries are. The general heap serves that pattern
// slowly: the freeing thread keeps the block in its own cache or hands it to
// the making thread's arena under a lock, so the making thread finds its
// cache empty at every message and takes the heap's slow path.
//
// Here a freed block goes onto a shared list of its size with one atomic
// step, from any thread; a thread that needs a block takes from a list of
// its own and, when that runs dry, takes the whole shared list at once.
// Sizes go by 16 bytes up to kLargest; larger blocks come from the heap.
// Blocks are kept for reuse up to a bound per size; past it a freed block
// goes back to the heap. A thread that ends hands its own list back.
//
// A class takes part by declaring the two operators below (those derived
// from it take part too, their destructor being virtual):
//   static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
//   static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }
//
// Under the sanitizers every block comes from the heap and goes back to it,
// so that a use after free or a race on freed memory is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace recycled_blocks {

inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kLargest = 512;
// Blocks kept for reuse per size, in every thread's list and the shared one.
inline constexpr std::size_t kMostKept = 4096;

// A block of at least `size` bytes; std::bad_alloc when the heap has none.
void* Allocate(std::size_t size);
// Gives back a block that Allocate gave for the same size.
void Release(void* block, std::size_t size) noexcept;

// Whether blocks are recycled in this build (not under the sanitizers).
bool IsRecycling();
// While on, the calling thread takes every block from the heap (where a
// test can make an allocation fail); what it frees is kept as before.
void SetThreadTakesFromHeap(bool fromHeap);
// The blocks of the size kept for reuse now, in the shared list and this
// thread's (an estimate while other threads allocate or free).
std::size_t GetKeptCount(std::size_t size);

// For the storage of a container made on one thread and freed on another.
template <class T>
struct Allocator {
    using value_type = T;
    static_assert(alignof(T) <= kGranule);

    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }
    void deallocate(T* storage, std::size_t count) noexcept { Release(storage, count * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace recycled_blocks
