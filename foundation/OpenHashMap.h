// OpenHashMap: the hash map of the tuple pool, the tuple indexes, the
// conversation pools and the reference sessions. Entries live in one array
// (open addressing, linear probing, at most 70% full), so a look-up reads
// one or two adjacent slots instead of a bucket and a chain of nodes, and an
// insertion allocates only when the array doubles. Erasing shifts the
// entries that follow back into the hole, so no tombstones build up.
// Growing is all-or-nothing: when the new array cannot be had the
// exception passes on and the map is as it was. Monitor thread only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/ZeroedMemory.h"

namespace open_hash {

// The most entries an array of `capacity` slots takes before it grows:
// 70%, where a run of linear probing stays a line or two long.
constexpr std::size_t MaxSizeFor(std::size_t capacity)
{
    return capacity / 10 * 7 + capacity % 10 * 7 / 10;
}

// The 64-bit hash of a pointer or integer key (the slot comes from its high
// bits, see OpenHashMap::Home).
template <class Key>
struct Hash {
    std::uint64_t operator()(const Key& key) const noexcept
    {
        if constexpr (std::is_pointer_v<Key>)
            return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        else
            return static_cast<std::uint64_t>(key);
    }
};

template <class T>
inline constexpr bool kIsUniquePtr = false;
template <class T, class D>
inline constexpr bool kIsUniquePtr<std::unique_ptr<T, D>> = true;

// A value type that is never stored null (a pointer or unique_ptr) marks a
// free slot by a null value; any other value type gets a flag of its own.
template <class Value>
inline constexpr bool kNullMarksFree = std::is_pointer_v<Value> || kIsUniquePtr<Value>;

// Align: at least the slot's natural alignment; a map whose slots fill a
// cache line asks for the line size, so that no slot straddles two lines.
template <class Key, class Value, std::size_t Align = 1, bool NullMarksFree = kNullMarksFree<Value>>
struct alignas(std::max({Align, alignof(Key), alignof(Value)})) Slot {
    Key m_Key{};
    Value m_Value{};
    bool m_Used = false;

    bool IsUsed() const { return m_Used; }
    void Fill(const Key& key, Value&& value)
    {
        m_Key = key;
        m_Value = std::move(value);
        m_Used = true;
    }
    void Free()
    {
        m_Value = Value{};
        m_Used = false;
    }
};

template <class Key, class Value, std::size_t Align>
struct alignas(std::max({Align, alignof(Key), alignof(Value)})) Slot<Key, Value, Align, true> {
    Key m_Key{};
    Value m_Value{};

    bool IsUsed() const { return m_Value != nullptr; }
    void Fill(const Key& key, Value&& value)
    {
        m_Key = key;
        m_Value = std::move(value);
    }
    void Free() { m_Value = nullptr; }
};

} // namespace open_hash

// Key: compared with ==, copyable. Value: movable and default-constructible;
// a pointer or unique_ptr value must never be null. Hash gives 64 bits.
// SlotAlign: see open_hash::Slot. Allocator: the allocator template of the
// slot array; when its memory is all zero bits (ZeroedAllocator) and the
// slots are trivially copyable, a new array is used as it comes (zero bits
// are free slots) instead of being filled slot by slot.
template <class Key, class Value, class Hash = open_hash::Hash<Key>, std::size_t SlotAlign = 1,
          template <class> class Allocator = ZeroedAllocator>
class OpenHashMap {
public:
    using SlotType = open_hash::Slot<Key, Value, SlotAlign>;

    OpenHashMap() = default;
    ~OpenHashMap() { Release(m_Slots, m_Capacity); }
    OpenHashMap(const OpenHashMap&) = delete;
    OpenHashMap& operator=(const OpenHashMap&) = delete;
    OpenHashMap(OpenHashMap&& other) noexcept { Swap(other); }
    OpenHashMap& operator=(OpenHashMap&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }

