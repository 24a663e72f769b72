// MemoryGrowth: a running count of the bytes the engine's own storage has
// taken on: the chunks of the slab stores, the blocks of fixed slabs and the
// arrays of the hash tables. Memory grows at these few points, each of which
// hands out room for many objects, so a watcher that compares the count with
// a mark learns cheaply (one load, no system call) when enough has been
// added to be worth a look at what the process really holds. The count only
// rises; memory given back is not subtracted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class MemoryGrowth {
public:
    // Any thread; called where storage is added, never per object (except
    // under the sanitizers, where the slab objects come from the heap one
    // by one).
    static void Add(std::size_t bytes) noexcept { s_Total.fetch_add(bytes, std::memory_order_relaxed); }
    // The bytes added since the program started.
    static std::uint64_t GetTotal() noexcept { return s_Total.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint64_t> s_Total{0};
};
