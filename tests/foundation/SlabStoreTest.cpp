// The slab store: distinct aligned slots across chunks, freed slots taken
// again, slots freed on another thread than the one that took them, and
// the slots of an ended thread served to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/SlabStore.h"

namespace {

TEST(SlabStore, SlotsAreDistinctAlignedAndWritableAcrossChunks)
{
    // More than one chunk of 48-byte slots.
    const std::size_t count = slab_store::kChunkBytes / 48 + 1000;
    std::vector<void*> slots;
    std::set<std::uintptr_t> seen;
    for (std::size_t i = 0; i < count; ++i) {
        void* slot = SlabStore<48>::Allocate();
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 16, 0u);
        std::memset(slot, static_cast<int>(i), 48);
        ASSERT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(slot)).second) << i;
        slots.push_back(slot);
    }
    // No slot overlaps the next one taken from the same chunk.
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(*static_cast<unsigned char*>(slots[i]), static_cast<unsigned char>(i)) << i;
    for (void* slot : slots)
        SlabStore<48>::Free(slot);
}

TEST(SlabStore, FreedSlotsAreTakenAgainBeforeNewOnes)
{
    void* a = SlabStore<64>::Allocate();
    void* b = SlabStore<64>::Allocate();
    SlabStore<64>::Free(a);
    SlabStore<64>::Free(b);
    std::set<void*> again = {SlabStore<64>::Allocate(), SlabStore<64>::Allocate()};
    EXPECT_EQ(again, (std::set<void*>{a, b}));
    for (void* slot : again)
        SlabStore<64>::Free(slot);
    SlabStore<64>::Free(nullptr); // nothing to give back
}

TEST(SlabStore, ASlotFreedOnAnotherThreadServesThatThread)
{
    void* slot = SlabStore<32>::Allocate();
    void* taken = nullptr;
    std::thread other([&] {
        SlabStore<32>::Free(slot);
        taken = SlabStore<32>::Allocate();
        SlabStore<32>::Free(taken);
    });
    other.join();
    EXPECT_EQ(taken, slot);
}

TEST(SlabStore, TheSlotsOfAnEndedThreadServeTheNextThread)
{
    // A slot size no other test uses: no cache of it exists yet.
    using Store = SlabStore<80>;
    char* chunk = nullptr;
    void* freed = nullptr;
    std::thread first([&] {
        freed = Store::Allocate();
        chunk = static_cast<char*>(freed);
        Store::Free(freed);
    });
    first.join();
    std::vector<void*> taken;
    std::thread second([&] {
        for (int i = 0; i < 3; ++i)
            taken.push_back(Store::Allocate());
    });
    second.join();
    // The ended thread's free slot and the rest of its chunk, not a new chunk.
    for (void* slot : taken) {
        EXPECT_GE(static_cast<char*>(slot), chunk);
        EXPECT_LT(static_cast<char*>(slot), chunk + slab_store::kChunkBytes);
    }
    EXPECT_NE(std::find(taken.begin(), taken.end(), freed), taken.end());
    // And the second thread's cache went on in turn.
    std::thread third([&] {
        void* slot = Store::Allocate();
        EXPECT_GE(static_cast<char*>(slot), chunk);
        EXPECT_LT(static_cast<char*>(slot), chunk + slab_store::kChunkBytes);
        for (void* other : taken)
            EXPECT_NE(slot, other);
    });
    third.join();
}

TEST(SlabStore, SlotsThatALiveThreadFreesForAnotherServeTheThreadThatMadeThem)
{
    // One thread makes objects and another, which lives on, frees them (a
    // reply made on the monitor thread and freed by its receiver): the maker
    // takes the freed slots again instead of a new chunk every round.
    using Store = SlabStore<96>;
    constexpr std::size_t kPerRound = slab_store::kChunkBytes / 96; // a chunk's worth
    constexpr int kRounds = 20;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<void*> toFree;
    bool done = false;
    std::thread receiver([&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [&] { return done || !toFree.empty(); });
            for (void* slot : toFree)
                Store::Free(slot);
            toFree.clear();
            changed.notify_all();
            if (done)
                return;
        }
    });
    std::set<std::uintptr_t> chunks;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<void*> made;
        for (std::size_t i = 0; i < kPerRound; ++i) {
            made.push_back(Store::Allocate());
            chunks.insert(reinterpret_cast<std::uintptr_t>(made.back()) & ~(slab_store::kChunkBytes - 1));
        }
        std::unique_lock<std::mutex> held(lock);
        toFree = std::move(made);
        changed.notify_all();
        changed.wait(held, [&] { return toFree.empty(); });
    }
    {
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    changed.notify_all();
    receiver.join();
    // Without the freed slots coming back, every round took a new chunk.
    EXPECT_LE(chunks.size(), 4u);
}

// A class in a slab and one derived from it of another size: both are made
// and destroyed through the class's operators.
struct Small : SlabAllocated<Small> {
    virtual ~Small() = default;
    std::uint64_t m_Value = 7;
};
struct Bigger final : Small {
    std::uint64_t m_More[5] = {1, 2, 3, 4, 5};
};

TEST(SlabStore, ClassesInASlabAndTheirBiggerHeirsAreMadeAndDestroyed)
{
    std::vector<std::unique_ptr<Small>> objects;
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0)
            objects.push_back(std::make_unique<Bigger>());
        else
            objects.push_back(std::make_unique<Small>());
    }
    for (const auto& object : objects)
        EXPECT_EQ(object->m_Value, 7u);
    objects.clear();
}

} // namespace