    std::size_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }
    // The number of slots (0 until the first insertion).
    std::size_t Capacity() const { return m_Capacity; }

    // The value of the key, or null.
    Value* Find(const Key& key)
    {
        return const_cast<Value*>(static_cast<const OpenHashMap&>(*this).Find(key));
    }
    const Value* Find(const Key& key) const
    {
        if (m_Size == 0)
            return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & m_Mask) {
            const SlotType& slot = m_Slots[i];
            if (!slot.IsUsed())
                return nullptr;
            if (slot.m_Key == key)
                return &slot.m_Value;
        }
    }
    bool Contains(const Key& key) const { return Find(key) != nullptr; }
    // Asks for the key's home slot to be brought into the cache, so that a
    // look-up made soon after does not wait for memory (only a hint).
    void Prefetch(const Key& key) const
    {
        if (m_Capacity != 0)
            __builtin_prefetch(&m_Slots[Home(key)], 1);
    }

    // The value of the key when it is there already (the given value is left
    // alone, false); else the value is moved in (true). Growing may throw
    // std::bad_alloc before anything changed.
    std::pair<Value*, bool> TryEmplace(const Key& key, Value&& value)
    {
        if (Value* found = Find(key))
            return {found, false};
        return {InsertAbsent(key, std::move(value)), true};
    }
    std::pair<Value*, bool> TryEmplace(const Key& key, const Value& value)
    {
        Value copy = value;
        return TryEmplace(key, std::move(copy));
    }
    // TryEmplace of a key the caller has just looked up in vain (no second
    // look-up). Growing may throw std::bad_alloc before anything changed.
    Value* InsertAbsent(const Key& key, Value&& value)
    {
        ReserveForOneMore();
        SlotType& slot = m_Slots[FreeSlotOf(key)];
        slot.Fill(key, std::move(value));
        ++m_Size;
        return &slot.m_Value;
    }

    // Takes the key out; false when it was not there. Never throws.
    bool Erase(const Key& key)
    {
        if (m_Size == 0)
            return false;
        std::size_t hole = Home(key);
        for (;; hole = (hole + 1) & m_Mask) {
            if (!m_Slots[hole].IsUsed())
                return false;
            if (m_Slots[hole].m_Key == key)
                break;
        }
        m_Slots[hole].Free();
        --m_Size;
        // Later entries of the same run move back into the hole unless their
        // home lies between the hole and where they are.
        for (std::size_t next = (hole + 1) & m_Mask; m_Slots[next].IsUsed(); next = (next + 1) & m_Mask) {
            const std::size_t home = Home(m_Slots[next].m_Key);
            if (((next - home) & m_Mask) >= ((next - hole) & m_Mask)) {
                m_Slots[hole].Fill(m_Slots[next].m_Key, std::move(m_Slots[next].m_Value));
                m_Slots[next].Free();
                hole = next;
            }
        }
        return true;
    }

    // Empties the map and gives its array back.
    void Clear() noexcept
    {
        Release(m_Slots, m_Capacity);
        m_Slots = nullptr;
        m_Capacity = 0;
        m_Size = 0;
        m_Mask = 0;
        m_Shift = 64;
    }

    // Takes every entry out but keeps the slot array, so that as many
    // entries coming back need no new array. Never throws.
    void ClearKeepingSlots() noexcept
    {
        if (m_Size != 0) {
            if constexpr (kZeroBitsAreFree) {
                std::memset(static_cast<void*>(m_Slots), 0, m_Capacity * sizeof(SlotType));
            } else {
                for (std::size_t i = 0; i < m_Capacity; ++i)
                    if (m_Slots[i].IsUsed())
                        m_Slots[i].Free();
            }
        }
        m_Size = 0;
    }

    // Room for `count` entries without growing; may throw std::bad_alloc
    // (the map is then as it was).
    void Reserve(std::size_t count)
    {
        // With room already, nothing to compute: this runs before every
        // insertion.
        if (count <= MaxSizeFor(m_Capacity))
            return;
        std::size_t capacity = std::max(kMinCapacity, m_Capacity);
        while (MaxSizeFor(capacity) < count)
            capacity *= 2;
        if (capacity > m_Capacity)
            Rehash(capacity);
    }
    // Room for one more entry: after this an insertion cannot throw.
    void ReserveForOneMore() { Reserve(m_Size + 1); }

    // Calls f(key, value) for every entry, in slot order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (std::size_t i = 0; i < m_Capacity; ++i) {
            const SlotType& slot = m_Slots[i];
            if (slot.IsUsed())
                f(slot.m_Key, slot.m_Value);
        }
    }

