#include "foundation/RecycledBlocks.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_RECYCLE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_RECYCLE_BLOCKS 0
#endif
#endif
#ifndef KORVANE_RECYCLE_BLOCKS
#define KORVANE_RECYCLE_BLOCKS 1
#endif

namespace recycled_blocks {

namespace {

constexpr std::size_t kSizes = kLargest / kGranule;

struct Block {
    Block* m_Next;
};

// One per size, each on a cache line of its own: threads freeing blocks of
// one size do not disturb those of another.
struct alignas(64) SharedList {
    std::atomic<Block*> m_Head{nullptr};
    // Blocks in this list and in every thread's list of the size, less
    // what threads have taken from their own lists since they last came
    // here.
    std::atomic<std::int64_t> m_Kept{0};
};

SharedList s_Shared[kSizes];

std::size_t SizeIndex(std::size_t size)
{
    return size == 0 ? 0 : (size - 1) / kGranule;
}

std::size_t BlockBytes(std::size_t index)
{
    return (index + 1) * kGranule;
}

void PushChain(SharedList& shared, Block* first, Block* last)
{
    Block* head = shared.m_Head.load(std::memory_order_relaxed);
    do {
        last->m_Next = head;
    } while (!shared.m_Head.compare_exchange_weak(head, first, std::memory_order_release,
                                                 std::memory_order_relaxed));
}

struct LocalLists {
    Block* m_Head[kSizes] = {};
    // Blocks taken from m_Head since the shared count last heard of it.
    std::int64_t m_Taken[kSizes] = {};
    bool m_FromHeap = false;

    // The lists go back to the shared ones. The main thread may still free
    // and take blocks after this (in the destructors of globals): it then
    // starts from empty lists again.
    ~LocalLists()
    {
        for (std::size_t i = 0; i < kSizes; ++i) {
            s_Shared[i].m_Kept.fetch_sub(m_Taken[i], std::memory_order_relaxed);
            m_Taken[i] = 0;
            Block* first = m_Head[i];
            m_Head[i] = nullptr;
            if (first == nullptr)
                continue;
            Block* last = first;
            while (last->m_Next != nullptr)
                last = last->m_Next;
            PushChain(s_Shared[i], first, last);
        }
    }
};

thread_local LocalLists t_Local;

} // namespace

bool IsRecycling()
{
    return KORVANE_RECYCLE_BLOCKS != 0;
}

void SetThreadTakesFromHeap(bool fromHeap)
{
    t_Local.m_FromHeap = fromHeap;
}

void* Allocate(std::size_t size)
{
    if (!KORVANE_RECYCLE_BLOCKS || size > kLargest)
        return ::operator new(size);
    const std::size_t index = SizeIndex(size);
    LocalLists& local = t_Local;
    if (local.m_FromHeap)
        return ::operator new(BlockBytes(index));
    Block* block = local.m_Head[index];
    if (block == nullptr) {
        SharedList& shared = s_Shared[index];
        if (local.m_Taken[index] != 0) {
            shared.m_Kept.fetch_sub(local.m_Taken[index], std::memory_order_relaxed);
            local.m_Taken[index] = 0;
        }
        if (shared.m_Head.load(std::memory_order_relaxed) != nullptr)
            block = shared.m_Head.exchange(nullptr, std::memory_order_acquire);
        if (block == nullptr)
            return ::operator new(BlockBytes(index));
    }
    local.m_Head[index] = block->m_Next;
    ++local.m_Taken[index];
    return block;
}

void Release(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (!KORVANE_RECYCLE_BLOCKS || size > kLargest) {
        ::operator delete(block);
        return;
    }
    SharedList& shared = s_Shared[SizeIndex(size)];
    if (shared.m_Kept.fetch_add(1, std::memory_order_relaxed) >= static_cast<std::int64_t>(kMostKept)) {
        shared.m_Kept.fetch_sub(1, std::memory_order_relaxed);
        ::operator delete(block);
        return;
    }
    Block* freed = static_cast<Block*>(block);
    PushChain(shared, freed, freed);
}

std::size_t GetKeptCount(std::size_t size)
{
    if (!KORVANE_RECYCLE_BLOCKS || size > kLargest)
        return 0;
    const std::size_t index = SizeIndex(size);
    const std::int64_t kept =
        s_Shared[index].m_Kept.load(std::memory_order_relaxed) - t_Local.m_Taken[index];
    return kept > 0 ? static_cast<std::size_t>(kept) : 0;
}

} // namespace recycled_blocks
