// The slab of equal-sized slots: slots never overlap (across many blocks and
// odd sizes), keep their alignment, are reused after being given back, and
// the slab can be emptied and used again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/FixedSlab.h"
#include "foundation/MemoryGrowth.h"

namespace {

struct SlabCase {
    std::size_t size;
    std::size_t align;
};

void PrintTo(const SlabCase& c, std::ostream* out)
{
    *out << c.size << " bytes aligned to " << c.align;
}

class FixedSlabSizes : public ::testing::TestWithParam<SlabCase> {};

// Each slot is filled with its own number over its whole size; a slot that
// overlapped another or ran past its block would spoil a neighbour's
// pattern (or be caught by the sanitizer).
TEST_P(FixedSlabSizes, SlotsAreDisjointAlignedAndWholeAcrossBlocks)
{
    const SlabCase c = GetParam();
    FixedSlab slab(c.size, c.align);
    EXPECT_GE(slab.GetSlotSize(), c.size);
    std::vector<unsigned char*> slots;
    for (int i = 0; i < 5000; ++i) {
        auto* slot = static_cast<unsigned char*>(slab.Allocate());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % c.align, 0u) << i;
        std::memset(slot, i & 0xFF, c.size);
        slots.push_back(slot);
    }
    EXPECT_EQ(slab.GetLiveCount(), slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const unsigned char expected = static_cast<unsigned char>(i & 0xFF);
        EXPECT_TRUE(std::all_of(slots[i], slots[i] + c.size, [expected](unsigned char b) { return b == expected; }))
            << "slot " << i;
    }
    EXPECT_EQ(std::set<unsigned char*>(slots.begin(), slots.end()).size(), slots.size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixedSlabSizes,
                         ::testing::Values(SlabCase{1, 1}, SlabCase{8, 8}, SlabCase{24, 8}, SlabCase{56, 8},
                                           SlabCase{120, 8}, SlabCase{100, 16}, SlabCase{40, 64}));

TEST(FixedSlab, GivenBackSlotsAreReusedBeforeNewOnes)
{
    FixedSlab slab(32, 8);
    void* a = slab.Allocate();
    void* b = slab.Allocate();
    void* c = slab.Allocate();
    slab.Deallocate(b);
    slab.Deallocate(a);
    EXPECT_EQ(slab.GetLiveCount(), 1u);
    // The slot given back last comes first.
    EXPECT_EQ(slab.Allocate(), a);
    EXPECT_EQ(slab.Allocate(), b);
    void* d = slab.Allocate();
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_NE(d, c);
    EXPECT_EQ(slab.GetLiveCount(), 4u);
}

// The memory watch learns of growth from these counts: a new block is
// counted once, with its size; slots from a block already had are not.
TEST(FixedSlab, ANewBlockCountsAsGrowthAndSlotsWithinItDoNot)
{
    FixedSlab slab(64, 8);
    const std::uint64_t before = MemoryGrowth::GetTotal();
    void* first = slab.Allocate();
    const std::uint64_t block = MemoryGrowth::GetTotal() - before;
    EXPECT_GE(block, slab.GetSlotSize());
    slab.Allocate();
    slab.Deallocate(first);
    slab.Allocate();
    EXPECT_EQ(MemoryGrowth::GetTotal() - before, block);
}

TEST(FixedSlab, ReleaseAllEmptiesTheSlabForNewUse)
{
    FixedSlab slab(16, 8);
    for (int i = 0; i < 1000; ++i)
        slab.Allocate();
    slab.ReleaseAll();
    EXPECT_EQ(slab.GetLiveCount(), 0u);
    // Nothing of the old free list or blocks is handed out again.
    std::vector<void*> slots;
    for (int i = 0; i < 100; ++i) {
        void* slot = slab.Allocate();
        std::memset(slot, 0x5A, 16);
        slots.push_back(slot);
    }
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
    EXPECT_EQ(slab.GetLiveCount(), 100u);
}

} // namespace
