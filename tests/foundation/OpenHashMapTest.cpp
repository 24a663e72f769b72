// The open-addressing map of the tuple pool, the indexes and the
// conversation sets: look-up after collisions and removals (no entry lost
// or left behind when runs are shifted back, also across the end of the
// array), growth, a failed growth that leaves the map as it was, owned
// values, and agreement with std::unordered_map over a long random sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "foundation/MemoryGrowth.h"
#include "foundation/OpenHashMap.h"
#include "capture/accounting/Tuple.h"

namespace {

// Every key hashes alike: the whole map is one run.
struct SameHash {
    std::uint64_t operator()(std::uint32_t) const noexcept { return 0; }
};

// The slot of a key comes from the high bits of hash * constant; a hash that
// makes every key's home the last slot forces runs to wrap around.
struct LastSlotHash {
    std::uint64_t operator()(std::uint32_t) const noexcept
    {
        // This value times 0x9E3779B97F4A7C15 is 0xFFFFFFFFFFFFFFFF (mod 2^64).
        return 0x0E217C1E66C88CC3ULL;
    }
};

// Set: FailingAllocator refuses every allocation.
bool g_FailAllocations = false;

template <class T>
struct FailingAllocator {
    using value_type = T;
    FailingAllocator() = default;
    template <class U>
    FailingAllocator(const FailingAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (g_FailAllocations)
            throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    friend bool operator==(const FailingAllocator&, const FailingAllocator&) { return true; }
};

template <class Map>
std::vector<std::uint32_t> KeysOf(const Map& map)
{
    std::vector<std::uint32_t> keys;
    map.ForEach([&](std::uint32_t key, const auto&) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Removal out of a run of colliding keys: every other key stays findable,
// the removed one is gone, and reinsertion works, whatever the hash does.
template <class Hash>
void CheckRunRemovals(const char* name)
{
    SCOPED_TRACE(name);
    constexpr std::uint32_t kCount = 6;
    for (std::uint32_t removed = 0; removed < kCount; ++removed) {
        OpenHashMap<std::uint32_t, int, Hash> map;
        for (std::uint32_t key = 0; key < kCount; ++key)
            ASSERT_TRUE(map.TryEmplace(key, static_cast<int>(key * 10)).second);
        EXPECT_TRUE(map.Erase(removed)) << removed;
        EXPECT_FALSE(map.Erase(removed)) << removed;
        EXPECT_EQ(map.Size(), kCount - 1);
        EXPECT_EQ(map.Find(removed), nullptr);
        for (std::uint32_t key = 0; key < kCount; ++key) {
            if (key == removed)
                continue;
            const int* value = map.Find(key);
            ASSERT_NE(value, nullptr) << "removed " << removed << " lost " << key;
            EXPECT_EQ(*value, static_cast<int>(key * 10));
        }
        EXPECT_TRUE(map.TryEmplace(removed, 99).second);
        EXPECT_EQ(*map.Find(removed), 99);
        EXPECT_EQ(map.Size(), kCount);
    }
}

TEST(OpenHashMap, RemovalsFromARunOfCollisionsKeepTheOtherEntries)
{
    CheckRunRemovals<SameHash>("one home for every key");
    CheckRunRemovals<LastSlotHash>("runs wrapping past the end of the array");
    CheckRunRemovals<open_hash::Hash<std::uint32_t>>("spread keys");
}

TEST(OpenHashMap, AKnownKeyKeepsItsValueAndNullValuesMarkFreeSlots)
{
    OpenHashMap<const int*, int*> map;
    int a = 1;
    int b = 2;
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.Find(&a), nullptr);
    EXPECT_FALSE(map.Erase(&a));
    EXPECT_TRUE(map.TryEmplace(&a, &a).second);
    const auto [value, added] = map.TryEmplace(&a, &b);
    EXPECT_FALSE(added);
    EXPECT_EQ(*value, &a);
    // A null key is a key like any other.
    EXPECT_TRUE(map.TryEmplace(nullptr, &b).second);
    ASSERT_NE(map.Find(nullptr), nullptr);
    EXPECT_EQ(*map.Find(nullptr), &b);
    EXPECT_EQ(map.Size(), 2u);
    // A key known to be absent goes in without a second look-up.
    int c = 3;
    EXPECT_EQ(*map.InsertAbsent(&c, &c), &c);
    EXPECT_EQ(*map.Find(&c), &c);
    EXPECT_TRUE(map.Erase(&c));
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Find(&a), nullptr);
    EXPECT_EQ(map.Find(nullptr), nullptr);
}

TEST(OpenHashMap, GrowthKeepsEveryEntryAndTheMapAtMostSeventyPercentFull)
{
    OpenHashMap<std::uint32_t, std::uint32_t> map;
    for (std::uint32_t key = 0; key < 5000; ++key) {
        ASSERT_TRUE(map.TryEmplace(key * 7919u, key).second);
        ASSERT_LE(map.Size() * 10, map.Capacity() * 7);
    }
    for (std::uint32_t key = 0; key < 5000; ++key) {
        const std::uint32_t* value = map.Find(key * 7919u);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(*value, key);
    }
    EXPECT_EQ(map.Find(1), nullptr);
    // Reserve leaves room: the next insertions do not change the array.
    map.Reserve(9000);
    const std::size_t capacity = map.Capacity();
    for (std::uint32_t key = 5000; key < 9000; ++key)
        map.TryEmplace(key * 7919u, key);
    EXPECT_EQ(map.Capacity(), capacity);
}

// The memory watch learns of growth from these counts: each new array is
// counted, an insertion into the array in place is not.
TEST(OpenHashMap, EachNewArrayCountsAsGrowthAndInsertionsInPlaceDoNot)
{
    OpenHashMap<std::uint64_t, std::uint64_t> map;
    std::uint64_t grown = 0;
    std::size_t arrays = 0;
    for (std::uint64_t key = 1; key <= 1000; ++key) {
        const std::size_t capacity = map.Capacity();
        const std::uint64_t before = MemoryGrowth::GetTotal();
        map.TryEmplace(key, key);
        const std::uint64_t added = MemoryGrowth::GetTotal() - before;
        if (map.Capacity() != capacity) {
            ++arrays;
            EXPECT_GE(added, map.Capacity() * sizeof(decltype(map)::SlotType)) << key;
        } else {
            EXPECT_EQ(added, 0u) << key;
        }
        grown += added;
    }
    EXPECT_GE(arrays, 3u);
    EXPECT_GT(grown, 0u);
}

TEST(OpenHashMap, AFailedGrowthLeavesTheMapAsItWas)
{
    using Map = OpenHashMap<std::uint32_t, int, SameHash, 1, FailingAllocator>;
    Map map;
    map.TryEmplace(1, 10);
    map.TryEmplace(2, 20);
    const std::size_t capacity = map.Capacity();
    ASSERT_EQ(map.Size(), Map::MaxSizeFor(capacity)); // full up to the limit: the next one grows

    g_FailAllocations = true;
    EXPECT_THROW(map.TryEmplace(3, 30), std::bad_alloc);
    EXPECT_THROW(map.ReserveForOneMore(), std::bad_alloc);
    // A known key needs no room.
    EXPECT_FALSE(map.TryEmplace(1, 11).second);
    g_FailAllocations = false;

    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map.Capacity(), capacity);
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_EQ(*map.Find(1), 10);
    EXPECT_EQ(*map.Find(2), 20);
    EXPECT_EQ(KeysOf(map), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(Map::MaxSizeFor(4), 2u);
    EXPECT_EQ(Map::MaxSizeFor(16), 11u);
    EXPECT_EQ(Map::MaxSizeFor(1u << 20), (1u << 20) * 7 / 10);
    // After room was reserved the insertion cannot fail.
    map.ReserveForOneMore();
    g_FailAllocations = true;
    EXPECT_TRUE(map.TryEmplace(3, 30).second);
    g_FailAllocations = false;
    EXPECT_EQ(*map.Find(3), 30);
}

TEST(OpenHashMap, OwnedValuesMoveWithTheirSlotsAndGoWithTheirEntries)
{
    OpenHashMap<std::uint32_t, std::shared_ptr<int>, SameHash> map;
    auto shared = std::make_shared<int>(5);
    for (std::uint32_t key = 0; key < 40; ++key)
        map.TryEmplace(key, std::shared_ptr<int>(shared));
    EXPECT_EQ(shared.use_count(), 41);
    for (std::uint32_t key = 0; key < 40; key += 2)
        EXPECT_TRUE(map.Erase(key));
    // Erased values are released, moved ones are not duplicated.
    EXPECT_EQ(shared.use_count(), 21);
    map.Clear();
    EXPECT_EQ(shared.use_count(), 1);

    OpenHashMap<std::uint32_t, std::unique_ptr<int>> owned;
    owned.TryEmplace(7, std::make_unique<int>(70));
    int* address = owned.Find(7)->get();
    for (std::uint32_t key = 100; key < 200; ++key)
        owned.TryEmplace(key, std::make_unique<int>(static_cast<int>(key)));
    ASSERT_NE(owned.Find(7), nullptr);
    EXPECT_EQ(owned.Find(7)->get(), address);
}

TEST(OpenHashMap, ARandomSequenceAgreesWithTheStandardMap)
{
    struct Case {
        const char* m_Name;
        std::uint32_t m_KeyRange;
    };
    // A small key range makes many erasures hit and runs long.
    const Case cases[] = {{"dense keys", 64}, {"sparse keys", 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        std::mt19937 random(12345);
        OpenHashMap<std::uint32_t, std::uint32_t> map;
        std::unordered_map<std::uint32_t, std::uint32_t> model;
        for (int step = 0; step < 40000; ++step) {
            const std::uint32_t key = random() % c.m_KeyRange;
            switch (random() % 3) {
            case 0:
            case 1:
                EXPECT_EQ(map.TryEmplace(key, static_cast<std::uint32_t>(step)).second,
                          model.try_emplace(key, static_cast<std::uint32_t>(step)).second);
                break;
            default: EXPECT_EQ(map.Erase(key), model.erase(key) == 1); break;
            }
            ASSERT_EQ(map.Size(), model.size()) << step;
        }
        for (std::uint32_t key = 0; key < std::min<std::uint32_t>(c.m_KeyRange, 5000); ++key) {
            const auto it = model.find(key);
            const std::uint32_t* value = map.Find(key);
            ASSERT_EQ(value != nullptr, it != model.end()) << key;
            if (value != nullptr) {
                EXPECT_EQ(*value, it->second);
            }
        }
        std::size_t visited = 0;
        map.ForEach([&](std::uint32_t key, std::uint32_t value) {
            ++visited;
            const auto it = model.find(key);
            ASSERT_NE(it, model.end());
            EXPECT_EQ(value, it->second);
        });
        EXPECT_EQ(visited, model.size());
    }
}

TEST(OpenHashMap, TupleFieldKeysDifferingInOneFieldAreDistinct)
{
    OpenHashMap<TupleFields, int, TupleFieldsHash, 64> map;
    const TupleFields base{};
    std::vector<TupleFields> keys(10, base);
    int dummy[2];
    keys[1].m_Source = reinterpret_cast<const HostAddress*>(&dummy[0]);
    keys[2].m_Destination = reinterpret_cast<const HostAddress*>(&dummy[1]);
    keys[3].m_Interface = 1;
    keys[4].m_DataLink = 1;
    keys[5].m_Network = 1;
    keys[6].m_Transport = 1;
    keys[7].m_Session = 1;
    keys[8].m_Presentation = 1;
    keys[9].m_Application = 1;
    TupleFields reference = base;
    reference.m_RefSession = 1;
    keys.push_back(reference);
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(map.TryEmplace(keys[i], static_cast<int>(i)).second) << i;
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(*map.Find(keys[i]), static_cast<int>(i)) << i;
    // One entry per cache line.
    EXPECT_EQ(sizeof(OpenHashMap<TupleFields, int, TupleFieldsHash, 64>::SlotType), 64u);
}

} // namespace

namespace {

// Fills the map with keys 1..count (value key * 3), empties it keeping its
// slots, and checks that nothing is left and every key goes in again
// without a new array.
template <class Map, class MakeValue, class ReadValue>
void CheckClearKeepingSlots(Map& map, std::uint32_t count, MakeValue make, ReadValue read)
{
    for (std::uint32_t key = 1; key <= count; ++key)
        map.TryEmplace(key, make(key * 3));
    const std::size_t capacity = map.Capacity();
    map.ClearKeepingSlots();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Capacity(), capacity);
    for (std::uint32_t key = 1; key <= count; ++key)
        EXPECT_EQ(map.Find(key), nullptr) << key;
    for (std::uint32_t key = count; key >= 1; --key)
        EXPECT_TRUE(map.TryEmplace(key, make(key * 5)).second) << key;
    EXPECT_EQ(map.Capacity(), capacity) << "as many entries again fit the kept array";
    for (std::uint32_t key = 1; key <= count; ++key) {
        auto* value = map.Find(key);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(read(*value), key * 5);
    }
    map.ClearKeepingSlots();
    map.ClearKeepingSlots(); // empty: nothing to do
    EXPECT_TRUE(map.IsEmpty());
}

} // namespace

TEST(OpenHashMap, ClearKeepingSlotsEmptiesTheMapAndKeepsItsArray)
{
    {
        SCOPED_TRACE("zero bits are free slots (plain values, flagged)");
        OpenHashMap<std::uint32_t, std::uint32_t> map;
        CheckClearKeepingSlots(map, 1000, [](std::uint32_t v) { return v; }, [](std::uint32_t v) { return v; });
    }
    {
        SCOPED_TRACE("owned values, freed slot by slot");
        OpenHashMap<std::uint32_t, std::unique_ptr<std::uint32_t>> map;
        CheckClearKeepingSlots(
            map, 1000, [](std::uint32_t v) { return std::make_unique<std::uint32_t>(v); },
            [](const std::unique_ptr<std::uint32_t>& v) { return *v; });
    }
    {
        SCOPED_TRACE("one run of collisions");
        OpenHashMap<std::uint32_t, std::uint32_t, SameHash> map;
        CheckClearKeepingSlots(map, 50, [](std::uint32_t v) { return v; }, [](std::uint32_t v) { return v; });
    }
}
