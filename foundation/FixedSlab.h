// FixedSlab: memory for many objects of one size, carved from large blocks
// and reused through a free list. Allocating is taking the head of the free
// list or the next unused slot of the newest block, so a structure that
// makes and drops small objects by the hundred thousand does so without a
// call into the general allocator for each, without its per-chunk header,
// and gives everything back at once. The slab only hands out memory: its
// owner constructs and destroys the objects (every object must be
// destroyed before ReleaseAll or the slab's end). Single-threaded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "foundation/MemoryGrowth.h"

class FixedSlab {
public:
    // Slots of `size` bytes aligned to `align` (a power of two).
    explicit FixedSlab(std::size_t size, std::size_t align = alignof(std::max_align_t))
        : m_SlotSize(RoundUp(std::max(size, sizeof(FreeSlot)), std::max(align, alignof(FreeSlot)))),
          m_Align(std::max(align, alignof(FreeSlot)))
    {
    }
    FixedSlab(const FixedSlab&) = delete;
    FixedSlab& operator=(const FixedSlab&) = delete;
    ~FixedSlab() { ReleaseAll(); }

    // One slot; std::bad_alloc when a new block cannot be had (nothing
    // changed then).
    void* Allocate()
    {
        if (m_Free != nullptr) {
            FreeSlot* slot = m_Free;
            m_Free = slot->m_Next;
            ++m_Live;
            return slot;
        }
        if (m_Next == m_End)
            AddBlock();
        void* slot = m_Next;
        m_Next += m_SlotSize;
        ++m_Live;
        return slot;
    }

    // Gives a slot of this slab back for reuse.
    void Deallocate(void* slot) noexcept
    {
        auto* free = ::new (slot) FreeSlot;
        free->m_Next = m_Free;
        m_Free = free;
        --m_Live;
    }

    // Gives every block back. The objects in the slots must be gone.
    void ReleaseAll() noexcept
    {
        for (std::byte* block : m_Blocks)
            ::operator delete(block, std::align_val_t(m_Align));
        std::vector<std::byte*>().swap(m_Blocks);
        m_Free = nullptr;
        m_Next = m_End = nullptr;
        m_Live = 0;
        m_BlockSlots = kFirstBlockSlots;
    }

    std::size_t GetSlotSize() const { return m_SlotSize; }
    // Slots handed out and not given back.
    std::size_t GetLiveCount() const { return m_Live; }

private:
    struct FreeSlot {
        FreeSlot* m_Next;
    };

    // Blocks double from a few slots up to about 256 KiB, so that a small
    // structure stays small and a large one makes few blocks.
    static constexpr std::size_t kFirstBlockSlots = 16;
    static constexpr std::size_t kLargestBlockBytes = 256 * 1024;

    static std::size_t RoundUp(std::size_t value, std::size_t align) { return (value + align - 1) & ~(align - 1); }

    void AddBlock()
    {
        m_Blocks.reserve(m_Blocks.size() + 1); // may throw: nothing changed yet
        const std::size_t bytes = m_BlockSlots * m_SlotSize;
        auto* block = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(m_Align)));
        m_Blocks.push_back(block);
        MemoryGrowth::Add(bytes);
        m_Next = block;
        m_End = block + bytes;
        if (bytes * 2 <= kLargestBlockBytes)
            m_BlockSlots *= 2;
    }

    std::size_t m_SlotSize;
    std::size_t m_Align;
    std::vector<std::byte*> m_Blocks;
    FreeSlot* m_Free = nullptr;
    std::byte* m_Next = nullptr;
    std::byte* m_End = nullptr;
    std::size_t m_Live = 0;
    std::size_t m_BlockSlots = kFirstBlockSlots;
};
