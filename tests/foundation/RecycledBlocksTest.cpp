// Blocks made on one thread and freed on another: freed blocks come back to
// a thread that needs blocks of their size, a thread that ends hands back
// what it held, and the blocks kept stop at their bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/RecycledBlocks.h"

namespace {

// A size no other test of the program asks for.
constexpr std::size_t kSize = 488;

std::vector<void*> TakeOnNewThread(std::size_t count, std::size_t size)
{
    std::vector<void*> blocks;
    std::thread([&] {
        for (std::size_t i = 0; i < count; ++i)
            blocks.push_back(recycled_blocks::Allocate(size));
    }).join();
    return blocks;
}

void FreeOnNewThread(const std::vector<void*>& blocks, std::size_t size)
{
    std::thread([&] {
        for (void* block : blocks)
            recycled_blocks::Release(block, size);
    }).join();
}

TEST(RecycledBlocksTest, BlocksFreedOnAnotherThreadServeTheNextThreadAndComeBackWhenAThreadEnds)
{
    if (!recycled_blocks::IsRecycling())
        GTEST_SKIP() << "blocks come from the heap under the sanitizers";
    const std::vector<void*> made = TakeOnNewThread(100, kSize);
    // Each block is written over the whole size: overlapping blocks would
    // spoil each other's pattern.
    for (std::size_t i = 0; i < made.size(); ++i)
        std::memset(made[i], static_cast<int>(i), kSize);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const auto* bytes = static_cast<const unsigned char*>(made[i]);
        EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [i](unsigned char b) { return b == static_cast<unsigned char>(i); }));
    }
    FreeOnNewThread(made, kSize);
    EXPECT_EQ(recycled_blocks::GetKeptCount(kSize), 100u);

    // A smaller size within the same 16 bytes takes the same blocks.
    const std::vector<void*> again = TakeOnNewThread(100, kSize - 4);
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(made.begin(), made.end()));

    // A thread that takes one block holds the rest of the list; when it
    // ends, they are the next thread's again.
    FreeOnNewThread(again, kSize - 4);
    std::thread([] { recycled_blocks::Release(recycled_blocks::Allocate(kSize), kSize); }).join();
    const std::vector<void*> third = TakeOnNewThread(100, kSize);
    EXPECT_EQ(std::set<void*>(third.begin(), third.end()), std::set<void*>(made.begin(), made.end()));
    FreeOnNewThread(third, kSize);
}

TEST(RecycledBlocksTest, BlocksFreedPastTheBoundGoBackToTheHeap)
{
    if (!recycled_blocks::IsRecycling())
        GTEST_SKIP() << "blocks come from the heap under the sanitizers";
    constexpr std::size_t kOther = 472;
    const std::vector<void*> made = TakeOnNewThread(recycled_blocks::kMostKept + 50, kOther);
    FreeOnNewThread(made, kOther);
    EXPECT_EQ(recycled_blocks::GetKeptCount(kOther), recycled_blocks::kMostKept);
}

TEST(RecycledBlocksTest, LargeBlocksComeFromTheHeap)
{
    void* block = recycled_blocks::Allocate(recycled_blocks::kLargest + 1);
    std::memset(block, 1, recycled_blocks::kLargest + 1);
    recycled_blocks::Release(block, recycled_blocks::kLargest + 1);
    EXPECT_EQ(recycled_blocks::GetKeptCount(recycled_blocks::kLargest + 1), 0u);
}

} // namespace
