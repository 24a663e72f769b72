// SlabStore: storage for the many small objects of one size that the
// engine makes for every new flow or station (tuples, conversations, hosts
// and their address entries). Objects come
// from 2 MiB chunks (huge pages where the kernel offers them, so a million
// objects cost a few hundred page faults instead of tens of thousands) and
// go back to a free list of the thread that frees them: taking or giving
// one is a few instructions and never a system call. Chunks stay with the
// program: when a thread ends, its free slots and the untouched rest of its
// chunk are handed on to the next thread that needs slots of that size, so
// threads that come and go do not strand memory. Under the address and
// thread sanitizers the objects come from the ordinary heap, so that those
// tools still see every use of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "foundation/MemoryGrowth.h"
#include "foundation/ZeroedMemory.h"

namespace slab_store {

inline constexpr std::size_t kChunkBytes = zeroed_memory::kHugePage;

} // namespace slab_store

// Slots of `SlotSize` bytes (a multiple of 8 from 32 on, at most a chunk).
// Slots are aligned to the largest power of two that divides SlotSize
// (chunks start on huge-page boundaries).
template <std::size_t SlotSize>
class SlabStore {
public:
    static_assert(SlotSize % 8 == 0 && SlotSize >= 32 && SlotSize <= slab_store::kChunkBytes);

    // A slot; std::bad_alloc when no chunk can be had.
    static void* Allocate()
    {
        Cache& cache = t_Cache;
        if (FreeSlot* slot = cache.m_Free) {
            cache.m_Free = slot->m_Next;
            if (t_FreedSinceHandBack != 0)
                --t_FreedSinceHandBack;
            return slot;
        }
        if (cache.m_Next == cache.m_End) {
            Refill(cache);
            if (FreeSlot* slot = cache.m_Free) {
                cache.m_Free = slot->m_Next;
                return slot;
            }
        }
        void* slot = cache.m_Next;
        cache.m_Next += SlotSize;
        return slot;
    }

    // Gives a slot back (to the calling thread's free list).
    static void Free(void* slot) noexcept
    {
        if (slot == nullptr)
            return;
        Cache& cache = t_Cache;
        auto* freed = static_cast<FreeSlot*>(slot);
        freed->m_Next = cache.m_Free;
        cache.m_Free = freed;
        // A thread that frees what another made (a reply made on the monitor
        // thread, freed by its receiver) would keep those slots to itself,
        // and the maker would take new chunks for ever: past a bound the
        // free list goes to the slots of ended threads, which the next
        // thread out of slots takes.
        if (++t_FreedSinceHandBack >= kHandBackSlots) {
            t_FreedSinceHandBack = 0;
            FreeSlot* header = cache.m_Free;
            Cache handed{header->m_Next, nullptr, nullptr};
            cache.m_Free = nullptr;
            Push(new (header) Orphan{handed, nullptr});
        }
    }

private:
    struct FreeSlot {
        FreeSlot* m_Next;
    };
    // The calling thread's free slots and the untouched rest of its chunk.
    struct Cache {
        FreeSlot* m_Free = nullptr;
        char* m_Next = nullptr;
        char* m_End = nullptr;
    };
    // The cache of a thread that ended, kept in one of its own slots.
    struct Orphan {
        Cache m_Cache;
        Orphan* m_Link;
    };
    static_assert(sizeof(Orphan) <= SlotSize);
    // At the end of a thread that took slots, its cache is handed on.
    struct ExitGuard {
        ~ExitGuard() { HandOn(t_Cache); }
    };

    // An empty cache takes the cache of an ended thread, else a new chunk;
    // std::bad_alloc when no chunk can be had.
    static void Refill(Cache& cache)
    {
        static thread_local ExitGuard t_Guard;
        (void)&t_Guard;
        // All orphans at once (no other thread can then change them); the
        // first is taken, the others go back.
        if (Orphan* orphans = s_Orphans.exchange(nullptr, std::memory_order_acquire)) {
            for (Orphan* other = orphans->m_Link; other != nullptr;) {
                Orphan* next = other->m_Link;
                Push(other);
                other = next;
            }
            cache = orphans->m_Cache;
            // The orphan's own slot is free again.
            auto* header = reinterpret_cast<FreeSlot*>(orphans);
            header->m_Next = cache.m_Free;
            cache.m_Free = header;
            return;
        }
        char* chunk = static_cast<char*>(zeroed_memory::MapHugePages(slab_store::kChunkBytes));
        if (chunk == nullptr)
            throw std::bad_alloc();
        MemoryGrowth::Add(slab_store::kChunkBytes);
        cache.m_Next = chunk;
        cache.m_End = chunk + slab_store::kChunkBytes / SlotSize * SlotSize;
    }

    static void HandOn(Cache& cache) noexcept
    {
        // The orphan is written into one of the cache's own slots.
        void* header = nullptr;
        if (cache.m_Free != nullptr) {
            header = cache.m_Free;
            cache.m_Free = cache.m_Free->m_Next;
        } else if (cache.m_Next != cache.m_End) {
            header = cache.m_Next;
            cache.m_Next += SlotSize;
        } else {
            return; // nothing to hand on
        }
        Push(new (header) Orphan{cache, nullptr});
        cache = Cache{};
    }

    static void Push(Orphan* orphan) noexcept
    {
        orphan->m_Link = s_Orphans.load(std::memory_order_relaxed);
        while (!s_Orphans.compare_exchange_weak(orphan->m_Link, orphan, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
    }

    // The free slots handed back at once (about 1 MiB of them).
    static constexpr std::size_t kHandBackSlots =
        (std::size_t{1} << 20) / SlotSize > 64 ? (std::size_t{1} << 20) / SlotSize : 64;
    static inline thread_local Cache t_Cache;
    // Slots freed by this thread, less those it took back, since its free
    // list was last handed back (a bound, not an exact count).
    static inline thread_local std::size_t t_FreedSinceHandBack = 0;
    // Caches of ended threads, each in one of its slots.
    static inline std::atomic<Orphan*> s_Orphans{nullptr};
};

// Base of a class whose objects live in a SlabStore (tuples, conversations,
// hosts and their address entries): its operator new and delete. An object of another size (a derived class) goes to the ordinary
// heap, as every object does under the sanitizers.
template <class T>
class SlabAllocated {
public:
    static void* operator new(std::size_t size)
    {
#ifndef KORVANE_PLAIN_HEAP
        if (size == sizeof(T))
            return SlabStore<SlotSize()>::Allocate();
#else
        MemoryGrowth::Add(size);
#endif
        return ::operator new(size);
    }
    static void operator delete(void* object, [[maybe_unused]] std::size_t size) noexcept
    {
#ifndef KORVANE_PLAIN_HEAP
        if (size == sizeof(T)) {
            SlabStore<SlotSize()>::Free(object);
            return;
        }
#endif
        ::operator delete(object);
    }

private:
    // T is complete only where the operators are used.
    // The object's size rounded up to its alignment (at least 8): a slot of
    // that size keeps every object in the chunk aligned.
    static constexpr std::size_t SlotSize()
    {
        constexpr std::size_t align = alignof(T) > 8 ? alignof(T) : 8;
        return sizeof(T) <= 32 ? 32 : (sizeof(T) + align - 1) / align * align;
    }
};