private:
    static constexpr std::size_t kMinCapacity = 4;

public:
    static constexpr std::size_t MaxSizeFor(std::size_t capacity) { return open_hash::MaxSizeFor(capacity); }

private:

    std::size_t Home(const Key& key) const
    {
        // The high bits of a multiplicative (Fibonacci) hash: pointers and
        // small integers spread over the whole array.
        return static_cast<std::size_t>((Hash{}(key) * 0x9E3779B97F4A7C15ULL) >> m_Shift);
    }

    std::size_t FreeSlotOf(const Key& key) const
    {
        std::size_t i = Home(key);
        while (m_Slots[i].IsUsed())
            i = (i + 1) & m_Mask;
        return i;
    }

    using SlotAllocator = Allocator<SlotType>;
    using SlotTraits = std::allocator_traits<SlotAllocator>;
    template <class A>
    static constexpr bool ZeroedMemory()
    {
        if constexpr (requires { A::kZeroed; })
            return A::kZeroed;
        else
            return false;
    }
    // Zero bits are a free slot: nothing to construct or destroy.
    static constexpr bool kZeroBitsAreFree = ZeroedMemory<SlotAllocator>() && std::is_trivially_copyable_v<SlotType>
                                             && std::is_trivially_destructible_v<SlotType>;

    // An array of free slots; may throw std::bad_alloc.
    static SlotType* Acquire(std::size_t capacity)
    {
        SlotAllocator allocator;
        SlotType* slots = SlotTraits::allocate(allocator, capacity);
        if constexpr (!kZeroBitsAreFree) {
            // Slots are constructed in place; none of these throws.
            for (std::size_t i = 0; i < capacity; ++i)
                SlotTraits::construct(allocator, slots + i);
        }
        return slots;
    }
    static void Release(SlotType* slots, std::size_t capacity) noexcept
    {
        if (slots == nullptr)
            return;
        SlotAllocator allocator;
        if constexpr (!kZeroBitsAreFree) {
            for (std::size_t i = 0; i < capacity; ++i)
                SlotTraits::destroy(allocator, slots + i);
        }
        SlotTraits::deallocate(allocator, slots, capacity);
    }

    void Rehash(std::size_t capacity)
    {
        SlotType* slots = Acquire(capacity); // may throw: nothing changed yet
        SlotType* old = m_Slots;
        const std::size_t oldCapacity = m_Capacity;
        m_Slots = slots;
        m_Capacity = capacity;
        m_Mask = capacity - 1;
        m_Shift = 64 - std::countr_zero(capacity);
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            SlotType& slot = old[i];
            if (slot.IsUsed())
                m_Slots[FreeSlotOf(slot.m_Key)].Fill(slot.m_Key, std::move(slot.m_Value));
        }
        Release(old, oldCapacity);
    }

    void Swap(OpenHashMap& other) noexcept
    {
        std::swap(m_Slots, other.m_Slots);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Mask, other.m_Mask);
        std::swap(m_Shift, other.m_Shift);
    }

    SlotType* m_Slots = nullptr;
    std::size_t m_Capacity = 0;
    std::size_t m_Size = 0;
    std::size_t m_Mask = 0;
    int m_Shift = 64;
};
